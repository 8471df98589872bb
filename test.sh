#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless (the install moved elsewhere, the
# Debian package and the desktop files among them, from the test build); then builds and runs them
# again under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
export QT_QPA_PLATFORM=offscreen

# The tests build as ./run.sh builds the program (-O3: GCC warns of some things only there, and
# warnings are errors), with line tables for the reports.
cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O3 -DNDEBUG -g1" -DTALWYN_BUILD_TESTS=ON
cmake --build build/test
ctest --test-dir build/test --output-on-failure --timeout 600 -j2

# The sanitizer builds keep line tables only (-g1): their reports name file and line, and the
# three builds take minutes less than with full debug information. They are not optimised: with
# the sanitizers' checks in, GCC takes several times as long over each file at -O1, more than the
# tests would gain.
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DTALWYN_BUILD_TESTS=ON -DTALWYN_SANITIZE=address
cmake --build build/asan
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure --timeout 1200 -j2

# The converter's threads (a split conversion, a long file's loudness measured in segments) and
# the preview player's thread under ThreadSanitizer, the player also behind the preview pane. FFmpeg is not built with it: tests/tsan.supp says what of FFmpeg's
# own synchronisation it cannot see.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DTALWYN_BUILD_TESTS=ON -DTALWYN_SANITIZE=thread
cmake --build build/tsan --target engine_thread_tests preview_window_tests
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp"
ctest --test-dir build/tsan --output-on-failure --timeout 600 \
  -R '^(engine_thread_tests|preview_window_tests)$'

# The fuzz targets of the program's own readers of untrusted bytes, built with clang's libFuzzer
# (ASan and UBSan): each over its corpus, then a fixed number of mutations (bench/fuzz.sh runs
# them for longer).
CC=clang-14 CXX=clang++-14 cmake -S . -B build/libfuzzer -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTALWYN_FUZZ=ON
cmake --build build/libfuzzer
ctest --test-dir build/libfuzzer --output-on-failure --timeout 600 -j2
