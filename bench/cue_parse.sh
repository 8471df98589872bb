#!/usr/bin/env bash
# The CUE sheet reader's time per sheet (decoding with detection, parsing, laying out the tracks)
# on a sheet of 99 tracks and one of 1 MiB, each in UTF-8 and GBK. Then, beside Debian's libcue
# (installed here when missing, for this comparison only: the program does not use it), what
# each reads of the same sheets and in which time: the track count, the album and a track title,
# REM GENRE and REM DISCNUMBER, the start of the last track (past 99 minutes in the 99-track
# sheet) and the length of track 1 in frames.
# Usage: bench/cue_parse.sh [RUNS]   (runs a sheet is read in the side-by-side times; default 50)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=${1:-50}
build="$root/build/bench"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALWYN_BUILD_TESTS=ON >/dev/null
fi
cmake --build "$build" --target talwyn-cue-bench >/dev/null
bench="$build/tests/talwyn-cue-bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" --write "$work"
echo

# Small sheets of the kinds that trip readers up.
small='REM GENRE Cantopop
REM DISCNUMBER 2/3
PERFORMER "张学友"
TITLE "吻别"
FILE "CDImage.ape" WAVE
  TRACK 01 AUDIO
    TITLE "吻别"
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    TITLE "每天爱你多一些"
    INDEX 00 04:50:00
    INDEX 01 04:52:00
'
printf '%s' "$small" > "$work/utf8.cue"
printf '\xef\xbb\xbf%s' "$small" > "$work/utf8-bom.cue"
printf '%s' "$small" | iconv -t GBK > "$work/gbk.cue"
{ printf '\xff\xfe'; printf '%s' "$small" | sed 's/$/\r/' | iconv -t UTF-16LE; } > "$work/utf16-bom.cue"
printf '%s' "$small" | tr '\n' '\r' > "$work/cr-only.cue"
printf '%s' "$small" | sed -e 's/TRACK/track/; s/INDEX/index/; s/TITLE/Title/' > "$work/lower-case.cue"
printf '%s' "$small" | sed -e 's/TITLE "每天爱你多一些"/TITLE "He said "hi""/' > "$work/inner-quotes.cue"

# The same fields through libcue.
if ! pkg-config --exists libcue; then
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends libcue-dev >/dev/null
fi
cat > "$work/libcue-read.c" <<'C'
#include <libcue.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static const char* orDash(const char* s) { return s && *s ? s : "-"; }

int main(int argc, char** argv) {
    int runs = atoi(argv[1]);
    for (int f = 2; f < argc; ++f) {
        FILE* in = fopen(argv[f], "rb");
        static char text[4 << 20];
        size_t n = fread(text, 1, sizeof text - 1, in);
        fclose(in);
        text[n] = 0;
        struct timespec a, b;
        clock_gettime(CLOCK_MONOTONIC, &a);
        for (int r = 0; r < runs; ++r) {
            Cd* cd = cue_parse_string(text);
            if (cd) cd_delete(cd);
        }
        clock_gettime(CLOCK_MONOTONIC, &b);
        double us = ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / 1e3 / runs;
        Cd* cd = cue_parse_string(text);
        if (!cd) {
            printf("%s\tlibcue\terror\tus=%.0f\n", argv[f], us);
            continue;
        }
        int tracks = cd_get_ntrack(cd);
        Track* last = tracks > 0 ? cd_get_track(cd, tracks) : NULL;
        long start = last ? track_get_start(last) : -1;
        Track* two = tracks > 1 ? cd_get_track(cd, 2) : NULL;
        printf("%s\tlibcue\ttracks=%d\ttitle=%s\ttrack2=%s\tgenre=%s\tdisc=(no field)\t"
               "last_start=%02ld:%02ld:%02ld\ttrack1_frames=%ld\tus=%.0f\n",
               argv[f], tracks, orDash(cdtext_get(PTI_TITLE, cd_get_cdtext(cd))),
               orDash(two ? cdtext_get(PTI_TITLE, track_get_cdtext(two)) : NULL),
               orDash(cdtext_get(PTI_GENRE, cd_get_cdtext(cd))), start / 4500, start / 75 % 60,
               start % 75, tracks > 0 ? track_get_length(cd_get_track(cd, 1)) : -1, us);
        cd_delete(cd);
    }
    return 0;
}
C
cc -O2 -o "$work/libcue-read" "$work/libcue-read.c" $(pkg-config --cflags --libs libcue)

cd "$work"
for sheet in 99.cue 99-gbk.cue 1mib.cue 1mib-gbk.cue utf8.cue utf8-bom.cue gbk.cue utf16-bom.cue \
             cr-only.cue lower-case.cue inner-quotes.cue; do
  sheet_runs=$runs
  [[ $sheet == 1mib* ]] && sheet_runs=$(( (runs + 9) / 10 ))
  "$bench" --show "$sheet_runs" "$sheet" | cut -c1-220
  ./libcue-read "$sheet_runs" "$sheet" 2>/dev/null | LC_ALL=C.UTF-8 iconv -f UTF-8 -t UTF-8 -c | cut -c1-220 \
    || echo "$sheet	libcue	crashed"
  echo
done
