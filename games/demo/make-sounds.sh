#!/usr/bin/env bash
# Makes the demo's sound files in the given folder (default: beside this
# script): a short falling blip for the bounces and a four-second looping
# chord, Ogg Vorbis, for the background stream. sox and oggenc make them.
set -euo pipefail
out="${1:-$(dirname "$0")}"
mkdir -p "$out"
sox -n -r 48000 -c 1 -b 16 "$out/bounce.wav" synth 0.12 sine 1200-500 fade 0 0.12 0.08 vol 0.6
tmp="$out/music.tmp.wav"
sox -n -r 48000 -c 2 -b 16 "$tmp" synth 4 sine 220 sine 277 tremolo 2 40 vol 0.3
oggenc -Q -q 3 -o "$out/music.ogg" "$tmp"
rm -f "$tmp"
