#!/usr/bin/env bash
# The bash completion of talwynwav-cli, sourced into this shell and asked as bash would ask it
# (COMP_WORDS, COMP_CWORD): commands, each command's options, the profile codes the tool itself
# lists, the preset names, folders after -o and files elsewhere.
#
# Usage: completion_test.sh COMPLETION_FILE TALWYNWAV_CLI
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 COMPLETION_FILE TALWYNWAV_CLI" >&2
  exit 2
fi
completion=$(realpath "$1")
cli=$(realpath "$2")

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/talwyn-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/album" "$work/another"
touch "$work/a.flac" "$work/album/01.mp3"
cd "$work"

# compopt only works inside a completion bash is running; here it has nothing to change.
compopt() { :; }
# shellcheck source=/dev/null
source "$completion"
[[ $(complete -p talwynwav-cli) == *"-F _talwynwav_cli"* ]] ||
  fail "the file does not register a completion for talwynwav-cli"

# complete_line "WORDS ..." : completes the last word (empty when the line ends in a space) with
# the tool's path as the first word, as typed; the candidates, sorted, one a line.
complete_line() {
  local line=$1
  read -ra COMP_WORDS <<<"$line"
  if [[ $line == *" " ]]; then
    COMP_WORDS+=("")
  fi
  COMP_WORDS[0]=$cli
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _talwynwav_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort
}

expect() {
  local line=$1 wanted=$2
  local got
  got=$(complete_line "$line")
  [[ $got == "$wanted" ]] || fail "'$line': wanted [$(tr '\n' ' ' <<<"$wanted")], got [$(tr '\n' ' ' <<<"$got")]"
}

codes=$("$cli" profiles | cut -f2 | sort)
[[ $(wc -l <<<"$codes") -eq 129 ]] || fail "talwynwav-cli profiles lists $(wc -l <<<"$codes") codes"
codes_30=$(grep '^30' <<<"$codes")

cases=(
  # line                        | wanted, one candidate a line
  "talwynwav-cli |"$'convert\nprobe\nprofiles'
  "talwynwav-cli pro|"$'probe\nprofiles'
  "talwynwav-cli --v|--version"
  "talwynwav-cli profiles -|"$'--help\n--json\n-h'
  "talwynwav-cli probe --|"$'--help\n--json\n--verbose'
  "talwynwav-cli probe a|"$'a.flac\nalbum\nanother'
  "talwynwav-cli convert --profile |$codes"
  "talwynwav-cli convert --profile 30|$codes_30"
  "talwynwav-cli convert --profile = 30|$codes_30"  # --profile=30: bash splits at "="
  "talwynwav-cli convert --profile 3000 --preset s|sample_rate="
  "talwynwav-cli convert --profile 3000 --preset |"$'aspect=\naudio_bitrate=\nframe_rate=\nframe_size=\nsample_rate=\nvideo_bitrate='
  "talwynwav-cli convert --profile 3000 -o a|"$'album\nanother'
  "talwynwav-cli convert --profile 3000 --root a|"$'album\nanother'
  "talwynwav-cli convert --sk|--skip-existing"
  "talwynwav-cli convert --keep|--keep-structure"
  "talwynwav-cli convert --profile 3000 -o out a|"$'a.flac\nalbum\nanother'
  "talwynwav-cli convert -o out -- --|"
)
for entry in "${cases[@]}"; do
  expect "${entry%%|*}" "${entry#*|}"
done

echo "PASS: ${#cases[@]} completions"
