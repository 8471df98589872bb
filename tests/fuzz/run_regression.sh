#!/usr/bin/env bash
# One fuzz target over its corpus, then a fixed number of runs of mutations of it, into a scratch
# copy of the corpus so the repository's stays as it is. A finding fails the test and is kept in
# the scratch folder, whose path is printed.
# Usage: run_regression.sh TARGET CORPUS [-dict=FILE]
set -euo pipefail
target=$1 corpus=$2
shift 2
scratch=$(mktemp -d "${TMPDIR:-/tmp}/$(basename "$target").XXXXXX")
trap 'status=$?; if [[ $status -eq 0 ]]; then rm -rf "$scratch"; else echo "kept: $scratch" >&2; fi' EXIT
mkdir -p "$scratch/corpus" "$scratch/findings"
# The corpus as it stands, each file once, then mutations, seeded so that a failure repeats.
"$target" -seed=1 -runs="${TALWYN_FUZZ_RUNS:-4000}" -max_len=65536 -timeout=25 -rss_limit_mb=2048 \
  -artifact_prefix="$scratch/findings/" "$@" "$scratch/corpus" "$corpus" 2>&1 | tail -n 3
