#!/usr/bin/env bash
# The soak: the demo game (sounds, particles, UI layer, loopback network
# echo) runs headless and unpaced in the optimised build for many frames,
# and the figures are judged: the resident size levels off (sampled every
# 1,000 frames, the last half grows by less than 1%), no descriptor, socket or
# thread is left over (counts before and after the run, and at the first
# sample against the last frame), and the frame time's p99 per 10,000-frame
# window stays flat. Not part of test.sh: the full run takes minutes.
#
#   scripts/soak.sh              100,000 frames
#   FRAMES=20000 scripts/soak.sh a shorter run (windows shrink to a tenth)
#   RESTARTS=1 scripts/soak.sh   the demo ends every 240 frames and starts again
#
# JOBS sets the build's parallel jobs (3 by default). The figures stay in
# build/release/soak/figures.json, the game's log in build/release/soak/log.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${FRAMES:-100000}
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVANE_TESTS=OFF -DSOLVANE_WERROR=ON >/dev/null
cmake --build "$build" -j "${JOBS:-3}" --target solvane-soak solvane-pack

soak=$build/soak
rm -rf "$soak" && mkdir -p "$soak/src" "$soak/bundle/games" "$soak/save"
cp games/demo/demo.game "$soak/src/"
games/demo/make-sounds.sh "$soak/src"
"$build/solvane-pack" "$soak/src/demo.game" -o "$soak/bundle/games/game.ios" >/dev/null

echo "soak: $frames frames of the demo, headless and unpaced"
start=$(date +%s)
status=0
# SOLVANE_DEMO_FRAMES=0: the demo runs on instead of ending itself at frame
# 240. Mesa rasterizes on the drawing thread (unless LP_NUM_THREADS is set):
# on a shared machine its helper threads' waits for a processor would
# otherwise be most of the frame time's tail.
export LP_NUM_THREADS=${LP_NUM_THREADS:-0}
# RESTARTS=1: the demo keeps its own length instead and the host starts it
# again at each end, so every start and end runs hundreds of times.
if [ "${RESTARTS:-0}" = 1 ]; then
  length=(env -u SOLVANE_DEMO_FRAMES)
  restart=(--restart-on-end)
else
  length=(env SOLVANE_DEMO_FRAMES=0)
  restart=()
fi
"${length[@]}" "$build/solvane-soak" --bundle "$soak/bundle" --save "$soak/save" --frames "$frames" \
  --out "$soak/figures.json" "${restart[@]}" -headless >"$soak/log.txt" 2>&1 || status=$?
echo "soak: ran in $(( $(date +%s) - start )) s, exit status $status; load average $(cut -d" " -f1-3 /proc/loadavg)"
[ -f "$soak/figures.json" ] || { echo "soak: FAILED (no figures; see $soak/log.txt)"; exit 1; }
/usr/bin/python3 scripts/soak-judge.py "$soak/figures.json" "$soak/log.txt"
