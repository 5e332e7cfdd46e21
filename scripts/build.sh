#!/usr/bin/env bash
# Configures and builds the given builds (default: all five) under build/,
# side by side: their compilers and linkers share one pool of $JOBS slots
# (default: the number of cores), so that no core idles while one build
# links and no core gets two jobs.
#   build.sh [BUILD[:TARGET,...]]...   (with targets, only those are built)
#   native  Linux, g++, tests, benchmarks, tools
#   asan    Linux, g++, tests under AddressSanitizer+UBSan
#   fuzz    Linux, clang, libFuzzer targets
#   win32   the .spi (i686 PE32 DLL)
#   win64   the .sph (x86-64 PE32+ DLL), tests and tools for wine64
# A build's output goes to build/<name>.build.log; a failure is shown.
# Set by test-all.sh: $VESK_JOB_SLOTS (a pool to share), $VESK_URGENT_BUILDS
# (builds whose jobs go first), $VESK_BUILD_TIMES (a file that gets
# "<name> <start> <end>" for each build, in seconds since the epoch),
# $VESK_CONFIGURED (a folder that gets <name>-configured.mark, holding 0 once
# the build's tree is configured and what it generates is current, else 1).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${JOBS:-$(nproc)}
specs=("$@")
[ ${#specs[@]} -gt 0 ] || specs=(native asan fuzz win32 win64)

mkdir -p "$root/build"
if [ -z "${VESK_JOB_SLOTS:-}" ]; then
  export VESK_JOB_SLOTS="$root/build/slots"
  perl "$root/scripts/jobslot.pl" --make "$VESK_JOB_SLOTS" "$jobs" || exit 1
fi
launcher="perl;$root/scripts/jobslot.pl"

configured() {  # name status
  [ -n "${VESK_CONFIGURED:-}" ] || return 0
  echo "$2" >"$VESK_CONFIGURED/$1-configured.tmp" && mv "$VESK_CONFIGURED/$1-configured.tmp" "$VESK_CONFIGURED/$1-configured.mark"
}

build() {  # name target...
  local name=$1; shift
  local dir="$root/build/$name" args=()
  case $name in
    native) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_BENCH=ON) ;;
    asan) args=(-DCMAKE_BUILD_TYPE=Debug -DVESK_SANITIZE=ON) ;;
    fuzz) export CC=clang CXX=clang++; args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_FUZZ=ON) ;;
    win32) args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release -DVESK_TEST_SUBSYSTEMS=host) ;;
    win64) args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release) ;;
  esac
  # CMake before 3.29 has no launcher for tests but this one: the test
  # programs take their slots too.
  [[ $name == native || $name == asan ]] && args+=(-DCMAKE_CROSSCOMPILING_EMULATOR="$launcher")
  args+=(-G Ninja)
  local lang
  for lang in C CXX; do
    args+=(-DCMAKE_${lang}_COMPILER_LAUNCHER="$launcher" -DCMAKE_${lang}_LINKER_LAUNCHER="$launcher")
  done
  # A tree configured otherwise (by hand, or by an older script) is
  # configured again, keeping what it built.
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/.build-args" 2>/dev/null)" != "${args[*]}" ]; then
    cmake -S "$root" -B "$dir" "${args[@]}" >"$root/build/$name.configure.log" 2>&1 ||
      { cat "$root/build/$name.configure.log"; configured "$name" 1; return 1; }
    echo "${args[*]}" >"$dir/.build-args"
  fi
  # The tree's generated sources (unity units, compile commands) are current
  # once build.ninja is: what reads them may start beside the build.
  ninja -C "$dir" build.ninja
  configured "$name" $?
  ninja -C "$dir" -j "$jobs" "$@"
}

declare -A names starts
for spec in "${specs[@]}"; do
  name=${spec%%:*} targets=()
  [ "$name" != "$spec" ] && IFS=, read -ra targets <<<"${spec#*:}"
  case $name in
    native|asan|fuzz|win32|win64) ;;
    *) echo "unknown build $name" >&2; exit 2 ;;
  esac
  urgent=0
  [[ " ${VESK_URGENT_BUILDS:-} " == *" $name "* ]] && urgent=1
  VESK_JOB_URGENT=$urgent build "$name" "${targets[@]}" >"$root/build/$name.build.log" 2>&1 &
  names[$!]=$name starts[$!]=$(date +%s)
done
echo "== building ${specs[*]} ($jobs jobs at a time; logs in build/<name>.build.log)"

status=0
while [ ${#names[@]} -gt 0 ]; do
  wait -n -p pid
  rc=$?
  [ -n "${pid:-}" ] || continue
  name=${names[$pid]} end=$(date +%s)
  [ -n "${VESK_BUILD_TIMES:-}" ] && echo "$name ${starts[$pid]} $end" >>"$VESK_BUILD_TIMES"
  if [ $rc -eq 0 ]; then
    echo "build $name: done in $((end - ${starts[$pid]})) s"
  else
    echo "build $name: FAILED after $((end - ${starts[$pid]})) s"
    log="$root/build/$name.build.log"
    if grep -q '^FAILED:' "$log"; then sed -n '/^FAILED:/,$p' "$log" | head -100; else tail -40 "$log"; fi
    status=1
  fi
  unset "names[$pid]"
done
exit $status
