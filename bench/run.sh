#!/usr/bin/env bash
# bench/run.sh NAME: builds what benchmark family NAME needs (release build in
# build/bench) and runs it. The family prints its comparisons last, one line
# each: "NAME: ratio R" (our time divided by the reference's).
set -euo pipefail
cd "$(dirname "$0")/.."
name=${1:?usage: bench/run.sh NAME}
shift
scripts/install-deps.sh --bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVANE_TESTS=OFF -DSOLVANE_BENCH=ON >/dev/null
cmake --build build/bench --target "bench_${name}"
exec build/bench/bench/"bench_${name}" "$@"
