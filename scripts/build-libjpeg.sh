#!/usr/bin/env bash
# Builds libjpeg-turbo as a static library for one Windows target (i686 or
# x86_64) from Debian's own source package, at exactly the version of the
# native libjpeg62-turbo-dev, so that every build decodes JPEG data to the
# same bytes. The result stays under build/deps; later runs return at once.
#   scripts/build-libjpeg.sh i686|x86_64   -> prints the install prefix
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=$1
jobs=${JOBS:-$(nproc)}
deps="$root/build/deps"
version=$(dpkg-query -W -f='${Version}' libjpeg62-turbo-dev)
prefix="$deps/libjpeg-$target"
if [ -f "$prefix/lib/libjpeg.a" ] && [ "$(cat "$prefix/version" 2>/dev/null)" = "$version" ]; then
  echo "$prefix"
  exit 0
fi

src="$deps/libjpeg-turbo-src-${version//:/_}"
# Both Windows builds are configured at once: one fetches, the other waits.
mkdir -p "$deps"
exec 9>"$deps/source.lock"
flock 9
if [ ! -f "$src/ready" ]; then
  rm -rf "$src"
  mkdir -p "$src"
  ( cd "$src" && apt-get source -qq "libjpeg-turbo=$version" ) >"$deps/libjpeg-source.log" 2>&1 ||
    { cat "$deps/libjpeg-source.log" >&2; exit 1; }
  touch "$src/ready"
fi
exec 9>&-
tree=$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)

work="$deps/libjpeg-build-$target"
rm -rf "$work" "$prefix"
# Only the static library is wanted: its tools and tests are not built.
cmake -S "$tree" -B "$work" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$target.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_ASM_NASM_COMPILER=nasm \
  -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
  -DWITH_SIMD=ON -DREQUIRE_SIMD=ON ${VESK_JOB_SLOTS:+"-DCMAKE_C_COMPILER_LAUNCHER=perl;$root/scripts/jobslot.pl"} \
  >"$deps/libjpeg-$target.log" 2>&1 ||
  { cat "$deps/libjpeg-$target.log" >&2; exit 1; }
# Its Windows build waits for it: its jobs go first in a shared pool.
VESK_JOB_URGENT=1 cmake --build "$work" -j "$jobs" --target jpeg-static >>"$deps/libjpeg-$target.log" 2>&1 ||
  { tail -40 "$deps/libjpeg-$target.log" >&2; exit 1; }
mkdir -p "$prefix/lib" "$prefix/include"
cp "$work/libjpeg.a" "$prefix/lib/"
cp "$work/jconfig.h" "$tree/jpeglib.h" "$tree/jmorecfg.h" "$tree/jerror.h" "$prefix/include/"
echo "$version" >"$prefix/version"
echo "$prefix"
