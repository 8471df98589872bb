#!/usr/bin/env bash
# The preview player's picture against its sound, through a real sound server: a private
# PulseAudio with a null sink plays a 12-s clip that has a white flash and a 50-ms beep together
# every 1.5 s; the sink's output is recorded, and for each flash the time the picture was shown is
# compared with the time its beep was heard. Prints each offset and the median (+: the picture
# comes after the sound). Needs pulseaudio, pulseaudio-utils and ffmpeg.
# Usage: bench/avsync.sh
source "$(dirname "$0")/lib.sh"
command -v pulseaudio >/dev/null || { echo "needs pulseaudio: apt-get install pulseaudio pulseaudio-utils" >&2; exit 1; }
program=$(bench_program talwyn-avsync-bench)
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
trap 'pulseaudio --kill 2>/dev/null; rm -rf "$work"' EXIT
pulseaudio -n --daemonize=yes --exit-idle-time=-1 --load="module-native-protocol-unix" \
  --load="module-null-sink sink_name=bench" --log-target=file:"$work/pulse.log"
# The sink's monitor as an ordinary source, which Qt lists.
pactl load-module module-remap-source master=bench.monitor source_name=benchrec \
  source_properties=device.description=BenchRecord >/dev/null
ffmpeg -v error -f lavfi \
  -i "color=black:size=640x360:rate=25:duration=12,drawbox=color=white:t=fill:enable='between(mod(t,1.5),0.5,0.539)'" \
  -f lavfi -i "sine=frequency=1000:sample_rate=44100:duration=12,volume='if(between(mod(t,1.5),0.5,0.55),0.9,0)':eval=frame" \
  -ac 2 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -b:a 128k "$work/clip.mp4"
QT_QPA_PLATFORM=offscreen "$program" "$work/clip.mp4" BenchRecord
