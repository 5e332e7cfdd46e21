#!/usr/bin/env bash
# Sets up, builds and runs every test: native unit tests, the same under
# AddressSanitizer+UBSan, the fuzzers for a short while, the .spi and .sph
# by inspection, the .sph's tests and host stand-in under wine64, the .spi's
# under 32-bit Wine in an emulated machine, and the unity units for files
# that name another's file-local entities (scripts/unity-units.pl).
# The machine is used whole: every compile, link, test program, fuzzer and
# Wine program takes a slot of one pool of $JOBS (default: the cores;
# scripts/jobslot.pl), and each build's tests start as soon as it is built,
# beside the builds still going. The emulated machine's image is made from
# the start and the machine boots once the .spi and the film tools are built.
# At the end: every check's result and the time each phase took.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export JOBS=${JOBS:-$(nproc)}
mkdir -p build
run="$root/build/test-all"
rm -rf "$run"
mkdir -p "$run"
began=$(date +%s)
exec 3>&1

phase() {  # name start [end]
  echo "$1	$2	${3:-$(date +%s)}" >>"$run/phases"
}
# What a track has built or run, for the tracks that wait for it.
mark() { echo "$2" >"$run/$1.mark"; }  # name status
await() {  # name... : fails when one of them failed
  local n
  for n; do
    until [ -f "$run/$n.mark" ]; do sleep 1; done
    [ "$(cat "$run/$n.mark")" = 0 ] || return 1
  done
}
# A track's checks, in its own file, recorded at the end in track order.
result() { echo "$2	$1" >>"$run/$track.results"; }  # name status
note() { echo "$*" >&3; }

start=$(date +%s)
bash scripts/setup.sh || exit 1
phase setup "$start"

export VESK_JOB_SLOTS="$root/build/slots"
perl scripts/jobslot.pl --make "$VESK_JOB_SLOTS" "$JOBS" || exit 1
export VESK_BUILD_TIMES="$run/builds"
export VESK_CONFIGURED="$run"
export VESK_HEADLESS=1
export VESK_CONFIG_FILE="$root/build/test-settings.ini"
trap 'bash scripts/wine-lanes.sh stop' EXIT

# Jobs side by side within a track: spawn NAME LOG COMMAND... starts one;
# reap waits for them all and records them in the order they were started,
# with the end of a failed one's log.
spawned_pid=() spawned_name=() spawned_log=()
spawn() {
  local name=$1 log=$2; shift 2
  "$@" >"$log" 2>&1 &
  spawned_pid+=($!) spawned_name+=("$name") spawned_log+=("$log")
}
reap() {
  local i status
  for i in "${!spawned_pid[@]}"; do
    wait "${spawned_pid[i]}"
    status=$?
    [ $status -eq 0 ] || tail -40 "${spawned_log[i]}"
    result "${spawned_name[i]}" $status
  done
  spawned_pid=() spawned_name=() spawned_log=()
}
ctest_of() {  # build
  local start status
  start=$(date +%s)
  echo "== unit tests ($1)"
  # The tests go before the compiles still waiting: they are what the run
  # ends on.
  ( cd "build/$1" && VESK_JOB_URGENT=1 ctest --output-on-failure -j "$JOBS" )
  status=$?
  result "ctest-$1" $status
  phase "$1 tests" "$start"
  note "$1 tests: $([ $status -eq 0 ] && echo passed || echo FAILED) in $(($(date +%s) - start)) s"
}
built() {  # build status: a failed build is a check failed
  # A build that ended before its tree was configured fails what waits for
  # the tree.
  [ -f "$run/$1-configured.mark" ] || mark "$1-configured" 1
  mark "$1" "$2"
  [ "$2" -eq 0 ] || result "build $1" 1
  return "$2"
}
fuzz_one() {  # fuzzer: its own copy of its seed corpus, in a slot of its own
  local name corpus status
  name=$(basename "$1")
  corpus=$(mktemp -d)
  [ -d "tests/data/fuzz/$name" ] && cp -r "tests/data/fuzz/$name/." "$corpus/"
  perl scripts/jobslot.pl "$1" -max_total_time="${FUZZ_SECONDS:-10}" -timeout=10 -rss_limit_mb=2048 "$corpus"
  status=$?
  rm -rf "$corpus"
  return $status
}

