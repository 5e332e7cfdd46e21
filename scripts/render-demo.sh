#!/usr/bin/env bash
# Sets up, builds the native plug-in and tools, writes the demo film and
# renders its frame to build/demo.bmp through the host stand-in.
#   render-demo.sh [--frame N] [FILM.film]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
frame=1
if [ "${1:-}" = "--frame" ]; then frame=$2; shift 2; fi
desc=${1:-tests/data/films/demo.film}
bash scripts/setup.sh
# Only what the demo runs: the plug-in, the host stand-in and the film writer.
bash scripts/build.sh native:ifvesk,hoststand,filmwriter
mkdir -p build/demo
cp -r tests/data/films/media/. build/demo/ 2>/dev/null || true
build/native/tools/filmwriter "$desc" build/demo/demo.vpx
export VESK_CONFIG_FILE="$root/build/demo/settings.ini"
build/native/tools/hoststand --frame "$frame" build/native/src/ifvesk.so build/demo/demo.vpx build/demo.bmp
echo "wrote build/demo.bmp"
