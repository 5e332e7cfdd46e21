#!/usr/bin/env bash
# Configures and builds the given builds (default: all five) under build/.
#   native  Linux, g++, tests, benchmarks, tools
#   asan    Linux, g++, tests under AddressSanitizer+UBSan
#   fuzz    Linux, clang, libFuzzer targets
#   win32   the .spi (i686 PE32 DLL)
#   win64   the .sph (x86-64 PE32+ DLL), tests and tools for wine64
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(native asan fuzz win32 win64)

configure() {
  local name=$1; shift
  local dir="$root/build/$name"
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$root" -B "$dir" -G Ninja "$@" >"$root/build/$name.configure.log" 2>&1 ||
      { cat "$root/build/$name.configure.log"; return 1; }
  fi
  cmake --build "$dir" -j "$jobs"
}

mkdir -p "$root/build"
for b in "${builds[@]}"; do
  echo "== build $b"
  case $b in
    native) configure native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_BENCH=ON ;;
    asan) configure asan -DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON ;;
    fuzz) CC=clang CXX=clang++ configure fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ=ON ;;
    win32) configure win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release -DVESK_TEST_SUBSYSTEMS=host ;;
    win64) configure win64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release ;;
    *) echo "unknown build $b" >&2; exit 2 ;;
  esac
done
