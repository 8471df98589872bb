#!/usr/bin/env bash
# The Debian package: cpack makes it from a build folder, it is named talwynwav, declares the
# libraries it needs and holds the programs, their data, the desktop files, the manual pages and
# the bash completion; unpacked into a temporary folder (not installed), its programs run from
# there: talwynwav-cli --version and the window, which finds its data beside its bin/.
#
# Usage: deb_package_test.sh BUILD_DIR (a test build: the window's test hooks are needed)
# Needs dpkg-dev (dpkg-shlibdeps) and file (scripts/packages.txt).
set -euo pipefail

if (($# != 1)); then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
build=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/window_start.sh"

for tool in cpack dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/talwyn-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/package/*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}

[[ $(dpkg-deb -f "$deb" Package) == talwynwav ]] || fail "the package is not named talwynwav"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6multimedia6 libavcodec libavformat libswresample \
  qt6-qpa-plugins; do
  [[ $depends == *"$needed"* ]] || fail "Depends names no $needed: $depends"
done

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for file in ./usr/bin/talwynwav ./usr/bin/talwynwav-cli ./usr/share/talwynwav/help.html \
  ./usr/share/talwynwav/sounds/ring001.wav ./usr/share/applications/talwynwav.desktop \
  ./usr/share/icons/hicolor/scalable/apps/talwynwav.svg \
  ./usr/share/metainfo/example.talwynwav.talwynwav.metainfo.xml \
  ./usr/share/man/man1/talwynwav.1.gz ./usr/share/man/man1/talwynwav-cli.1.gz \
  ./usr/share/bash-completion/completions/talwynwav-cli; do
  grep -qxF "$file" <<<"$contents" || fail "the package holds no $file"
done

dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin
version=$("$bin/talwynwav-cli" --version)
[[ $version == "talwynwav-cli $(dpkg-deb -f "$deb" Version)" ]] ||
  fail "--version said '$version', the package is $(dpkg-deb -f "$deb" Version)"

start_window "$bin" "$work/window"
expect_path help "$work/root/usr/share/talwynwav/help.html"
expect_path sound "$work/root/usr/share/talwynwav/sounds/ring001.wav"
expect_path settings "$work/window/config/talwynwav/option.ini"
[[ ! -e $bin/option.ini ]] || fail "the window wrote option.ini into $bin"

echo "PASS: $(basename "$deb"): Depends: $depends"
