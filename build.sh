#!/usr/bin/env bash
# One entry point for set-up, building, playing and testing on Debian 12.
#   ./build.sh play   build the game and start it
#   ./build.sh test   build the test tree (sanitizers on) and run every test, then the net and data
#                     tests of an optimised build (build/release-test)
#   ./build.sh samples  build the game author's tools and sample games beside the game, run a sample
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
  # Nothing to ask when the last check passed after both this script and the package database changed.
  local stamp="build/.packages-${#PACKAGES[@]}"
  if [ "$stamp" -nt build.sh ] && [ "$stamp" -nt /var/lib/dpkg/status ]; then return 0; fi
  # One query for the whole list: a per-package loop costs a second or more on every run.
  local missing=()
  mapfile -t missing < <(
    dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null |
      awk '$NF == "installed" && $(NF-1) == "ok" { print $1 }' |
      sort -u | comm -13 - <(printf '%s\n' "${PACKAGES[@]}" | sort -u)
  )
  if [ ${#missing[@]} -eq 0 ]; then
    mkdir -p build && touch "$stamp"
    return 0
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  mkdir -p build && touch "$stamp"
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

# The test programs compile against one precompiled header; ccache caches those compiles only when
# told that the header's macros and time stamps may be trusted.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}pch_defines,time_macros"

configure() { # dir, extra cmake args...
  # A tree already configured with the same arguments is left to ninja, which reruns cmake itself
  # when a CMakeLists.txt changes.
  local dir=$1; shift
  local args="-G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache $*"
  if [ -f "$dir/build.ninja" ] && [ -f "$dir/CMakeCache.txt" ] && [ "$(cat "$dir/.configured-with" 2>/dev/null)" = "$args" ]; then
    return 0
  fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache "$@" >/dev/null
  printf '%s' "$args" >"$dir/.configured-with"
}

# Whether the last build of build/play started after every file and folder it is built from last
# changed (a folder's time changes when a file is added or removed). Ninja's own answer re-runs the
# source globs through cmake first, which takes half a second and prints its check.
play_is_built() {
  [ -x build/play/lumenar ] && [ -f build/play/EXPLORE.ini ] && [ -d build/play/music ] &&
    [ -f build/play/.built ] &&
    [ -z "$(find CMakeLists.txt cmake src game tools build/play/CMakeCache.txt build/play/.configured-with \
      -newer build/play/.built -print -quit 2>/dev/null)" ]
}

case "${1:-}" in
  play)
    install_packages
    if [ ! -x build/play/lumenar ]; then
      echo "The first run compiles the program and the game before it starts: a few minutes on 8 cores" \
        "(this machine has $(jobs)). Later runs start at once."
    fi
    configure build/play -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENAR_TESTS=OFF
    if ! play_is_built; then
      # Stamped from the build's start: a file changed while it ran is built on the next run.
      touch build/play/.building
      cmake --build build/play -j "$(jobs)" --target lumenar
      mv build/play/.building build/play/.built
    fi
    shift
    exec build/play/lumenar "$@"
    ;;
  samples)
    # What a game author uses, in the play tree beside the player's program: the archive tools, the
    # world and sound tools, and the sample games the README's examples run.
    install_packages
    configure build/play -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMENAR_TESTS=OFF
    cmake --build build/play -j "$(jobs)" --target lumenar lumarc vmasm worldgen worldcheck soundsynth \
      bytecode_fixture scriptobj_fixture physics_demo_archive
    shift
    # Said before the sample runs, so that a sample that cannot open its window (no display) does
    # not read as a failed build.
    echo "Built: build/play/lumenar; build/play/tools/lumarc, vmasm, worldgen, worldcheck," \
      "sound/soundsynth; the samples build/play/tools/bytecode_fixture.win, scriptobj_fixture.win," \
      "physics_demo.win."
    echo "Running the bytecode sample: build/play/lumenar -game build/play/tools/bytecode_fixture.win $*"
    exec build/play/lumenar -game build/play/tools/bytecode_fixture.win "$@"
    ;;
  test)
    # python3 runs the tests' loopback TLS server and the debugger's mock client.
    PACKAGES+=(locales python3)
    install_packages
    ensure_test_locale
    configure build/test -DCMAKE_BUILD_TYPE=Debug -DLUMENAR_SANITIZE=ON -DLUMENAR_TESTS=ON
    cmake --build build/test -j "$(jobs)"
    (cd build/test && ctest --output-on-failure -j "$(jobs)")
    # The optimised build hands a freed block's address straight back, which the sanitizers never
    # do: the networking and data tests, which tell objects apart across events, run there too.
    configure build/release-test -DCMAKE_BUILD_TYPE=Release -DLUMENAR_TESTS=ON
    cmake --build build/release-test -j "$(jobs)" --target sockets_tests http_tests steam_tests extensions_tests data_tests
    cd build/release-test
    ctest --output-on-failure -j "$(jobs)" -L '^(net|data)$'
    ;;
  bench)
    # bench_vm runs Debian's Lua beside the interpreter.
    PACKAGES+=(lua5.4)
    install_packages
    configure build/bench -DCMAKE_BUILD_TYPE=Release -DLUMENAR_TESTS=OFF -DLUMENAR_BENCH=ON
    cmake --build build/bench -j "$(jobs)" --target benchmarks
    echo "Benchmarks built in build/bench/bench/"
    ;;
  *)
    echo "usage: $0 play|samples|test|bench" >&2
    exit 2
    ;;
esac
