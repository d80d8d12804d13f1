#!/usr/bin/env bash
# bench/run.sh NAME [ARGS...]: builds what benchmark family NAME needs
# (release build in build/bench) and runs it, with ARGS (its options and
# workloads: the words after the name from the first that names no family,
# or all after "--": bench/run.sh scale -- particles). The family prints its
# comparisons last, one line each: "NAME: ratio R" (our time divided by the
# reference's).
# bench/run.sh NAME NAME...: runs those families in turn, and
# bench/run.sh with no name every family (each bench/<name>_bench.cpp); both
# print every family's ratio lines again at the end (with the lines that say
# why a comparison has no ratio, and the families that failed).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVANE_TESTS=OFF -DSOLVANE_BENCH=ON >/dev/null
# The leading words that name families; what follows goes to the family.
families=()
while [ $# -gt 0 ] && [ -f "bench/$1_bench.cpp" ]; do
  families+=("$1")
  shift
done
if [ $# -gt 0 ] && [ "$1" = "--" ]; then shift; fi
if [ ${#families[@]} -eq 0 ] && [ $# -gt 0 ]; then
  echo "bench/run.sh: no benchmark family named \"$1\" (bench/$1_bench.cpp)" >&2
  exit 2
fi
if [ ${#families[@]} -eq 1 ]; then
  cmake --build build/bench --target "bench_${families[0]}"
  exec build/bench/bench/"bench_${families[0]}" "$@"
fi
if [ $# -gt 0 ]; then
  echo "bench/run.sh: \"$1\" names no family; a family's own arguments follow its name alone" >&2
  exit 2
fi

if [ ${#families[@]} -eq 0 ]; then
  for src in bench/*_bench.cpp; do
    base=${src#bench/}
    families+=("${base%_bench.cpp}")
  done
fi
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
