#!/usr/bin/env bash
# Runs the libFuzzer targets of the program's own readers of untrusted bytes for a given time
# each, one after the other, and prints per target: runs, edges covered, corpus size, CPU time and
# findings. Each target starts from the repository's corpus (tests/fuzz/corpus/TARGET) and a
# working copy of its own under OUT; findings (crash-, leak-, timeout-, oom- files) are kept in
# OUT/findings/TARGET with a line each on how to run them again.
#
# Usage: bench/fuzz.sh [--time SECONDS] [--jobs N] [--out DIR] [--merge] [TARGET…]
#   --time   seconds per target (default 60; 1800 for the 30 CPU-minute runs)
#   --jobs   fuzzing processes per target (default 1)
#   --out    working folder (default build/fuzz-runs)
#   --merge  adds the inputs that reached new edges, minimised, to the repository's corpus
# Targets: fuzz_declared_size fuzz_input_open fuzz_option_file fuzz_path_list fuzz_cue_sheet …
# (default: all)
# Needs clang-14 and libfuzzer-14-dev (scripts/packages.txt has them).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=60 jobs=1 out="" merge=0 targets=()
while [[ $# -gt 0 ]]; do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --merge) merge=1; shift ;;
    -*) echo "usage: $0 [--time SECONDS] [--jobs N] [--out DIR] [--merge] [TARGET…]" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
[[ -n "$out" ]] || out="$root/build/fuzz-runs"
mkdir -p "$out"
out=$(cd "$out" && pwd)

build="$root/build/libfuzzer"
if [[ ! -f "$build/build.ninja" ]]; then
  CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DTALWYN_FUZZ=ON >/dev/null
fi
cmake --build "$build" -j2 >/dev/null
if [[ ${#targets[@]} -eq 0 ]]; then
  for dir in "$root"/tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

printf '%-22s %10s %8s %8s %9s %9s\n' target runs edges corpus cpu_s findings
for target in "${targets[@]}"; do
  binary="$build/tests/fuzz/$target"
  [[ -x "$binary" ]] || { echo "$target: no such fuzz target" >&2; exit 2; }
  work="$out/corpus/$target" findings="$out/findings/$target" log="$out/$target.log"
  mkdir -p "$work" "$findings"
  dict=()
  [[ -f "$root/tests/fuzz/dict/$target.dict" ]] && dict=(-dict="$root/tests/fuzz/dict/$target.dict")
  # One process fuzzes in place; more are forked by libFuzzer, each logging to fuzz-N.log in the
  # folder it runs in (a folder of the target's own, so that runs of several targets never mix).
  parallel=()
  [[ $jobs -gt 1 ]] && parallel=(-jobs="$jobs" -workers="$jobs")
  TIMEFORMAT='%U %S'
  { time (cd "$findings/.." && "$binary" -max_total_time="$seconds" "${parallel[@]}" \
      -max_len=65536 -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$findings/" "${dict[@]}" "$work" "$root/tests/fuzz/corpus/$target" \
      >"$log" 2>&1) || true; } 2>"$out/$target.time"
  cpu=$(awk '{printf "%.0f", $1+$2}' "$out/$target.time")
  if [[ $jobs -gt 1 ]]; then
    cat "$findings"/../fuzz-*.log >>"$log" 2>/dev/null || true
    rm -f "$findings"/../fuzz-*.log
  fi
  runs=$(grep -h 'stat::number_of_executed_units' "$log" | awk '{s+=$2} END {print s+0}')
  edges=$(grep -ho 'cov: [0-9]*' "$log" | awk '{if ($2>m) m=$2} END {print m+0}')
  corpus=$(find "$work" -type f | wc -l)
  found=$(find "$findings" -type f | wc -l)
  printf '%-22s %10s %8s %8s %9s %9s\n' "$target" "$runs" "$edges" "$corpus" "$cpu" "$found"
  for finding in "$findings"/*; do
    [[ -f "$finding" ]] && echo "  again: $binary $finding"
  done
  if [[ $merge -eq 1 ]]; then
    "$binary" -merge=1 "${dict[@]}" "$root/tests/fuzz/corpus/$target" "$work" >>"$log" 2>&1
  fi
done
echo "logs: $out/TARGET.log"
