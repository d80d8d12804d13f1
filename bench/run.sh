#!/usr/bin/env bash
# bench/run.sh NAME: builds what benchmark family NAME needs (release build in
# build/bench) and runs it. The family prints its comparisons last, one line
# each: "NAME: ratio R" (our time divided by the reference's).
# bench/run.sh with no name runs every family (each bench/<name>_bench.cpp)
# in turn and prints every family's ratio lines again at the end (with the
# lines that say why a comparison has no ratio, and the families that failed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVANE_TESTS=OFF -DSOLVANE_BENCH=ON >/dev/null
if [ $# -gt 0 ]; then
  name=$1
  shift
  cmake --build build/bench --target "bench_${name}"
  exec build/bench/bench/"bench_${name}" "$@"
fi

families=()
for src in bench/*_bench.cpp; do
  base=${src#bench/}
  families+=("${base%_bench.cpp}")
done
cmake --build build/bench --target "${families[@]/#/bench_}"
ratios=$(mktemp)
log=$(mktemp)
trap 'rm -f "$ratios" "$log"' EXIT
status=0
for name in "${families[@]}"; do
  echo "== $name"
  # A family that fails is reported and the others still run.
  if ! build/bench/bench/"bench_${name}" 2>&1 | tee "$log"; then
    echo "== $name failed"
    echo "$name: failed (its log is above)" >>"$ratios"
    status=1
  fi
  # The ratios, and the lines that say why a comparison has none.
  grep -E ': (ratio |no ratio|no LuaJIT ratio)' "$log" >>"$ratios" || true
done
echo "== ratios of every family"
cat "$ratios"
exit $status
