#!/usr/bin/env bash
# bench/callgrind.sh FAMILY [WORKLOAD ...]: instruction counts of one run of
# each workload of a benchmark family, under callgrind (repeatable where the
# timed ratios are not). Each workload runs in its own process: one warm-up
# run, then one counted run (SOLVANE_BENCH_COUNT, see bench/GameFrame.h).
# Prints "FAMILY_WORKLOAD: instructions N" per workload; the families
# instances and collision have one workload each.
# The callgrind files stay in build/bench/callgrind for callgrind_annotate.
set -euo pipefail
cd "$(dirname "$0")/.."
family=${1:?usage: bench/callgrind.sh FAMILY [WORKLOAD ...]}
shift
scripts/install-deps.sh --bench
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSOLVANE_TESTS=OFF -DSOLVANE_BENCH=ON >/dev/null
cmake --build build/bench --target "bench_${family}" >/dev/null
out=build/bench/callgrind
mkdir -p "$out"

workloads=("$@")
if [ ${#workloads[@]} -eq 0 ] && [ -d "bench/${family}" ]; then
  for game in bench/"${family}"/*.game; do
    name=$(basename "$game" .game)
    [ -f "bench/${family}/${name}.lua" ] && workloads+=("$name")
  done
fi

count() {  # count LABEL ARGS...: runs the family once under callgrind
  local label=$1 file="$out/$1.out"
  shift
  if ! SOLVANE_BENCH_COUNT=1 valgrind --tool=callgrind --toggle-collect='*CountedRun*' \
       --callgrind-out-file="$file" build/bench/bench/"bench_${family}" "$@" >"$out/$label.log" 2>&1; then
    echo "$label: no count, the run failed (see $out/$label.log)"
    return 0
  fi
  local total
  total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$file" | tail -1)
  echo "$label: instructions ${total:-unknown}"
}

if [ ${#workloads[@]} -eq 0 ]; then
  case $family in
    instances) count instances_step ;;
    collision) count collision_frame ;;
    *) echo "bench/callgrind.sh: no workloads for \"$family\"" >&2; exit 1 ;;
  esac
else
  for w in "${workloads[@]}"; do count "${family}_${w}" "$w"; done
fi
