#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Runs apt-get only when something is missing, so repeated runs are quick.
# With --bench it adds what only the benchmarks run (bench/run.sh passes it),
# with --fuzz what only the fuzz targets need (scripts/fuzz.sh passes it).
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config iproute2 mold
  libgtest-dev libgmock-dev libbenchmark-dev
  libjson-c-dev libssl-dev zlib1g-dev libbox2d-dev libzip-dev
  lua5.4 python3
  libegl-dev libgles-dev libegl1-mesa-dev libgles2-mesa-dev
  libsdl2-dev xvfb libpng-dev
  libjpeg62-turbo-dev libgif-dev libbz2-dev xdotool x11-utils python3-pil python3-numpy
  xfonts-base
  libfreetype-dev fonts-dejavu-core python3-fonttools
  python3-websockets openssl
  libvorbis-dev vorbis-tools sox
  libastcenc-dev
  libcurl4-openssl-dev
  libimgui-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
  libffi-dev
  liburing-dev
  libsleef-dev
  chromium
)
# LÖVE draws the sprites benchmark's reference side; OpenAL Soft mixes the
# audio benchmark's; LuaJIT's interpreter is the vm benchmark's second
# reference.
bench_packages=(love valgrind libopenal-dev luajit)
if [ "${1:-}" = "--bench" ]; then packages+=("${bench_packages[@]}"); fi
# clang with libFuzzer's runtime builds and runs the fuzz targets.
fuzz_packages=(clang libclang-rt-14-dev)
if [ "${1:-}" = "--fuzz" ]; then packages+=("${fuzz_packages[@]}"); fi
# chromium lays out the flex panels' random trees as HTML, the reference
# the UI tests compare Yoga's layouts with.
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
