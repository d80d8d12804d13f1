#!/usr/bin/env bash
# Installs the Debian packages the project needs. Runs apt-get only when
# something is missing, so repeated runs are quick.
#   (no flag)  what building the runtime and running the demo need (run.sh)
#   --tests    and what the tests need besides (test.sh passes it)
#   --bench    and what only the benchmarks run (bench/run.sh, bench/callgrind.sh)
#   --fuzz     and what only the fuzz targets need (scripts/fuzz.sh)
# Flags may be combined.
set -euo pipefail

# The compiler and build tools, the libraries the runtime links, openssl
# and npm for the Yoga sources (below), and sox and oggenc (vorbis-tools),
# which make the demo's sounds.
packages=(
  build-essential cmake ninja-build ccache pkg-config mold
  libjson-c-dev libssl-dev zlib1g-dev libbox2d-dev libzip-dev
  libegl-dev libgles-dev libegl1-mesa-dev libgles2-mesa-dev
  libsdl2-dev libpng-dev
  libjpeg62-turbo-dev libgif-dev libbz2-dev
  libfreetype-dev
  libvorbis-dev vorbis-tools sox
  libastcenc-dev
  libcurl4-openssl-dev
  libimgui-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libffi-dev
  liburing-dev
  libsleef-dev
  openssl
)
# The test framework; iproute2 brings up the loopback of the offline
# suites' namespace; Xvfb, xdotool and the X utilities drive the window
# tests; Python with Pillow, NumPy, fontTools and websockets makes and
# judges fixtures (DejaVu is the font files' fixture); ffmpeg makes the
# video clips; chromium lays out the flex panels' random trees as HTML, the
# reference the UI tests compare Yoga's layouts with.
test_packages=(
  libgtest-dev libgmock-dev iproute2
  xvfb xdotool x11-utils xfonts-base
  python3 python3-pil python3-numpy python3-fonttools python3-websockets fonts-dejavu-core
  ffmpeg
  chromium
)
# Google Benchmark runs the families; LÖVE, on an Xvfb display, draws and
# steps the sprites, particles, physics and start-up benchmarks' reference
# side; OpenAL Soft mixes the audio benchmark's; Lua 5.4 and LuaJIT's
# interpreter are the vm benchmark's references; valgrind counts
# instructions for bench/callgrind.sh.
bench_packages=(libbenchmark-dev love xvfb xfonts-base valgrind libopenal-dev lua5.4 luajit)
# clang with libFuzzer's runtime builds and runs the fuzz targets; the
# seeds are made with Python (Pillow, fontTools, DejaVu) and sox and oggenc.
fuzz_packages=(clang libclang-rt-14-dev python3 python3-pil python3-fonttools fonts-dejavu-core)

for flag in "$@"; do
  case "$flag" in
    --tests) packages+=("${test_packages[@]}") ;;
    --bench) packages+=("${bench_packages[@]}") ;;
    --fuzz) packages+=("${fuzz_packages[@]}") ;;
    *) echo "usage: scripts/install-deps.sh [--tests] [--bench] [--fuzz]" >&2; exit 2 ;;
  esac
done
# npm fetches the Yoga sources by name (scripts/fetch-yoga.sh, which the
# build runs, checking their hash with openssl); a Node.js that already
# brings its own npm is kept.
if ! command -v npm >/dev/null 2>&1; then packages+=(npm); fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
