#!/usr/bin/env bash
# What the desktop and the system read of the program, checked by their own validators: the
# desktop entry (desktop-file-validate), the AppStream metainfo (appstreamcli, offline) and both
# manual pages (man and groff, with every warning counted as a failure).
#
# Usage: desktop_files_test.sh SOURCE_DIR
# Needs desktop-file-utils, appstream, man-db and groff-base (scripts/packages.txt).
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 SOURCE_DIR" >&2
  exit 2
fi
resources=$(realpath "$1")/resources

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in desktop-file-validate appstreamcli man groff; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

# desktop-file-validate prints warnings and hints with status 0: any output fails.
said=$(desktop-file-validate "$resources/talwynwav.desktop" 2>&1) ||
  fail "desktop-file-validate: $said"
[[ -z $said ]] || fail "desktop-file-validate: $said"

# Errors and warnings fail; infos (an id under a domain it does not know) do not.
metainfo=$resources/example.talwynwav.talwynwav.metainfo.xml
said=$(appstreamcli validate --no-net --no-color "$metainfo" 2>&1) || fail "appstreamcli: $said"
if grep -E '^[EW]:' <<<"$said"; then
  fail "appstreamcli found errors or warnings"
fi

# The pages hold Chinese text (the program's name, its folders): read in a UTF-8 locale.
export LC_ALL=C.UTF-8 MANWIDTH=80
for page in talwynwav.1 talwynwav-cli.1; do
  file=$resources/man/$page
  said=$(man --warnings -l "$file" 2>&1 >/dev/null) || fail "man -l $page failed: $said"
  [[ -z $said ]] || fail "man --warnings -l $page: $said"
  said=$(groff -k -Tutf8 -ww -z -man "$file" 2>&1) || fail "groff $page failed: $said"
  [[ -z $said ]] || fail "groff -ww $page: $said"
  name=${page%.1}
  man -l "$file" | grep -q "^NAME" || fail "$page renders no NAME section"
  man -l "$file" | grep -qE "^ +$name - " || fail "$page does not name $name"
done

echo "PASS: desktop entry, metainfo and manual pages"
