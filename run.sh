#!/usr/bin/env bash
# Installs what building and running need (the tests' packages are
# test.sh's), builds the release runner and packer, and runs the demo game.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVANE_TESTS=OFF
cmake --build build/release
# The demo's sounds are made, not kept: its description is packed from a
# folder beside the files games/demo/make-sounds.sh writes.
mkdir -p build/release/demo-src
cp games/demo/demo.game build/release/demo-src/
games/demo/make-sounds.sh build/release/demo-src
build/release/solvane-pack build/release/demo-src/demo.game -o build/release/demo/games/game.ios
# Without arguments the demo plays to its summary and the program exits:
# the game ends itself at frame 240 (four seconds at its 60 frames a
# second), and --frames 300 only bounds the run. It opens a window when a
# display is present (DISPLAY or WAYLAND_DISPLAY set), else it draws off
# screen; either way its story is printed. -headless skips the launch
# screen. Arguments replace these (e.g. --host headless, or --frames 600).
if [ $# -eq 0 ]; then set -- --frames 300 --exit-on-end -headless; fi
exec build/release/solvane --bundle build/release/demo "$@"
