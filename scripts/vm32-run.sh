#!/usr/bin/env bash
# Executes the 32-bit .spi for real: boots the emulated machine of
# vm32-image.sh, runs the i686 test programs and the i686 host stand-in over
# ifvesk.spi under 32-bit Wine there, and compares every sample film's
# pictures with the native ones byte for byte. A failure or a hang in the
# machine fails, with the guest's output shown.
# Needs the native and win32 builds, root, qemu-system-x86.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/vm32-image.sh || { echo "vm32: the machine could not be built"; exit 1; }
vm=build/vm32
share=$vm/share
films=$vm/films
rm -rf "$share" "$films"
mkdir -p "$share" "$films"

# The films and their native pictures.
writer=build/native/tools/filmwriter
export VESK_CONFIG_FILE="$root/$vm/settings.ini" VESK_HEADLESS=1
status=0
# The media first: films find them beside themselves.
cp -r tests/data/films/media/. "$films/" 2>/dev/null || true
# Films with text come a second time with their texts emptied, to tell
# glyph pixels apart (see render-compare.sh).
for desc in tests/data/films/*.film; do
  grep -q '^label' "$desc" || continue
  sed -E '/^label/s/ text=[^ ]*//' "$desc" >"$films/$(basename "$desc" .film).notext.film"
done
for desc in tests/data/films/*.film "$films"/*.notext.film; do
  [ -f "$desc" ] || continue
  name=$(basename "$desc" .film)
  "$writer" "$desc" "$films/$name.vpx" >/dev/null || { echo "cannot write $name"; status=1; continue; }
  # A film may name the frame choices worth comparing ("# compare-frames: 1").
  frames=$(sed -n 's/^# compare-frames: *//p' "$desc" | head -1)
  win="Z:$root/$films/$name.vpx"
  for frame in ${frames:-0 1 2}; do
    echo "$frame $films/$name.vpx $films/$name.$frame.native.bmp" >>"$films/native.txt"
    # The .spi takes a Windows path: the film's folder, where its media
    # lie, is what comes before the last backslash.
    echo "$frame ${win//\//\\} /tmp/out/$name.$frame.spi.bmp" >>"$films/list.txt"
  done
done
# One process for every picture on both sides, in the same order: the
# shared random generator runs through the same calls.
build/native/tools/hoststand --list "$films/native.txt" build/native/src/ifvesk.so 2>/dev/null |
  grep -E '^[0-9]+ ' | while read -r rc out; do echo "$rc" >"${out%.native.bmp}.native.rc"; done

# Everything the guest runs sits at the same absolute path as here, so the
# paths compiled into the test programs hold there too.
rel=${root#/}
tar -C / -cf "$share/in.tar" "$rel/build/win32/src/ifvesk.spi" "$rel/build/win32/tools/hoststand.exe" \
  "$rel/tests/data" "$rel/$films" \
  "$rel/build/win32/tests/test-programs.txt" \
  $(cd / && cut -f2 "$rel/build/win32/tests/test-programs.txt" | sort -u | sed "s|^|$rel/build/win32/tests/|")
cat >"$share/job.sh" <<EOF
set -u
root=/$rel
tar -C / -xf /share/in.tar
cd "\$root"
# The prefixes came with the machine (vm32-image.sh).
. /etc/wine32.env
start=\$(date +%s)
# Each test file's suites in a program run of their own.
tests=() programs=() filters=()
while IFS=\$'\\t' read -r name program filter; do
  tests+=("\$name") programs+=("\$program") filters+=("\$filter")
done <build/win32/tests/test-programs.txt
run_test() {  # index
  local name=\${tests[\$1]}
  ( cd build/win32/tests && timeout 300 wine "./\${programs[\$1]}" --gtest_filter="\${filters[\$1]}" --gtest_brief=1 ) >"/tmp/\$name.log" 2>&1
  echo \$? >"/tmp/\$name.rc"
}
# Two lanes, one for each of the machine's processors, in prefixes of their
# own (the tests keep the plug-in's frame setting in the registry); each
# takes the next program not yet taken.
lane() {
  export WINEPREFIX=\$1
  # One server for all of the lane's programs: each start is slow when
  # emulated. It outlives the job, so it must not hold the job's output open.
  wineserver -p >/dev/null 2>&1
  for i in "\${!tests[@]}"; do
    mkdir "/tmp/\${tests[\$i]}.taken" 2>/dev/null && run_test "\$i"
  done
}
lane "\$WINEPREFIX" &
lane "\$WINEPREFIX-2" &
wait
failed=0
for name in "\${tests[@]}"; do
  s=\$(cat "/tmp/\$name.rc" 2>/dev/null)
  if [ "\$s" = 0 ]; then echo "PASS spi32 \$name"; else echo "FAIL spi32 \$name (\${s:-no status})"; tail -40 "/tmp/\$name.log"; failed=1; fi
done
echo "tests done at \$((\$(date +%s) - start)) s"
mkdir -p /tmp/out
cp $films/list.txt /tmp/out/list.txt
# One process for every picture, as a viewer showing a folder.
timeout 600 wine build/win32/tools/hoststand.exe --list /tmp/out/list.txt build/win32/src/ifvesk.spi |
  tr -d '\r' | grep -E '^[0-9]+ /tmp/out/' >/tmp/out/results.txt
echo "pictures done at \$((\$(date +%s) - start)) s"
cp -r /tmp/out /share/out
exit \$failed
EOF

echo "== booting the emulated machine"
bash scripts/vm32-boot.sh "$share" $vm/console.log || exit 1
grep -E '^(PASS|FAIL|tests done|pictures done)' "$share/job.log" || true
if [ "$(cat "$share/job.rc")" != 0 ]; then
  echo "vm32: the guest's tests failed"; status=1
  tail -80 "$share/job.log"
fi

for native in "$films"/*.native.bmp; do
  base=${native%.native.bmp}
  name=$(basename "$base")
  n=$(cat "$base.native.rc")
  s=$(awk -v f="/tmp/out/$name.spi.bmp" '$2 == f { print $1 }' "$share/out/results.txt" 2>/dev/null)
  s=${s:-missing}
  [ "$n" -eq 0 ] || n=1
  if [ "$n" != "$s" ]; then echo "$name: native $n, spi $s"; status=1; continue; fi
  if [ "$n" -ne 0 ]; then echo "$name: no picture ($n)"; status=1; continue; fi
  cmp -s "$native" "$share/out/$name.spi.bmp" && continue
  film=${name%.*} frame=${name##*.}
  if [ -f "$films/$film.notext.film" ]; then
    # Glyphs: measured, within the share render-compare.sh allows.
    echo -n "$name: "
    build/native/tools/bmpcompare "$native" "$share/out/$name.spi.bmp" "$films/$film.notext.$frame.native.bmp" \
      "$share/out/$film.notext.$frame.spi.bmp" "${GLYPH_SHARE:-0.5}" 255 || status=1
  else
    echo "$name: pictures differ"; status=1
  fi
done
[ $status -eq 0 ] && echo "spi32: $(ls "$films"/*.native.bmp | wc -l) pictures match the native ones (glyph pixels as measured above)"
exit $status
