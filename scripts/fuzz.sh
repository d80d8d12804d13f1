#!/usr/bin/env bash
# Builds one libFuzzer target and runs it with its seed corpus:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   scripts/fuzz.sh --list
# The targets and the runtime are compiled by clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage in build/fuzz. Seeds
# come from the writer (solvane_fuzz_tool --seeds), the test fixtures, and
# the inputs kept in tests/fuzz/corpus/TARGET; the corpus the run grows is
# kept in build/fuzz/corpus/TARGET for the next run (FUZZ_CORPUS=DIR keeps
# it in DIR/TARGET instead, so long runs outlive the build tree; FUZZ_MERGE=1
# then merges the run's new inputs into it, keeping only those that add
# coverage). An input that crashes,
# leaks or times out is written to build/fuzz/found/TARGET/: mend the fault,
# then copy the input into tests/fuzz/corpus/TARGET/, where the replay test
# of ./test.sh runs it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build/fuzz
jobs=${FUZZ_BUILD_JOBS:-2}

scripts/install-deps.sh --fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSOLVANE_FUZZ=ON \
  -DSOLVANE_TESTS=OFF >/dev/null

if [ "${1:-}" = "--list" ]; then
  flock "$build/.build-lock" cmake --build "$build" --target solvane_fuzz_tool -j "$jobs" >/dev/null
  exec "$build/tools/fuzz/solvane_fuzz_tool" --list
fi
if [ $# -lt 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...] | --list" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2

# Runs started side by side take turns to build (a program being linked
# cannot be started).
flock "$build/.build-lock" cmake --build "$build" --target "fuzz_$target" solvane_fuzz_tool -j "$jobs"

seeds="$build/seeds/$target"
corpus_root=${FUZZ_CORPUS:-$build/corpus}
case "$corpus_root" in /*) ;; *) corpus_root="$root/$corpus_root" ;; esac
corpus="$corpus_root/$target"
found="$build/found/$target"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$found"
"$build/tools/fuzz/solvane_fuzz_tool" --seeds "$target" "$seeds"
if [ -d "tests/fuzz/corpus/$target" ]; then cp tests/fuzz/corpus/"$target"/* "$seeds"/ 2>/dev/null || true; fi

# Fixtures the tests keep, and files that Debian's Python (its standard
# modules, PIL and fontTools) makes.
case "$target" in
  gamefile|gamefile_start) cp tests/runner/damaged/found/*.ios "$seeds"/ ;;
  image)
    cp tests/runner/golden/*.png "$seeds"/
    /usr/bin/python3 - "$seeds" <<'PY'
import sys
from PIL import Image
img = Image.new("RGBA", (5, 3), (10, 200, 30, 128))
img.convert("RGB").save(sys.argv[1] + "/small.jpg", quality=80)
img.convert("RGB").save(sys.argv[1] + "/progressive.jpg", quality=60, progressive=True)
img.save(sys.argv[1] + "/small.gif", transparency=0)
frames = [Image.new("P", (4, 4), i) for i in range(3)]
frames[0].save(sys.argv[1] + "/animated.gif", save_all=True, append_images=frames[1:], loop=0)
PY
    ;;
  font_file)
    /usr/bin/python3 -m fontTools.subset /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --text="AVWab .," \
      --output-file="$seeds/subset.ttf" 2>/dev/null
    /usr/bin/python3 -m fontTools.subset /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf --text="Tog" \
      --layout-features='kern' --output-file="$seeds/kern.ttf" 2>/dev/null ;;
  zip)
    /usr/bin/python3 - "$seeds" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1] + "/plain.zip", "w", zipfile.ZIP_STORED) as z:
    z.writestr("a.txt", "hello")
    z.writestr("dir/b.txt", "world")
with zipfile.ZipFile(sys.argv[1] + "/deflated.zip", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("data.bin", bytes(range(256)) * 4)
PY
    ;;
  wav|ogg)
    # Short sounds by sox (and oggenc): rates, channel counts and widths.
    n=0
    for format in "-r 8000 -c 1 -b 16" "-r 22050 -c 2 -b 16" "-r 11025 -c 1 -b 8" "-r 44100 -c 2 -b 24" \
      "-r 16000 -c 3 -b 16" "-r 8000 -c 1 -b 32 -e floating-point"; do
      n=$((n + 1))
      sox -n $format "$seeds/sox-$n.wav" synth 0.02 sine 440 2>/dev/null || continue
      if [ "$target" = ogg ]; then
        oggenc -Q -q 1 -o "$seeds/sox-$n.ogg" "$seeds/sox-$n.wav" 2>/dev/null || true
        rm -f "$seeds/sox-$n.wav"
      fi
    done ;;
  net_packets|net_websocket|net_reliable)
    # The seeds of tests/fuzz/corpus/TARGET (copied above): the first byte
    # picks the reader, the rest is pieces of one length byte and its bytes.
    ;;
  buffer)
    /usr/bin/python3 -c "import sys,zlib; open(sys.argv[1]+'/zlib.bin','wb').write(zlib.compress(b'buffer contents '*8))" "$seeds" ;;
esac

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One frame of a game can take a while under the sanitizers; the other
# formats get libFuzzer's usual bound.
timeout=25
case "$target" in gamefile_start|savegame) timeout=60 ;; esac
# libFuzzer's check after each input takes the collector's later frees for
# leaks (and runs at a twentieth of the speed); LeakSanitizer's check when
# the run ends still fails it on any block nothing holds.
# A GIF screen of up to ~100 million pixels is legal from a few bytes;
# clearing one per input would hold the image run to a few inputs a second.
case "$target" in image) export SOLVANE_FUZZ_MAX_GIF_PIXELS=$((1 << 24)) ;; esac
cd "$found"
program="$root/$build/tools/fuzz/fuzz_$target"
options=(-timeout="$timeout" -rss_limit_mb=4096 -detect_leaks=0 -close_fd_mask=1 -artifact_prefix="$root/$found/")
# A whole start runs the game's own code, which may loop as long as it
# likes, as it would anywhere: such an input is written to found/ (look at
# each: a loop in the runtime would land there too) and the run goes on,
# its batches of inputs each in a process of its own.
fuzzing=()
case "$target" in gamefile_start) fuzzing=(-fork=1 -ignore_timeouts=1) ;; esac
if [ "${FUZZ_MERGE:-0}" != 1 ]; then
  exec "$program" -max_total_time="$seconds" -print_final_stats=1 "${options[@]}" "${fuzzing[@]}" "$@" "$corpus" \
    "$root/$seeds"
fi
# The run grows a scratch corpus; the merge adds to the kept one only the
# inputs that reach something it does not.
grown="$root/$build/grown/$target"
rm -rf "$grown"
mkdir -p "$grown"
cp "$corpus"/* "$grown"/ 2>/dev/null || true
status=0
"$program" -max_total_time="$seconds" -print_final_stats=1 "${options[@]}" "${fuzzing[@]}" "$@" "$grown" "$root/$seeds" ||
  status=$?
"$program" -merge=1 "${options[@]}" "$corpus" "$grown" "$root/$seeds" 2>&1 | grep -E '^MERGE-OUTER: [0-9]+ new files' || true
rm -rf "$grown"
exit "$status"
