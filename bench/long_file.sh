#!/usr/bin/env bash
# One long file (default 1 hour) on every core: talwynwav-cli against the ffmpeg program for
# WAV→MP3 (2900), MP3→WAV (3000) and WAV→FLAC (110), with --jobs 2 (the file is split across both
# workers) and --jobs 1 (converted whole). Each case is timed by farm-bench, A/B paired runs.
# Usage: bench/long_file.sh [RUNS] [SECONDS] [JOBS...]   (JOBS default: 2 1)
# PROFILES="3000 110" keeps those cases only. REFERENCE=same has the ffmpeg program resample and
# dither as this program does (its defaults resample with a shorter, cheaper filter).
# INPUTS=folder takes in.wav and in.mp3 from there instead of making them.
source "$(dirname "$0")/lib.sh"
runs=${1:-5}
seconds=${2:-3600}
shift $(($# < 2 ? $# : 2))
[[ $# -gt 0 ]] && jobs_list=("$@") || jobs_list=(2 1)
command -v farm-bench >/dev/null || { echo "farm-bench is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

if [[ -n "${INPUTS:-}" ]]; then
  ln -s "$INPUTS/in.wav" in.wav
  ln -s "$INPUTS/in.mp3" in.mp3
else
  # Music-like: two tones, a slow beat and some noise, different on each channel.
  ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=$seconds" \
    -af "aeval=0.4*val(0)+0.2*sin(2*PI*1234*t)*sin(2*PI*0.5*t)+0.05*random(0)|0.3*val(0)+0.1*random(1)" \
    -ac 2 -c:a pcm_s16le in.wav
  ffmpeg -v error -i in.wav -c:a libmp3lame -b:a 192k in.mp3
fi
resample="-ar 48000"
dither=""
if [[ "${REFERENCE:-}" == same ]]; then
  resample="-af aresample=48000:filter_size=160:cutoff=0.96:kaiser_beta=13:internal_sample_fmt=fltp"
  dither=":dither_method=triangular"
fi

# name | profile | input | reference arguments (output file last)
cases=(
  "WAV to MP3 192k 48 kHz|2900|in.wav|-vn -c:a libmp3lame -b:a 192k $resample -ac 2 ref.mp3"
  "MP3 to WAV 48 kHz|3000|in.mp3|-vn -c:a pcm_s16le $resample$dither -ac 2 ref.wav"
  "WAV to FLAC 48 kHz|110|in.wav|-vn -c:a flac $resample$dither -ac 2 ref.flac"
)
for jobs in "${jobs_list[@]}"; do
  for entry in "${cases[@]}"; do
    IFS='|' read -r name profile input reference <<<"$entry"
    [[ -n "${PROFILES:-}" && " $PROFILES " != *" $profile "* ]] && continue
    echo "== $name, --jobs $jobs (A: ours, B: ffmpeg)"
    farm-bench -n "$runs" --warmup 0 --timeout 3600 \
      --vs "sh -c 'exec ffmpeg -y -v error -i $input $reference'" \
      -- sh -c "rm -rf out && exec '$cli' convert --profile $profile --jobs $jobs -o out $input"
    rm -rf out ref.*
  done
done
