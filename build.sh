#!/usr/bin/env bash
# One entry point for set-up, building, playing and testing on Debian 12.
#   ./build.sh play   build the game and start it
#   ./build.sh test   build the test tree (sanitizers on) and run every test
#   ./build.sh bench  build the benchmarks (run them from build/bench/bench)
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  cmake ninja-build ccache g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libegl-mesa0 libgl1-mesa-dri libgl-dev libopengl-dev libegl-dev
  libutf8proc-dev zlib1g-dev libjson-c-dev libzip-dev
  libvorbisidec-dev libvorbis-dev
  libpng-dev libgif-dev libjpeg62-turbo-dev
  libfreetype-dev fonts-dejavu-core
  libcurl4-openssl-dev
  libbox2d-dev
  libpcre2-dev
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The tests check that number text ignores the process locale: they need a German one (decimal comma).
TEST_LOCALE="de_DE.UTF-8"

ensure_test_locale() {
  locale -a 2>/dev/null | grep -ix 'de_DE\.utf-\?8' >/dev/null && return 0
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Generating the locale $TEST_LOCALE for the tests"
  if ! grep -qx "$TEST_LOCALE UTF-8" /etc/locale.gen 2>/dev/null; then
    echo "$TEST_LOCALE UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  fi
  $sudo locale-gen
}

jobs() { nproc 2>/dev/null || echo 2; }

configure() { # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
}

case "${1:-}" in
  play)
    install_packages
    configure build/play -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENAR_TESTS=OFF
    cmake --build build/play -j "$(jobs)" --target lumenar
    shift
    exec build/play/lumenar "$@"
    ;;
  test)
    PACKAGES+=(locales)
    install_packages
    ensure_test_locale
    configure build/test -DCMAKE_BUILD_TYPE=Debug -DLUMENAR_SANITIZE=ON -DLUMENAR_TESTS=ON
    cmake --build build/test -j "$(jobs)"
    cd build/test
    ctest --output-on-failure -j "$(jobs)"
    ;;
  bench)
    install_packages
    configure build/bench -DCMAKE_BUILD_TYPE=Release -DLUMENAR_TESTS=OFF -DLUMENAR_BENCH=ON
    cmake --build build/bench -j "$(jobs)" --target benchmarks
    echo "Benchmarks built in build/bench/bench/"
    ;;
  *)
    echo "usage: $0 play|test|bench" >&2
    exit 2
    ;;
esac
