#!/usr/bin/env bash
# An album image through talwynwav-cli: a 70-minute disc image (music-like sound) with a CUE sheet
# of 12 tracks, converted track by track to WAV (3002) with --jobs 2 against --jobs 1, for the
# image as WAV, FLAC and WavPack (and APE when a Monkey's Audio encoder, `mac`, is installed).
# Each case is timed by farm-bench, A/B paired runs; the ratio is jobs 2 / jobs 1.
# Usage: bench/album_split.sh [RUNS] [MINUTES]   (defaults 3 and 70)
source "$(dirname "$0")/lib.sh"
runs=${1:-3}
minutes=${2:-70}
command -v farm-bench >/dev/null || { echo "farm-bench is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

seconds=$((minutes * 60))
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
  -af "aeval=0.4*val(0)+0.2*sin(2*PI*1234*t)*sin(2*PI*0.5*t)+0.05*random(0)|0.3*val(0)+0.1*random(1)" \
  -ac 2 -c:a pcm_s16le image.wav
images=(image.wav)
ffmpeg -v error -i image.wav -c:a flac image.flac && images+=(image.flac)
ffmpeg -v error -i image.wav -c:a wavpack image.wv && images+=(image.wv)
if command -v mac >/dev/null && mac image.wav image.ape -c2000 >/dev/null 2>&1; then
  images+=(image.ape)
fi

# 12 tracks of uneven length, each starting on a CD frame.
sheet() {
  echo "PERFORMER \"Bench\""
  echo "TITLE \"Album\""
  echo "FILE \"$1\" WAVE"
  local start=0
  for n in $(seq 1 12); do
    printf '  TRACK %02d AUDIO\n    TITLE "Track %d"\n' "$n" "$n"
    printf '    INDEX 01 %02d:%02d:%02d\n' $((start / 4500)) $((start / 75 % 60)) $((start % 75))
    start=$((start + (seconds * 75 / 12) * (8 + n % 5) / 10))
  done
}

printf '%-12s %s\n' image "jobs 2 / jobs 1 (farm-bench, median of paired runs)"
for image in "${images[@]}"; do
  cue="${image%.*}-${image##*.}.cue"
  sheet "$image" > "$cue"
  "$cli" probe "$cue" | head -3
  farm-bench -n "$runs" --warmup 0 --timeout 3600 \
    --vs "sh -c 'rm -rf out1 && exec $cli convert --profile 3002 --jobs 1 -o out1 $cue >/dev/null'" \
    -- sh -c "rm -rf out2 && exec $cli convert --profile 3002 --jobs 2 -o out2 $cue >/dev/null"
done