tracks=(native asan fuzz win32 win64 lanes vm32 unity)
for track in "${tracks[@]}"; do
  case $track in
    native)
      # The film tools first: the emulated machine and the picture
      # comparison need no more of this build.
      VESK_JOB_URGENT=1 bash scripts/build.sh native:ifvesk,hoststand,filmwriter,bmpcompare,pictconv >&3
      status=$?
      mark native-tools $status
      [ $status -eq 0 ] && { bash scripts/build.sh native >&3; status=$?; }
      built native $status && ctest_of native
      ;;
    win32)
      VESK_JOB_URGENT=1 bash scripts/build.sh win32 >&3
      built win32 $?
      ;;
    asan)
      bash scripts/build.sh asan >&3
      built asan $? && ctest_of asan
      ;;
    fuzz)
      bash scripts/build.sh fuzz >&3
      built fuzz $? || exit
      echo "== fuzzers"
      start=$(date +%s)
      for f in build/fuzz/fuzz/*_fuzz; do
        [ -x "$f" ] || continue
        spawn "$(basename "$f")" "build/$(basename "$f").log" fuzz_one "$f"
      done
      reap
      phase fuzzers "$start"
      note "fuzzers: done in $(($(date +%s) - start)) s"
      ;;
    lanes)
      start=$(date +%s)
      bash scripts/wine-lanes.sh start
      mark lanes $?
      phase "wine64 prefixes" "$start"
      ;;
    win64)
      bash scripts/build.sh win64 >&3
      built win64 $? || exit
      echo "== wine64"
      start=$(date +%s)
      await lanes || echo "wine64: the prefixes could not be made"
      # Each test file's suites in a program run of their own, as ctest runs
      # them natively.
      while IFS=$'\t' read -r name program filter; do
        spawn "wine64 $name" "build/$name.log" bash -c 'cd build/win64/tests &&
          perl "$1/scripts/jobslot.pl" timeout 600 bash "$1/scripts/wine-lanes.sh" run "./$2" \
            --gtest_filter="$3" --gtest_brief=1' _ "$root" "$program" "$filter"
      done <build/win64/tests/test-programs.txt
      reap
      phase wine64 "$start"
      note "wine64: done in $(($(date +%s) - start)) s"
      start=$(date +%s)
      await native-tools || exit
      bash scripts/render-compare.sh
      result "native-vs-wine64 pictures" $?
      phase "picture comparison" "$start"
      note "picture comparison: done in $(($(date +%s) - start)) s"
      ;;
    vm32)
      echo "== .spi under 32-bit Wine (emulated machine)"
      start=$(date +%s)
      bash scripts/vm32-image.sh || { echo "vm32: the machine could not be built"; result "spi under 32-bit wine" 1; exit; }
      phase "vm32 image" "$start"
      note "emulated machine: image ready in $(($(date +%s) - start)) s"
      await native-tools win32 || { echo "vm32: not run, its builds failed"; result "spi under 32-bit wine" 1; exit; }
      start=$(date +%s)
      bash scripts/vm32-run.sh
      result "spi under 32-bit wine" $?
      phase "vm32 run" "$start"
      note "emulated machine: run in $(($(date +%s) - start)) s"
      ;;
    unity)
      # Configured trees are all it reads; its jobs take only the slots no
      # other job waits for.
      await native-configured win64-configured ||
        { echo "unity units: not checked, a tree could not be configured"; result "unity units" 1; exit; }
      start=$(date +%s)
      echo "== unity units"
      perl scripts/unity-units.pl build/native build/win64
      status=$?
      result "unity units" $status
      phase "unity units" "$start"
      note "unity units: $([ $status -eq 0 ] && echo passed || echo FAILED) in $(($(date +%s) - start)) s"
      ;;
  esac >"$run/$track.log" 2>&1 &
done
wait

# The .spi and .sph by inspection.
track=inspection
(
  bash scripts/inspect-dll.sh build/win32/src/ifvesk.spi pei-i386; result "inspect-spi" $?
  bash scripts/inspect-dll.sh build/win64/src/ifvesk.sph pei-x86-64; result "inspect-sph" $?
) >"$run/$track.log" 2>&1

passed=0 failed=0
for track in native win32 asan fuzz inspection unity win64 vm32; do
  cat "$run/$track.log"
  [ -f "$run/$track.results" ] || continue
  while IFS=$'\t' read -r status name; do
    if [ "$status" -eq 0 ]; then passed=$((passed + 1)); echo "PASS $name"; else failed=$((failed + 1)); echo "FAIL $name"; fi
  done <"$run/$track.results"
done

for b in native asan fuzz win32 win64; do
  awk -v b="$b" '$1 == b { if (!s || $2 < s) s = $2; if ($3 > e) e = $3 } END { if (s) printf "build %s\t%d\t%d\n", b, s, e }' \
    "$VESK_BUILD_TIMES" 2>/dev/null >>"$run/phases"
done
echo
echo "summary: $passed passed, $failed failed"
echo
echo "phase                 from     to  seconds"
sort -t$'\t' -k2,2n -k3,3n "$run/phases" |
  awk -F'\t' -v t0="$began" '{ printf "%-20s %6d %6d %8d\n", $1, $2 - t0, $3 - t0, $3 - $2 }'
printf '%-20s %6d %6d %8d\n' total 0 $(($(date +%s) - began)) $(($(date +%s) - began))
[ "$failed" -eq 0 ]
