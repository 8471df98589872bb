#!/usr/bin/env bash
# An installed tree works wherever it is moved: the build is installed into a temporary prefix,
# the prefix is moved, and from there the command-line tool converts a file and the window finds
# its help page and prompt sound under share/talwynwav/ and keeps option.ini in the user's
# configuration folder, never in its own bin/ (unless a file "portable" marks the copy as one).
#
# Usage: relocated_install_test.sh BUILD_DIR (a test build: the window's test hooks are needed)
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/window_start.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/talwyn-relocated.XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/first" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install failed"; }
mkdir "$work/elsewhere"
mv "$work/first" "$work/elsewhere/moved"
prefix=$work/elsewhere/moved
bin=$prefix/bin
data=$prefix/share/talwynwav

version=$("$bin/talwynwav-cli" --version)
[[ $version == "talwynwav-cli "[0-9]* ]] || fail "--version said '$version'"

# A small conversion: the prompt sound the build made, to MP3.
mkdir "$work/out"
"$bin/talwynwav-cli" convert --profile 2903 -o "$work/out" "$data/sounds/ring001.wav" \
  >"$work/convert.log" 2>&1 || { cat "$work/convert.log" >&2; fail "the conversion failed"; }
[[ -s $work/out/ring001.mp3 ]] || fail "no ring001.mp3 was written"
"$bin/talwynwav-cli" probe "$work/out/ring001.mp3" >"$work/probe.log" 2>&1 ||
  fail "the converted file cannot be probed"

start_window "$bin" "$work/installed"
expect_path help "$data/help.html"
expect_path sound "$data/sounds/ring001.wav"
expect_path settings "$work/installed/config/talwynwav/option.ini"
[[ ! -e $bin/option.ini ]] || fail "the window wrote option.ini into $bin"
[[ $(ls -A "$bin") == $'talwynwav\ntalwynwav-cli' ]] ||
  fail "bin/ holds more than the programs: $(ls -A "$bin" | tr '\n' ' ')"

# A portable copy keeps its settings beside the executable.
touch "$bin/portable"
start_window "$bin" "$work/portable"
expect_path settings "$bin/option.ini"
expect_path help "$data/help.html"
[[ ! -e $work/portable/config/talwynwav/option.ini ]] ||
  fail "the portable copy wrote into the user's configuration folder"

echo "PASS: the moved install converts, finds its data and keeps its settings where it should"
