#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian 12 machine.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config clang libclang-rt-14-dev lld clang-tools-14
  libgtest-dev googletest libbenchmark-dev
  zlib1g-dev libpng-dev libspng-dev libpixman-1-dev libjpeg62-turbo-dev libexpat1-dev
  libfreetype-dev libfontconfig-dev fonts-ipafont-gothic
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64 libz-mingw-w64-dev nasm dpkg-dev
  wine64
  tinyproxy-bin dante-server libcurl4-openssl-dev
  qemu-system-x86 debootstrap busybox-static e2fsprogs cpio xz-utils
  # tests and benchmarks only: pictures written by ImageMagick, the
  # libimagequant comparison, a real photograph (mate-backgrounds: the
  # colour-reduction test reads it, and skips without it)
  imagemagick libimagequant-dev mate-backgrounds
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# The Windows builds make libjpeg from Debian's own source package (the
# version the native build links), so its source entries must be known.
if [ -z "$(apt-cache showsrc libjpeg-turbo 2>/dev/null)" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  # Security updates too: the native package may come from there.
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm bookworm-updates" \
    "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" "" \
    "Types: deb-src" "URIs: http://deb.debian.org/debian-security" "Suites: bookworm-security" \
    "Components: main" "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" |
    $SUDO tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  $SUDO apt-get update -qq
fi
