#!/usr/bin/env bash
# Korvane: one entry point for set-up, building, testing, running and benchmarks.
#   ./build.sh build          release build into build/
#   ./build.sh test           sanitizer build into build-test/ and every test through CTest
#   ./build.sh run [ARGS...]  release build, then the desktop program korvane
#   ./build.sh bench          release build, benchmarks side by side with their peers
#   ./build.sh fuzz           clang++ build into build-fuzz/, each fuzz target runs a few seconds
#                             (KV_FUZZ_SECONDS=N: N seconds each; 0: every seed once;
#                             KV_FUZZ_SEED=N: the same mutations every run)
#   ./build.sh deps           only install the Debian packages of building, running and testing
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$PWD

# The Debian packages, by what needs them. Each command installs only its
# own sets, and only what is missing.
# Building: compilers, generators and the libraries' headers (Qt UiTools'
# CMake package asks for Qt OpenGL, hence libqt6opengl6-dev).
BUILD_PACKAGES="g++ cmake ninja-build pkg-config ccache bison \
 qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools libqt6opengl6-dev \
 libnetcdf-dev libopenblas-dev liblapack-dev liblapacke-dev libfftw3-dev libcminpack-dev libsundials-dev \
 libffi-dev libexpat1-dev zlib1g-dev libuemf-dev libcrypt-dev libsqlite3-dev \
 libqscintilla2-qt6-dev libx11-dev"
# Running korvane: the session bus, image formats beyond Qt's own, Qt's own
# translations (its standard dialogs in German), and the fonts the pages
# name and fall back on.
RUN_PACKAGES="dbus-daemon dbus-bin qt6-image-formats-plugins qt6-translations-l10n \
 fonts-dejavu-core fonts-dejavu fonts-liberation2 fonts-urw-base35 fonts-freefont-otf"
# Testing: GoogleTest, a display server for the desktop checks, and the
# outside tools and readers the tests compare our files with.
TEST_PACKAGES="libgtest-dev xvfb xauth xdotool poppler-utils librsvg2-bin libgsf-bin netcdf-bin expat libglib2.0-bin \
 python3-olefile python3-numpy python3-netcdf4 python3-dbfread python3-xlrd python3-xlwt locales strace"
# Fuzzing: clang with libFuzzer.
FUZZ_PACKAGES="clang libclang-rt-14-dev"
# Peers the benchmarks compare against.
BENCH_PACKAGES="octave python3-numpy python3-scipy python3-matplotlib \
 python3-netcdf4 python3-contourpy python3-pandas gnuplot-nox lua5.4 hyperfine nco \
 python3-dbfread python3-xlwt python3-xlrd python3-lxml imagemagick xterm xdotool bc"

install_packages() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

jobs() { echo "${KV_JOBS:-$(nproc 2>/dev/null || echo 2)}"; }

configure() {  # configure DIR BUILD_TYPE [extra cmake args]
  local dir=$1 type=$2; shift 2
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" >/dev/null
  else
    cmake "$dir" >/dev/null
  fi
}

build_release() {
  install_packages $BUILD_PACKAGES $RUN_PACKAGES
  configure build Release -DKV_TESTS=OFF
  cmake --build build -j "$(jobs)"
}

cmd=${1:-build}
[ $# -gt 0 ] && shift
case "$cmd" in
  deps)
    install_packages $BUILD_PACKAGES $RUN_PACKAGES $TEST_PACKAGES
    ;;
  build)
    build_release
    ;;
  test)
    install_packages $BUILD_PACKAGES $RUN_PACKAGES $TEST_PACKAGES
    configure build-test Debug -DKV_SANITIZE=ON -DKV_TESTS=ON
    cmake --build build-test -j "$(jobs)"
    cd build-test
    ctest --output-on-failure -j "$(jobs)" --timeout 600 "$@"
    ;;
  fuzz)
    install_packages $BUILD_PACKAGES $RUN_PACKAGES $TEST_PACKAGES $FUZZ_PACKAGES
    configure build-fuzz Debug -DKV_FUZZ=ON -DKV_SANITIZE=ON -DKV_TESTS=ON \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    # KV_FUZZ_SECONDS: how long each target fuzzes (0: each seed runs once).
    if [ -n "${KV_FUZZ_SECONDS:-}" ]; then
      cmake build-fuzz -DKV_FUZZ_SECONDS="$KV_FUZZ_SECONDS" >/dev/null
    fi
    # KV_FUZZ_SEED: a fixed libFuzzer seed (CI's runs repeat); empty: random.
    cmake build-fuzz -DKV_FUZZ_SEED="${KV_FUZZ_SEED:-}" >/dev/null
    cmake --build build-fuzz -j "$(jobs)" --target fuzz_targets
    cd build-fuzz
    ctest --output-on-failure -L fuzz "$@"
    ;;
  run)
    # Quiet unless the build fails; then its output explains why.
    log=$(mktemp)
    if ! build_release >"$log" 2>&1; then
      cat "$log" >&2
      rm -f "$log"
      exit 1
    fi
    rm -f "$log"
    exec "$ROOT/build/bin/korvane" "$@"
    ;;
  bench)
    install_packages $BUILD_PACKAGES $RUN_PACKAGES $BENCH_PACKAGES
    configure build Release -DKV_TESTS=OFF -DKV_BENCH=ON
    cmake --build build -j "$(jobs)"
    "$ROOT/bench/run_all.sh" "$ROOT/build/bin"
    ;;
  *)
    echo "usage: ./build.sh build|test|fuzz|run [ARGS...]|bench|deps" >&2
    exit 2
    ;;
esac
