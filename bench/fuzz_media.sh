#!/usr/bin/env bash
# Damaged files through talwynwav-cli built with AddressSanitizer and UBSan: good short files made
# by the ffmpeg program (WAV 16/24-bit, AIFF, MP3 with a cover, FLAC 16/24-bit, Ogg Vorbis, M4A,
# MP4, MKV, AVI) are flipped, cut, spliced, given impossible header fields and have ranges doubled
# or removed by bench/mutate_media.py. Each damaged file goes through `probe`, then `convert` with
# --jobs 1 and with --jobs 2 (the single file split across both workers) into a fresh folder, the
# profile taken in turn from 3000 (WAV), 2900 (MP3), 110 (FLAC) and 0 (AVI video).
#
# Counted: crashes (a signal, or a sanitizer report), sanitizer reports, hangs (past the time
# limit) and false completes: a file cut short whose conversion exits 0 with an output under half
# the good file's length and more than a second short of it. A cut file is not whole, and saying
# "完成" for it hides the loss. Every failing case is kept under OUT/repro with its command and the
# head of its report; the table at the end sums up.
#
# Usage: bench/fuzz_media.sh [--count N] [--seed S] [--jobs P] [--out DIR]
#   --count  damaged files (default 1500)     --seed  mutation seed (default 1, repeatable)
#   --jobs   files processed at once (default 1; 2 on an otherwise idle machine)
#   --out    where the run is kept (default build/fuzz-media/seed-S; emptied first)
# One case again: python3 bench/mutate_media.py --seeds OUT/seeds --out /tmp/x --seed S --only I
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
count=1500 seed=1 par=1 out=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --count) count=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --jobs) par=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    *) echo "usage: $0 [--count N] [--seed S] [--jobs P] [--out DIR]" >&2; exit 2 ;;
  esac
done
[[ -n "$out" ]] || out="$root/build/fuzz-media/seed-$seed"
for tool in ffmpeg ffprobe python3 timeout; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (apt-get install ffmpeg python3 coreutils)" >&2; exit 1; }
done

