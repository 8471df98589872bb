#!/usr/bin/env bash
# What a conversion does to the sound: this program against SoX (rate -v with its default TPDF
# dither) and the ffmpeg program with its SoX resampler at precision 28 and triangular dither.
# Needs sox, ffmpeg, python3-numpy and python3-scipy. With --long it also converts an 8-hour
# 48 kHz MP3 to WAV (profile 3000) and checks the 5.5 GB file's header (takes minutes and 6 GB).
# Usage: bench/sound_quality.sh [--long]
source "$(dirname "$0")/lib.sh"
command -v sox >/dev/null || { echo "sox is needed: apt-get install sox" >&2; exit 1; }
measure="/usr/bin/python3 $root/bench/sound_quality.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
$measure make .

soxr="aresample=resampler=soxr:precision=28:dither_method=triangular"
"$cli" convert --profile 3002 -o ours sweep.wav quiet.wav >/dev/null
sox -G sweep.wav -b 16 sox16.wav rate -v 44100
sox -G sweep.wav -b 24 sox24.wav rate -v 44100
sox quiet.wav -b 16 soxquiet.wav
ffmpeg -v error -i sweep.wav -af "$soxr" -ar 44100 -c:a pcm_s16le ff16.wav
ffmpeg -v error -i sweep.wav -af "aresample=resampler=soxr:precision=28" -ar 44100 -c:a pcm_s24le ff24.wav
ffmpeg -v error -i quiet.wav -af "aresample=dither_method=triangular" -c:a pcm_s16le ffquiet.wav

printf "%-58s %14s %14s %14s\n" "test signal" "this program" "SoX rate -v" "ffmpeg soxr 28"
printf "%-58s %13s %14s %14s\n" "96k/24 sweep -> 44.1k/16: loudest alias, dB re the sweep" \
  "$($measure alias ours/sweep.wav)" "$($measure alias sox16.wav)" "$($measure alias ff16.wav)"
printf "%-58s %14s %14s %14s\n" "96k/24 sweep -> 44.1k/24: loudest alias, dB re the sweep" \
  "(no profile)" "$($measure alias sox24.wav)" "$($measure alias ff24.wav)"
read -r ol oh <<<"$($measure tone ours/quiet.wav)"
read -r sl sh <<<"$($measure tone soxquiet.wav)"
read -r fl fh <<<"$($measure tone ffquiet.wav)"
printf "%-58s %14s %14s %14s\n" "1 kHz at -100 dBFS, 24 -> 16 bits: tone / harmonics dBFS" \
  "$ol / $oh" "$sl / $sh" "$fl / $fh"

if [[ "${1:-}" == "--long" ]]; then
  ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=28800" -ac 2 \
    -c:a libmp3lame -b:a 128k eight.mp3
  status=0
  "$cli" convert --profile 3000 -o long eight.mp3 >/dev/null || status=$?
  head=$(head -c 4 long/eight.wav)
  seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 long/eight.wav)
  printf "%-58s %s\n" "8-hour 48 kHz MP3 -> WAV (3000)" \
    "exit $status, header $head, $(stat -c %s long/eight.wav) bytes, ffprobe reads ${seconds}s"
fi
