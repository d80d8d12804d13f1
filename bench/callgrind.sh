#!/usr/bin/env bash
# bench/callgrind.sh FAMILY [WORKLOAD ...]: instruction counts of one run of
# each workload of a benchmark family, under callgrind (repeatable where the
# timed ratios are not). Each workload runs in its own process: one warm-up
# run, then one counted run (SOLVANE_BENCH_COUNT, see bench/GameFrame.h).
# Prints "FAMILY_WORKLOAD: instructions N" per workload; the families
# instances and collision have one workload each. A workload with a Lua
# twin also gets the twin's count per run on Lua 5.4 and on LuaJIT's
# interpreter (luajit -joff): "(Lua 5.4 M, LuaJIT's interpreter L)", each
# the difference between 11 runs and 1 run, divided by 10.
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

# libhwy (which libjxl brings in) reads the time-stamp counter with rdtscp
# while the program loads, an instruction valgrind 3.19 does not decode.
# That one timer routine is replaced for the counted runs; nothing counted
# calls it.
preload=$out/hwy_timer.so
if [ ! -f "$preload" ] || [ bench/callgrind.sh -nt "$preload" ]; then
  printf '%s\n' 'namespace hwy { namespace platform { double TimerResolution() { return 1e-9; } } }' \
    | c++ -x c++ -O2 -shared -fPIC -o "$preload" -
fi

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
  if ! LD_PRELOAD=$PWD/$preload SOLVANE_BENCH_COUNT=1 valgrind --tool=callgrind --toggle-collect='*CountedRun*' \
       --callgrind-out-file="$file" build/bench/bench/"bench_${family}" "$@" >"$out/$label.log" 2>&1; then
    echo "$label: no count, the run failed (see $out/$label.log)"
    return 0
  fi
  local total
  total=$(sed -n 's/^totals: *\([0-9]*\).*/\1/p' "$file" | tail -1)
  echo "$label: instructions ${total:-unknown}"
}

# luacount INTERPRETER FILE: instructions of one run of a Lua workload, or
# "unknown" when the interpreter is missing or a run fails.
luacount() {
  local interp=$1 file=$2 one many
  command -v "${interp%% *}" >/dev/null || { echo unknown; return; }
  one=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null $interp bench/vm/count.lua "$file" 1 2>&1 |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
  many=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null $interp bench/vm/count.lua "$file" 11 2>&1 |
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p')
  if [ -n "$one" ] && [ -n "$many" ]; then echo $(((many - one) / 10)); else echo unknown; fi
}

if [ ${#workloads[@]} -eq 0 ]; then
  case $family in
    instances) count instances_step ;;
    collision) count collision_frame ;;
    *) echo "bench/callgrind.sh: no workloads for \"$family\"" >&2; exit 1 ;;
  esac
else
  for w in "${workloads[@]}"; do
    line=$(count "${family}_${w}" "$w")
    lua=bench/${family}/${w}.lua
    if [ -f "$lua" ] && [[ $line == *": instructions "* ]]; then
      line="$line (Lua 5.4 $(luacount lua5.4 "$lua"), LuaJIT's interpreter $(luacount 'luajit -joff' "$lua"))"
    fi
    echo "$line"
  done
fi
