#!/usr/bin/env bash
# The loudness meter (probe --loudness --json) against the ffmpeg program's ebur128 filter on
# the usual tone cases (level steps, 5.1, a peak between samples, loudness-range steps), side by
# side with what each case should read; then what measuring costs: probe --loudness against the
# conversion of the same file (a 5-minute MP3 to WAV, 3002; a WAV to FLAC, 110), the conversion
# with its loudness pass against the conversion alone, and the meter with and without its true
# peak, timed by farm-bench in paired runs; last, a 20-minute file's conversion with and without its
# loudness pass on one worker and on two (the pass is split over the workers).
# Usage: bench/loudness.sh [RUNS]   (default 5)
# BUILD=build/test uses a build there is (with the tests) instead of building build/release and
# build/bench.
if [[ -n "${BUILD:-}" ]]; then
  set -euo pipefail
  build=$(cd "$BUILD" && pwd)
  cli="$build/talwynwav-cli"
  meter="$build/tests/talwyn-loudness-bench"
  cmake --build "$build" --target talwynwav-cli talwyn-loudness-bench >/dev/null
else
  source "$(dirname "$0")/lib.sh"
  meter=$(bench_program talwyn-loudness-bench)
fi
runs=${1:-5}
command -v farm-bench >/dev/null || { echo "farm-bench is needed" >&2; exit 1; }
command -v jq >/dev/null || { echo "jq is needed: apt-get install jq" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A tone at 48 kHz, 24 bits: NAME SECONDS LAYOUT EXPRESSION-PER-CHANNEL... (level in dBFS as
# the function a(DB) of the expression: a step is if(lt(t,END),a(DB),...)).
tone() {
  local name=$1 seconds=$2 layout=$3
  shift 3
  local exprs
  exprs=$(IFS='|'; echo "$*")
  exprs=${exprs//a(/pow(10,1\/20*(}
  exprs=${exprs//)@/))}
  ffmpeg -v error -f lavfi -i "aevalsrc=exprs='$exprs':s=48000:d=$seconds:c=$layout" -c:a pcm_s24le "$name.wav"
}
s1k='sin(2*PI*1000*t)'
# name | seconds | layout | one channel's expression (every channel) or several | I | LRA | TP
cases=(
  "23dBFS|20|stereo|a(-23)@*$s1k|-23.0|-|-"
  "33dBFS|20|stereo|a(-33)@*$s1k|-33.0|-|-"
  "steps-36-23-36|80|stereo|if(lt(t,10),a(-36)@,if(lt(t,70),a(-23)@,a(-36)@))*$s1k|-23.0|-|-"
  "steps-72-36-23-36-72|100|stereo|if(lt(t,10),a(-72)@,if(lt(t,20),a(-36)@,if(lt(t,80),a(-23)@,if(lt(t,90),a(-36)@,a(-72)@))))*$s1k|-23.0|-|-"
  "5.1-28dBFS|20|5.1|a(-28)@*$s1k;a(-28)@*$s1k;a(-28)@*$s1k;0;a(-28)@*$s1k;a(-28)@*$s1k|-23.4|-|-"
  "12kHz-45deg|20|stereo|a(-6)@*sin(2*PI*12000*t+PI/4)|-|-|-6.0"
  "lra-20-30|40|stereo|if(lt(t,20),a(-20)@,a(-30)@)*$s1k|-|10|-"
  "lra-20-15|40|stereo|if(lt(t,20),a(-20)@,a(-15)@)*$s1k|-|5|-"
  "lra-40-20|40|stereo|if(lt(t,20),a(-40)@,a(-20)@)*$s1k|-|20|-"
  "lra-50-35-20-35-50|100|stereo|if(lt(t,20),a(-50)@,if(lt(t,40),a(-35)@,if(lt(t,60),a(-20)@,if(lt(t,80),a(-35)@,a(-50)@))))*$s1k|-|15|-"
)
printf '%-22s %-17s %-17s %-17s %-17s\n' case "I ours/ffmpeg" "LRA ours/ffmpeg" "TP ours/ffmpeg" "SP ours/ffmpeg"
printf '%-22s %-17s %-17s %-17s %-17s\n' "" "(expected)" "(expected)" "(expected)" ""
for entry in "${cases[@]}"; do
  IFS='|' read -r name seconds layout expr want_i want_lra want_tp <<<"$entry"
  if [[ $expr == *";"* ]]; then
    IFS=';' read -r -a channels <<<"$expr"
  else
    count=2
    channels=()
    for ((c = 0; c < count; c++)); do channels+=("$expr"); done
  fi
  tone "$name" "$seconds" "$layout" "${channels[@]}"
  ours=$("$cli" probe --json --loudness "$name.wav" | jq -r '.loudness | "\(.integrated) \(.range) \(.true_peak) \(.sample_peak)"')
  read -r oi olra otp osp <<<"$ours"
  theirs=$(ffmpeg -nostats -hide_banner -i "$name.wav" -af ebur128=peak=true+sample -f null - 2>&1 |
    awk '/Summary:/ {s = 1} s && /I:/ {i = $2} s && /LRA:/ {l = $2} s && /True peak:/ {p = "t"}
         s && /Sample peak:/ {p = "s"} s && /Peak:/ {if (p == "t") tp = $2; else sp = $2}
         END {print i, l, tp, sp}')
  read -r fi flra ftp fsp <<<"$theirs"
  printf '%-22s %-17s %-17s %-17s %-17s\n' "$name" "$(printf '%.1f/%s' "$oi" "$fi")" \
    "$(printf '%.1f/%s' "$olra" "$flra")" "$(printf '%.1f/%s' "$otp" "$ftp")" \
    "$(printf '%.1f/%s' "$osp" "$fsp")"
  printf '%-22s %-17s %-17s %-17s\n' "" "($want_i)" "($want_lra)" "($want_tp)"
done

echo
echo "What measuring costs (farm-bench, median of paired runs; A/B is the ratio):"
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=300" \
  -af "aeval=0.4*val(0)+0.2*sin(2*PI*1234*t)*sin(2*PI*0.5*t)+0.05*random(0)|0.3*val(0)+0.1*random(1)" \
  -ac 2 -c:a pcm_s16le music.wav
ffmpeg -v error -i music.wav -c:a libmp3lame -b:a 192k music.mp3
for pair in "music.mp3|3002" "music.wav|110"; do
  IFS='|' read -r input profile <<<"$pair"
  echo "== $input: A probe --loudness, B convert --profile $profile"
  farm-bench -n "$runs" --timeout 1200 \
    --vs "sh -c 'rm -rf out && exec $cli convert --profile $profile -o out $input >/dev/null'" \
    -- "$cli" probe --loudness "$input"
  echo "== $input: A convert --profile $profile --loudness -23 (measure, then convert), B the conversion alone"
  farm-bench -n "$runs" --timeout 1200 \
    --vs "sh -c 'rm -rf out && exec $cli convert --profile $profile -o out $input >/dev/null'" \
    -- sh -c "rm -rf out && exec $cli convert --profile $profile --loudness -23 -o out $input >/dev/null"
  echo "== $input: A the meter without true peak, B with it"
  farm-bench -n "$runs" --timeout 1200 --vs "$meter $input all" -- "$meter" "$input" no-true-peak
done

echo
echo "A long file's analysis split over workers: a 20-minute MP3 to WAV (3002), with and without"
echo "--loudness, on one worker and on two (the analysis's share is the difference of each pair):"
ffmpeg -v error -f lavfi -i "anoisesrc=d=1200:c=pink:r=44100:a=0.1" -ac 2 -b:a 192k long.mp3
for jobs in 1 2; do
  echo "== --jobs $jobs: A convert --loudness -23, B convert"
  farm-bench -n "$runs" --timeout 1200 \
    --vs "sh -c 'rm -rf out && exec $cli convert --profile 3002 --jobs $jobs -o out long.mp3 >/dev/null'" \
    -- sh -c "rm -rf out && exec $cli convert --profile 3002 --jobs $jobs --loudness -23 -o out long.mp3 >/dev/null"
done