# The sanitizer build lives apart from the others so it never slows the release benchmarks down.
build="$root/build/fuzz"
if [[ ! -f "$build/build.ninja" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALWYN_BUILD_TESTS=OFF \
    -DTALWYN_SANITIZE=address >/dev/null
fi
cmake --build "$build" --target talwynwav-cli -j2 >/dev/null
cli="$build/talwynwav-cli"

rm -rf "$out"
mkdir -p "$out"/{seeds,corpus,results,repro,scratch}
out=$(cd "$out" && pwd)
started=$(date +%s)

# ---------------------------------------------------------------- good files (1–3 s each)
echo "making the good files in $out/seeds"
s="$out/seeds"
ff() { ffmpeg -nostdin -v error -y "$@"; }
tone="sine=frequency=440:sample_rate=44100:duration=3"
tags=(-metadata title="Fuzz tone" -metadata artist="Talwyn" -metadata album="Seeds" -metadata track=3)
encoders=$(ffmpeg -hide_banner -encoders 2>/dev/null)
if grep -q libx264 <<<"$encoders"; then
  h264=(-c:v libx264 -preset ultrafast -pix_fmt yuv420p)
else
  h264=(-c:v mpeg4)
fi
video="testsrc2=size=160x120:rate=12:duration=3"
ff -f lavfi -i "$tone" -ac 2 -c:a pcm_s16le "${tags[@]}" "$s/wav16.wav"
ff -f lavfi -i "sine=frequency=1000:sample_rate=96000:duration=2.5" -ac 2 -c:a pcm_s24le "$s/wav24.wav"
ff -f lavfi -i "sine=frequency=300:sample_rate=8000:duration=1" -c:a pcm_s16le "$s/short1s.wav"
ff -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=2" -ac 2 -c:a pcm_s16be "$s/aiff.aiff"
ff -f lavfi -i "testsrc2=size=64x64:rate=1:duration=1" -frames:v 1 "$s/../scratch/cover.jpg"
ff -f lavfi -i "$tone" -i "$s/../scratch/cover.jpg" -map 0:a -map 1:v -ac 2 -c:a libmp3lame -b:a 128k \
  -c:v copy -disposition:v attached_pic -id3v2_version 3 "${tags[@]}" "$s/mp3.mp3"
ff -f lavfi -i "$tone" -ac 2 -c:a flac "${tags[@]}" "$s/flac16.flac"
ff -f lavfi -i "sine=frequency=880:sample_rate=48000:duration=2" -ac 2 -c:a flac -sample_fmt s32 \
  "$s/flac24.flac"
ff -f lavfi -i "$tone" -ac 2 -c:a libvorbis "${tags[@]}" "$s/ogg.ogg"
ff -f lavfi -i "$tone" -ac 2 -c:a aac -b:a 96k -movflags +faststart "${tags[@]}" "$s/m4a_front.m4a"
ff -f lavfi -i "$tone" -ac 1 -c:a aac -b:a 64k "$s/m4a_tail.m4a"
ff -f lavfi -i "$video" -f lavfi -i "$tone" -map 0:v -map 1:a "${h264[@]}" -c:a aac -b:a 64k \
  -movflags +faststart -shortest "$s/mp4_h264.mp4"
ff -f lavfi -i "$video" -f lavfi -i "$tone" -map 0:v -map 1:a -c:v mpeg4 -c:a aac -b:a 64k \
  -shortest "$s/mp4_mpeg4.mp4"
ff -f lavfi -i "$video" -f lavfi -i "$tone" -map 0:v -map 1:a "${h264[@]}" -c:a libvorbis \
  -shortest "${tags[@]}" "$s/mkv.mkv"
ff -f lavfi -i "$video" -f lavfi -i "$tone" -map 0:v -map 1:a -c:v mpeg4 -c:a libmp3lame -b:a 96k \
  -shortest "$s/avi.avi"
: >"$out/seed_durations.tsv"
for f in "$s"/*; do
  d=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$f")
  printf '%s\t%s\n' "$(basename "$f")" "$d" >>"$out/seed_durations.tsv"
done

echo "making $count damaged files (seed $seed) in $out/corpus"
python3 "$root/bench/mutate_media.py" --seeds "$s" --out "$out/corpus" --count "$count" --seed "$seed"

# ---------------------------------------------------------------- one damaged file
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=0
export cli out seed root
export QT_QPA_PLATFORM=offscreen

# What the run's stderr says a sanitizer found, one line ("" when nothing): the kind of report and
# the first frame in our own code, so that the summary can group reports of one fault.
sanitizer_signature() {
  local err=$1 what frame
  what=$(grep -m1 -oE 'ERROR: AddressSanitizer: [a-z-]+|ERROR: LeakSanitizer: [a-z ]+|[^ ]+: runtime error: .*' "$err" || true)
  [[ -n "$what" ]] || return 0
  # function names hold spaces ("f(long, std::string&)"), so the frame is told by its file:line
  frame=$(grep -E '^ +#[0-9]+ ' "$err" | grep -m1 -oE "$root/src/[^ :]+:[0-9]+" || true)
  printf '%s | %s' "$what" "${frame:-no frame in src/}" | tr '\t\n' '  ' | cut -c1-300
}

# Runs one case under its time limit; leaves rc, secs and the logs in $dir/$tag.{out,err}.
run_case() {
  local dir=$1 tag=$2 limit=$3; shift 3
  local t0 t1
  t0=$(date +%s%N)
  rc=0
  timeout -k 10 "$limit" "$@" >"$dir/$tag.out" 2>"$dir/$tag.err" </dev/null || rc=$?
  t1=$(date +%s%N)
  secs=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
}

# Longest duration ffprobe reads from a file, the container's or a stream's ("" when none).
duration_of() {
  ffprobe -v error -show_entries format=duration:stream=duration -of csv=p=0 "$1" 2>/dev/null |
    tr ',' '\n' | grep -E '^[0-9.]+$' | sort -g | tail -1 || true
}

one_file() {
  local name=$1 line source kind fraction detail index profile file dir
  # a tab is white space to read, so empty fields would run together: split on 0x1F instead
  line=$(awk -F'\t' -v OFS=$'\x1f' -v n="$name" '$1 == n { $1 = $1; print }' "$out/corpus/manifest.tsv")
  IFS=$'\x1f' read -r _ source kind fraction detail <<<"$line"
  index=$((10#${name%%_*}))
  local profiles=(3000 2900 110 0)
  profile=${profiles[$((index % 4))]}
  file="$out/corpus/$name"
  dir="$out/scratch/$name"
  rm -rf "$dir"; mkdir -p "$dir"
  local seed_duration
  seed_duration=$(awk -F'\t' -v n="$source" '$1 == n { print $2 }' "$out/seed_durations.tsv")
  local results="$out/results/$name.tsv" failed=0

  # case: tag limit command…
  local tag limit
  for tag in probe convert_j1 convert_j2; do
    local cmd
    case $tag in
      probe) limit=30; cmd=("$cli" probe "$file") ;;
      convert_j1) limit=60; cmd=("$cli" convert --profile "$profile" --jobs 1 -o "$dir/out_j1" "$file") ;;
      convert_j2) limit=60; cmd=("$cli" convert --profile "$profile" --jobs 2 -o "$dir/out_j2" "$file") ;;
    esac
    run_case "$dir" "$tag" "$limit" "${cmd[@]}"
    local verdict="ok" signature="" note="" hung=0 crashed=0 sanitizer=0 falsecomplete=0
    signature=$(sanitizer_signature "$dir/$tag.err")
    [[ -n "$signature" ]] && sanitizer=1
    if [[ $rc -eq 124 ]] || [[ $rc -eq 137 && ${secs%.*} -ge $limit ]]; then
      hung=1
    elif [[ $rc -ge 128 || $sanitizer -eq 1 ]]; then
      crashed=1
    fi
    local said=""
    if [[ $tag == convert_* ]]; then
      said=$(grep -m1 -oE '^(完成|不完整|失败|拒绝|跳过)' "$dir/$tag.out" "$dir/$tag.err" 2>/dev/null | head -1 | sed 's/.*://' || true)
      local outdir="$dir/out_${tag#convert_}" made
      made=$(find "$outdir" -maxdepth 1 -type f ! -name '.*' 2>/dev/null | head -1)
      if [[ $hung -eq 0 ]] && find "$outdir" -mindepth 1 -maxdepth 1 -name '.*' 2>/dev/null | grep -q .; then
        note+="hidden file left in the output folder; "
      fi
      if [[ $rc -eq 0 ]]; then
        if [[ -z "$made" ]]; then
          note+="exit 0 without an output; "
        else
          local got
          got=$(duration_of "$made")
          if [[ -z "$got" ]]; then
            note+="exit 0, output unreadable by ffprobe; "
          elif [[ -n "$fraction" && -n "$seed_duration" ]]; then
            if awk -v g="$got" -v s="$seed_duration" 'BEGIN { exit !(g < 0.5 * s && s - g > 1) }'; then
              falsecomplete=1
              note+="完成 with ${got}s of a ${seed_duration}s file cut to ${fraction}; "
            fi
          fi
          note+="out=${got:-?}s; "
        fi
      fi
    fi
    [[ $hung -eq 1 ]] && verdict="hang"
    [[ $crashed -eq 1 ]] && verdict="crash"
    [[ $falsecomplete -eq 1 && $verdict == ok ]] && verdict="false_complete"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$source" "$kind" \
      "$profile" "$tag" "$rc" "$secs" "$verdict" "$sanitizer" "$said" "$signature" "$note" \
      "$fraction" >>"$results"
    if [[ $verdict != ok ]]; then
      failed=1
      local keep="$out/repro/$name"
      cp -n "$file" "$keep" 2>/dev/null || true
      local shown=("${cmd[@]}")
      shown[-1]="$keep"
      [[ $tag == convert_* ]] && shown[7]="/tmp/fuzz-out"
      {
        echo "verdict: $verdict"
        echo "mutation: $kind ($detail) of $source; regenerate: python3 bench/mutate_media.py --seeds $out/seeds --out /tmp/x --seed $seed --only $index"
        echo "command: ASAN_OPTIONS=$ASAN_OPTIONS UBSAN_OPTIONS=$UBSAN_OPTIONS timeout $limit ${shown[*]}"
        echo "exit: $rc after ${secs}s"
        [[ -n "$signature" ]] && echo "sanitizer: $signature"
        [[ -n "$note" ]] && echo "note: $note"
        echo "--- stdout (head)"; head -n 20 "$dir/$tag.out"
        echo "--- stderr (head)"; head -n 80 "$dir/$tag.err"
      } >"$keep.$tag.txt"
      echo "FAIL $verdict $name $tag rc=$rc ${signature:+[$signature]}"
    fi
  done
  # Outputs of passing files are not needed; a failing file's are kept next to its logs.
  [[ $failed -eq 0 ]] && rm -rf "$dir"
  return 0
}
export -f one_file run_case sanitizer_signature duration_of

echo "running $count files, $par at a time (log: $out/progress.log)"
cut -f1 "$out/corpus/manifest.tsv" |
  xargs -P "$par" -I{} bash -c 'one_file "$1"; echo "$1" >>"$out/progress.log"' _ {} |
  tee "$out/failures.log" &
feeder=$!
ticks=0
while kill -0 "$feeder" 2>/dev/null; do
  sleep 5
  if (( ++ticks % 24 == 0 )); then
    done_now=$(wc -l <"$out/progress.log" 2>/dev/null || echo 0)
    echo "  $done_now / $count files, $(( $(date +%s) - started ))s" >&2
  fi
done
wait "$feeder" || true
ended=$(date +%s)

# ---------------------------------------------------------------- summary
cat "$out"/results/*.tsv >"$out/all.tsv"
python3 - "$out" "$((ended - started))" <<'EOF'
import collections, sys
out, wall = sys.argv[1], int(sys.argv[2])
rows = [l.rstrip("\n").split("\t") for l in open(out + "/all.tsv", encoding="utf-8")]
F = dict(name=0, source=1, kind=2, profile=3, tag=4, rc=5, secs=6, verdict=7, san=8, said=9,
         sig=10, note=11, fraction=12)
def col(r, k): return r[F[k]] if len(r) > F[k] else ""
files = {col(r, "name") for r in rows}
count = collections.Counter(col(r, "tag") for r in rows)
verdicts = collections.Counter(col(r, "verdict") for r in rows)
san = sum(1 for r in rows if col(r, "san") == "1")
said = collections.Counter((col(r, "tag"), col(r, "said") or "(none)") for r in rows
                           if col(r, "tag").startswith("convert"))
notes = collections.Counter()
for r in rows:
    for n in col(r, "note").split("; "):
        if n and not n.startswith("out=") and not n.startswith("完成 with"):
            notes[n] += 1
slowest = sorted(rows, key=lambda r: -float(col(r, "secs") or 0))[:5]

lines = []
p = lines.append
p("| what | count |")
p("|---|---|")
p("| damaged files | %d |" % len(files))
p("| probes | %d |" % count["probe"])
p("| converts --jobs 1 | %d |" % count["convert_j1"])
p("| converts --jobs 2 | %d |" % count["convert_j2"])
p("| crashes (signal or sanitizer report) | %d |" % verdicts["crash"])
p("| runs with a sanitizer report | %d |" % san)
p("| hangs (time limit) | %d |" % verdicts["hang"])
p("| false completes | %d |" % verdicts["false_complete"])
p("| wall time | %dm%02ds |" % (wall // 60, wall % 60))
p("")
p("convert outcomes (first status word): " + ", ".join(
    "%s %s: %d" % (t, s, n) for (t, s), n in sorted(said.items())))
# The verdict's bar (half the length and a second short) lets a cut near the end pass; any cut
# file said complete while its output is shorter than its source is worth a look too.
seeds = dict(l.rstrip("\n").split("\t") for l in open(out + "/seed_durations.tsv"))
cut_done = collections.Counter()
for r in rows:
    if col(r, "fraction") and col(r, "tag").startswith("convert") and col(r, "rc") == "0":
        got = [n[4:-1] for n in col(r, "note").split("; ") if n.startswith("out=")]
        try:
            if got and float(got[0]) < float(seeds.get(col(r, "source"), "0")) - 0.1:
                cut_done[(col(r, "source"), col(r, "tag"))] += 1
        except ValueError:
            pass
if cut_done:
    p("cut files said 完成 with an output shorter than the good file (any shortfall over 0.1 s): "
      + ", ".join("%s %s: %d" % (s, t, n) for (s, t), n in sorted(cut_done.items())))
if notes:
    p("other observations: " + "; ".join("%s ×%d" % (n, c) for n, c in notes.most_common()))
p("slowest runs: " + ", ".join("%s %s %ss" % (col(r, "name"), col(r, "tag"), col(r, "secs"))
                               for r in slowest))
sigs = collections.defaultdict(list)
for r in rows:
    if col(r, "sig"):
        sigs[col(r, "sig")].append(r)
if sigs:
    p("")
    p("sanitizer reports by fault:")
    for sig, rs in sorted(sigs.items(), key=lambda kv: -len(kv[1])):
        p("  %4d × %s  (e.g. %s/repro/%s.%s.txt)" % (len(rs), sig, out, col(rs[0], "name"),
                                                    col(rs[0], "tag")))
bad = [r for r in rows if col(r, "verdict") != "ok"]
if bad:
    p("")
    p("| verdict | file | case | profile | exit | mutation | reproducer |")
    p("|---|---|---|---|---|---|---|")
    for r in sorted(bad, key=lambda r: (col(r, "verdict"), col(r, "name"), col(r, "tag"))):
        p("| %s | %s | %s | %s | %s | %s | %s/repro/%s.%s.txt |" % (
            col(r, "verdict"), col(r, "name"), col(r, "tag"), col(r, "profile"), col(r, "rc"),
            col(r, "kind"), out, col(r, "name"), col(r, "tag")))
text = "\n".join(lines) + "\n"
open(out + "/summary.md", "w", encoding="utf-8").write(text)
print(text, end="")
EOF
echo "kept in $out (summary.md, all.tsv, repro/)"
