#!/usr/bin/env bash
# Renders every sample film through the host stand-in natively (over the .so)
# and under wine64 (over the .sph), and the picture converter both ways, and
# checks the pictures are byte-identical.
# Films go side by side, one a slot of the job pool (scripts/jobslot.pl),
# each with its own settings file natively and its slot's own wine64 prefix
# (scripts/wine-lanes.sh): the frame setting is the process's own either way.
#   render-compare.sh                 every film and picture
#   render-compare.sh --film F.film   one film (what each slot runs)
#   render-compare.sh --png F.png     one picture through the converter
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
writer=build/native/tools/filmwriter
out=build/render-compare
export VESK_HEADLESS=1

# A wine64 render that fails where the native one drew shows its output.
wine_render() {  # frame film out native-status
  bash scripts/wine-lanes.sh run build/win64/tools/hoststand.exe --frame "$1" build/win64/src/ifvesk.sph "$2" "$3" >"$3.log" 2>&1
  local w=$?
  if [ $w -ne 0 ] && [ "$4" -eq 0 ]; then
    echo "wine64 render of $2 frame $1 failed ($w); its output:"; tail -20 "$3.log"
  fi
  return $w
}

compare_film() {  # desc
  local desc=$1 status=0 name frames frame n w
  name=$(basename "$desc" .film)
  export VESK_CONFIG_FILE="$root/$out/$name.settings.ini"
  "$writer" "$desc" "$out/$name.vpx" >/dev/null || { echo "cannot write $name"; return 1; }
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
  # Films with text: glyphs come from FreeType natively and from Wine's GDI
  # under wine64. Each such film is rendered again with its texts emptied;
  # the pixels where either build's two pictures differ are the glyph
  # pixels. All other pixels must match byte for byte; the glyph pixels that
  # differ are measured and must stay within GLYPH_SHARE percent (default
  # 0.5).
  grep -q '^label' "$desc" || return $status
  sed -E '/^label/s/ text=[^ ]*//' "$desc" >"$out/$name.notext.film"
  "$writer" "$out/$name.notext.film" "$out/$name.notext.vpx" >/dev/null || { echo "cannot write $name without text"; return 1; }
  for frame in 0 1 2; do
    build/native/tools/hoststand --frame $frame build/native/src/ifvesk.so "$out/$name.notext.vpx" "$out/$name.$frame.notext.native.bmp" >/dev/null
    bash scripts/wine-lanes.sh run build/win64/tools/hoststand.exe --frame $frame build/win64/src/ifvesk.sph "$out/$name.notext.vpx" "$out/$name.$frame.notext.wine.bmp" >/dev/null 2>&1
    echo -n "$name frame $frame: "
    build/native/tools/bmpcompare "$out/$name.$frame.native.bmp" "$out/$name.$frame.wine.bmp" \
      "$out/$name.$frame.notext.native.bmp" "$out/$name.$frame.notext.wine.bmp" "${GLYPH_SHARE:-0.5}" 255 || status=1
  done
  return $status
}

# The picture converter, native and under wine64, over a PNG seed file.
compare_png() {  # png
  local name n w
  name=$(basename "$1" .png)
  build/native/tools/pictconv "$1" "$out/$name.native.bmp" 2>/dev/null
  n=$?
  bash scripts/wine-lanes.sh run build/win64/tools/pictconv.exe "$1" "$out/$name.wine.bmp" >/dev/null 2>&1
  w=$?
  if [ $n -ne $w ]; then echo "pictconv $name: native $n, wine64 $w"; return 1; fi
  if [ $n -eq 0 ] && ! cmp -s "$out/$name.native.bmp" "$out/$name.wine.bmp"; then
    echo "pictconv $name: pictures differ"; return 1
  fi
  return 0
}

case ${1:-} in
  --film) compare_film "$2"; exit ;;
  --png) compare_png "$2"; exit ;;
esac

[ -x "$writer" ] || { echo "no film writer yet; nothing to compare"; exit 0; }
rm -rf "$out"; mkdir -p "$out/results"
cp -r tests/data/films/media/. "$out/" 2>/dev/null || true
# Alone (not from test-all.sh), it makes its own pool and lanes.
if [ -z "${VESK_JOB_SLOTS:-}" ]; then
  export VESK_JOB_SLOTS="$root/build/slots"
  perl scripts/jobslot.pl --make "$VESK_JOB_SLOTS" "${JOBS:-$(nproc)}" || exit 1
  bash scripts/wine-lanes.sh start || exit 1
  trap 'bash scripts/wine-lanes.sh stop' EXIT
fi

items=()
for desc in tests/data/films/*.film; do [ -f "$desc" ] && items+=(--film "$desc"); done
for png in tests/data/fuzz/png_fuzz/*.png; do [ -f "$png" ] && items+=(--png "$png"); done
for ((i = 0; i < ${#items[@]}; i += 2)); do
  result="$out/results/$(printf '%04d' $((i / 2)))"
  perl scripts/jobslot.pl bash scripts/render-compare.sh "${items[i]}" "${items[i + 1]}" >"$result" 2>&1 &
  echo "$!" >"$result.pid"
done
status=0
for pidfile in "$out"/results/*.pid; do
  [ -f "$pidfile" ] || continue
  wait "$(cat "$pidfile")" || status=1
  cat "${pidfile%.pid}"
done
exit $status
