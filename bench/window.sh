#!/usr/bin/env bash
# The window program's own work, by the largest gap between 10 ms ticks of the GUI thread: adding a
# folder of 500 one-second WAVs (goals: gap under 50 ms, whole add under 1 s), the start of that
# 500-row batch (first progress under 200 ms), selecting rows during it and during a two-task
# batch of videos (gap under 50 ms). Runs headless.
# Usage: bench/window.sh
source "$(dirname "$0")/lib.sh"
program=$(bench_program talwyn-window-bench)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/wavs"
ffmpeg -v error -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1" -ac 2 "$work/one.wav"
for i in $(seq 1 500); do cp "$work/one.wav" "$work/wavs/$i.wav"; done
for i in 1 2 3 4; do
  ffmpeg -v error -f lavfi -i "testsrc2=size=1280x720:rate=25:duration=10" \
    -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=10" -ac 2 -c:v mpeg4 -q:v 4 "$work/v$i.avi"
done
QT_QPA_PLATFORM=offscreen "$program" "$work/wavs" "$work"/v*.avi
