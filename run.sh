#!/usr/bin/env bash
# Installs what is missing, builds the release runner and runs the demo game.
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
# Without arguments the demo runs headless for five seconds and stops.
if [ $# -eq 0 ]; then set -- --frames 300 --exit-on-end -headless; fi
exec build/release/solvane --bundle build/release/demo "$@"
