#!/usr/bin/env bash
# Builds the emulated machine that runs the 32-bit .spi: a Debian 12 amd64
# system (its kernel runs 32-bit code, which this machine's does not) with
# Debian's 32-bit Wine, a small initramfs of our own and an ext4 disk image
# that holds two ready 32-bit Wine prefixes, /root/wine32 and /root/wine32-2
# (environment in /etc/wine32.env).
#   build/vm32/vmlinuz, build/vm32/initrd.img, build/vm32/disk.img
# Needs root, debootstrap, busybox-static and e2fsprogs; kept until this
# script changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/vm32"
stamp="$out/image.stamp"
want=$(sha256sum "$0" "$root"/scripts/{vm32-init,vm32-boot,wine-fonts}.sh | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ] &&
   [ -f "$out/disk.img" ] && [ -f "$out/initrd.img" ] && [ -f "$out/vmlinuz" ]; then
  exit 0
fi
mirror=${VESK_DEBIAN_MIRROR:-http://deb.debian.org/debian}
rootfs="$out/rootfs"

cleanup() {
  for m in dev/pts dev proc sys; do
    mountpoint -q "$rootfs/$m" 2>/dev/null && umount -l "$rootfs/$m" || true
  done
}
trap cleanup EXIT

# A run cut short may have left the host's /dev bound inside: never delete
# through a mount.
cleanup
if grep -q " $rootfs/" /proc/mounts; then echo "vm32: $rootfs still has mounts"; exit 1; fi
rm -rf --one-file-system "$out"
mkdir -p "$out"
echo "vm32: debootstrap"
# A registry that stumbles once is tried again.
for try in 1 2; do
  debootstrap --variant=minbase --arch=amd64 bookworm "$rootfs" "$mirror" >"$out/debootstrap.log" 2>&1 && break
  [ $try -eq 2 ] && { tail -30 "$out/debootstrap.log"; exit 1; }
  rm -rf --one-file-system "$rootfs"
done

mount -t proc proc "$rootfs/proc"
mount -t sysfs sys "$rootfs/sys"
mount --bind /dev "$rootfs/dev"
mount --bind /dev/pts "$rootfs/dev/pts"
cp /etc/resolv.conf "$rootfs/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$rootfs/usr/sbin/policy-rc.d"
chmod +x "$rootfs/usr/sbin/policy-rc.d"

echo "vm32: packages"
in_root() { chroot "$rootfs" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }
# Our own initramfs replaces Debian's, whose generation alone takes minutes.
in_root dpkg-divert --local --rename --add /usr/sbin/update-initramfs >/dev/null
ln -sf /bin/true "$rootfs/usr/sbin/update-initramfs"
in_root dpkg --add-architecture i386
for try in 1 2; do
  {
    in_root apt-get update -qq &&
    in_root apt-get install -y -qq --no-install-recommends \
      linux-image-amd64 kmod wine wine32:i386 fonts-ipafont-gothic
  } >"$out/packages.log" 2>&1 && break
  [ $try -eq 2 ] && { tail -40 "$out/packages.log"; exit 1; }
done
in_root apt-get clean

kernel=$(ls "$rootfs/boot" | sed -n 's/^vmlinuz-//p' | sort -V | tail -1)
[ -n "$kernel" ] || { echo "vm32: no kernel installed"; exit 1; }
cp "$rootfs/boot/vmlinuz-$kernel" "$out/vmlinuz"

echo "vm32: initramfs"
ird="$out/initramfs"
mkdir -p "$ird"/{bin,dev,proc,sys,newroot,modules}
cp /bin/busybox "$ird/bin/busybox"
# The modules the root disk and the share need, in load order.
: >"$ird/modules/order"
for m in virtio_pci virtio_blk ext4 9pnet_virtio 9p; do
  in_root modprobe -S "$kernel" --show-depends "$m"
done | awk '$1 == "insmod" { print $2 }' | while read -r mod; do
    name=$(basename "$mod"); name=${name%.xz}; name=${name%.zst}
    [ -f "$ird/modules/$name" ] && continue
    case $mod in
      *.xz) xz -dc "$rootfs$mod" >"$ird/modules/$name" ;;
      *.zst) zstd -qdc "$rootfs$mod" >"$ird/modules/$name" ;;
      *) cp "$rootfs$mod" "$ird/modules/$name" ;;
    esac
    echo "$name" >>"$ird/modules/order"
  done
