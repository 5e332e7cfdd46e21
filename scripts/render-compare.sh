#!/usr/bin/env bash
# Renders every sample film through the host stand-in natively (over the .so)
# and under wine64 (over the .sph), and the picture converter both ways, and
# checks the pictures are byte-identical.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
writer=build/native/tools/filmwriter
[ -x "$writer" ] || { echo "no film writer yet; nothing to compare"; exit 0; }
out=build/render-compare
rm -rf "$out"; mkdir -p "$out"
status=0
# A wine64 render that fails where the native one drew is shown and tried
# once more: a loaded machine has made a wine process fail once in a while
# (seen twice, never natively); a second failure counts, and so does any
# difference in the pictures.
wine_render() {  # frame film out native-status
  VESK_HEADLESS=1 /usr/lib/wine/wine64 build/win64/tools/hoststand.exe --frame "$1" build/win64/src/ifvesk.sph "$2" "$3" >"$3.log" 2>&1
  local w=$?
  if [ $w -ne 0 ] && [ "$4" -eq 0 ]; then
    echo "wine64 render of $2 frame $1 failed ($w); its output:"; tail -20 "$3.log"
    VESK_HEADLESS=1 /usr/lib/wine/wine64 build/win64/tools/hoststand.exe --frame "$1" build/win64/src/ifvesk.sph "$2" "$3" >"$3.log" 2>&1
    w=$?
    echo "second try: $w"
  fi
  return $w
}
for desc in tests/data/films/*.film; do
  [ -f "$desc" ] || continue
  name=$(basename "$desc" .film)
  "$writer" "$desc" "$out/$name.vpx" >/dev/null || { echo "cannot write $name"; status=1; continue; }
  cp -r tests/data/films/media/. "$out/" 2>/dev/null || true
  # A film may name the frame choices worth comparing ("# compare-frames: 1").
  frames=$(sed -n 's/^# compare-frames: *//p' "$desc" | head -1)
  for frame in ${frames:-0 1 2}; do
    build/native/tools/hoststand --frame $frame build/native/src/ifvesk.so "$out/$name.vpx" "$out/$name.$frame.native.bmp" >/dev/null
    n=$?
    # A Windows host names the film with backslashes: its folder, where the
    # film's media lie, is found only then.
    wine_render $frame "$(echo "$out/$name.vpx" | tr / '\\')" "$out/$name.$frame.wine.bmp" "$n"
    w=$?
    if [ $n -ne $w ]; then echo "$name frame $frame: native $n, wine64 $w"; status=1; continue; fi
    # Every sample film renders; failing alike in both builds is no match.
    if [ $n -ne 0 ]; then echo "$name frame $frame: no picture ($n)"; status=1; continue; fi
    if ! cmp -s "$out/$name.$frame.native.bmp" "$out/$name.$frame.wine.bmp"; then
      # A film with text is held to the glyph comparison below instead.
      if grep -q '^label' "$desc"; then
        echo "$name frame $frame: pictures differ; measured below"
      else
        echo "$name frame $frame: pictures differ"; status=1
      fi
    fi
  done
done
# Films with text: glyphs come from FreeType natively and from Wine's GDI
# under wine64. Each such film is rendered again with its texts emptied; the
# pixels where either build's two pictures differ are the glyph pixels. All
# other pixels must match byte for byte; the glyph pixels that differ are measured and must stay within
# GLYPH_SHARE percent (default 0.5).
for desc in tests/data/films/*.film; do
  grep -q '^label' "$desc" || continue
  name=$(basename "$desc" .film)
  sed -E '/^label/s/ text=[^ ]*//' "$desc" >"$out/$name.notext.film"
  "$writer" "$out/$name.notext.film" "$out/$name.notext.vpx" >/dev/null || { echo "cannot write $name without text"; status=1; continue; }
  for frame in 0 1 2; do
    build/native/tools/hoststand --frame $frame build/native/src/ifvesk.so "$out/$name.notext.vpx" "$out/$name.$frame.notext.native.bmp" >/dev/null
    VESK_HEADLESS=1 /usr/lib/wine/wine64 build/win64/tools/hoststand.exe --frame $frame build/win64/src/ifvesk.sph "$out/$name.notext.vpx" "$out/$name.$frame.notext.wine.bmp" >/dev/null 2>&1
    echo -n "$name frame $frame: "
    build/native/tools/bmpcompare "$out/$name.$frame.native.bmp" "$out/$name.$frame.wine.bmp" \
      "$out/$name.$frame.notext.native.bmp" "$out/$name.$frame.notext.wine.bmp" "${GLYPH_SHARE:-0.5}" 255 || status=1
  done
done
# The picture converter, native and under wine64, over the PNG seed files.
for png in tests/data/fuzz/png_fuzz/*.png; do
  name=$(basename "$png" .png)
  build/native/tools/pictconv "$png" "$out/$name.native.bmp" 2>/dev/null
  n=$?
  /usr/lib/wine/wine64 build/win64/tools/pictconv.exe "$png" "$out/$name.wine.bmp" >/dev/null 2>&1
  w=$?
  if [ $n -ne $w ]; then echo "pictconv $name: native $n, wine64 $w"; status=1; continue; fi
  if [ $n -eq 0 ] && ! cmp -s "$out/$name.native.bmp" "$out/$name.wine.bmp"; then
    echo "pictconv $name: pictures differ"; status=1
  fi
done
exit $status
