#!/usr/bin/env bash
# Sets up, builds and runs every test: native unit tests, the same under
# AddressSanitizer+UBSan, the fuzzers for a short while, the .spi and .sph
# by inspection, the .sph's tests and host stand-in under wine64, and the
# .spi's under 32-bit Wine in an emulated machine.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh || exit 1
bash scripts/build.sh || exit 1

passed=0 failed=0
record() {  # name status
  if [ "$2" -eq 0 ]; then passed=$((passed + 1)); echo "PASS $1"; else failed=$((failed + 1)); echo "FAIL $1"; fi
}

export VESK_HEADLESS=1
export VESK_CONFIG_FILE="$root/build/test-settings.ini"

# The emulated machine runs on its own while everything else is tested.
echo "== .spi under 32-bit Wine (emulated machine, in the background)"
bash scripts/vm32-run.sh >build/vm32-run.log 2>&1 &
vm32=$!

for b in native asan; do
  echo "== unit tests ($b)"
  ( cd "build/$b" && ctest --output-on-failure -j "$(nproc)" ) ; record "ctest-$b" $?
done

echo "== fuzzers"
for f in build/fuzz/fuzz/*_fuzz; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus=$(mktemp -d)
  [ -d "tests/data/fuzz/$name" ] && cp -r "tests/data/fuzz/$name/." "$corpus/"
  "$f" -max_total_time="${FUZZ_SECONDS:-10}" -timeout=10 -rss_limit_mb=2048 "$corpus" >"build/$name.log" 2>&1
  status=$?
  [ $status -eq 0 ] || tail -40 "build/$name.log"
  record "$name" $status
  rm -rf "$corpus"
done

echo "== plug-in inspection"
bash scripts/inspect-dll.sh build/win32/src/ifvesk.spi pei-i386; record "inspect-spi" $?
bash scripts/inspect-dll.sh build/win64/src/ifvesk.sph pei-x86-64; record "inspect-sph" $?

echo "== wine64"
export WINEPREFIX="$root/build/wineprefix" WINEDEBUG=-all
wine=/usr/lib/wine/wine64
if [ ! -d "$WINEPREFIX" ]; then
  "$wine" wineboot -i >/dev/null 2>&1
  bash scripts/wine-fonts.sh >/dev/null 2>&1 || true
fi
for t in build/win64/tests/*_test.exe; do
  [ -f "$t" ] || continue
  ( cd build/win64/tests && timeout 600 "$wine" "./$(basename "$t")" --gtest_brief=1 ) >"build/$(basename "$t").log" 2>&1
  status=$?
  [ $status -eq 0 ] || tail -40 "build/$(basename "$t").log"
  record "wine64 $(basename "$t")" $status
done
bash scripts/render-compare.sh; record "native-vs-wine64 pictures" $?

echo "== .spi under 32-bit Wine (emulated machine)"
wait $vm32; status=$?
cat build/vm32-run.log
record "spi under 32-bit wine" $status

echo
echo "summary: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
