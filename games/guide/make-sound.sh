#!/usr/bin/env bash
# Makes the guide game's beep (docs/writing-games.md) in the given folder
# (default: beside this script): a tenth of a second of 880 Hz, made by sox.
set -euo pipefail
out="${1:-$(dirname "$0")}"
mkdir -p "$out"
sox -n -r 44100 -c 1 -b 16 "$out/beep.wav" synth 0.1 sine 880 vol 0.5