cat >"$ird/init" <<'EOF'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
while read -r m; do insmod "/modules/$m" 2>/dev/null; done </modules/order
i=0
while [ ! -b /dev/vda ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
mount -t ext4 /dev/vda /newroot || { echo "vm32: no root disk"; echo o >/proc/sysrq-trigger; }
umount /proc /sys
mount --move /dev /newroot/dev
exec switch_root /newroot /sbin/vesk-init
EOF
chmod +x "$ird/init"
(cd "$ird" && find . | cpio -o -H newc --quiet | gzip -1) >"$out/initrd.img"
rm -rf "$ird"

cp "$root/scripts/vm32-init.sh" "$rootfs/sbin/vesk-init"
chmod +x "$rootfs/sbin/vesk-init"
# No Mono or Gecko: nothing here needs them, and looking for them is most of
# a new prefix's time.
cat >"$rootfs/etc/wine32.env" <<'EOF'
export WINEARCH=win32 WINEPREFIX=/root/wine32 WINEDEBUG=-all VESK_HEADLESS=1 WINE=wine
export WINEDLLOVERRIDES="mscoree,mshtml="
EOF
rm -f "$rootfs/usr/sbin/policy-rc.d"
cleanup
trap - EXIT

echo "vm32: disk image"
size=$(( $(du -sm "$rootfs" | cut -f1) + 1536 ))
mkfs.ext4 -q -F -L vesk -d "$rootfs" "$out/disk.img" "${size}M"
rm -rf --one-file-system "$rootfs"

# The prefixes are made once here, with the machine's own Wine: emulated,
# that takes longer than most test programs. Two, for the run's two programs
# at a time: the tests keep the plug-in's frame setting in the registry.
echo "vm32: wine prefixes"
share="$out/prefix-share"
mkdir -p "$share"
cp "$root/scripts/wine-fonts.sh" "$share/"
cat >"$share/job.sh" <<'EOF'
set -u
. /etc/wine32.env
start=$(date +%s)
mkdir -p "$WINEPREFIX"
# One server for every set-up program: Debian's wineserver ends as its last
# program does, and a program started meanwhile may give up on it.
wineserver -p >/dev/null 2>&1
wine wineboot -i >/tmp/wineboot.log 2>&1 || { cat /tmp/wineboot.log; echo "wineboot failed"; exit 1; }
bash /share/wine-fonts.sh >/tmp/fonts.log 2>&1 || { cat /tmp/fonts.log; echo "the fonts could not be set"; exit 1; }
# The registry is on disk only once the server has gone.
wineserver -k
wineserver -w
grep -q IPAGothic "$WINEPREFIX/user.reg" || { echo "the registry was not written"; exit 1; }
cp -a "$WINEPREFIX" "$WINEPREFIX-2" || exit 1
sync
echo "prefixes ready in $(($(date +%s) - start)) s"
EOF
if ! bash "$root/scripts/vm32-boot.sh" --keep "$share" "$out/prefix-console.log" ||
   [ "$(cat "$share/job.rc")" != 0 ]; then
  [ -f "$share/job.rc" ] && tail -40 "$share/job.log"
  echo "vm32: the wine prefixes could not be made"
  exit 1
fi
grep '^prefixes ready' "$share/job.log"
rm -rf "$share"
echo "$want" >"$stamp"
echo "vm32: image ready ($(du -sh "$out/disk.img" | cut -f1) used)"
