#!/usr/bin/env bash
# Boots the emulated machine of vm32-image.sh once: it runs SHARE/job.sh and
# leaves its output in SHARE/job.log and its status in SHARE/job.rc (see
# vm32-init.sh), then powers off.
#   vm32-boot.sh [--keep] SHARE CONSOLE_LOG
# Without --keep, whatever the machine writes to its disk is thrown away.
# Fails, with the machine's console shown, when the job did not finish: a
# hang ends after $VM32_TIMEOUT seconds.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
vm=$root/build/vm32
snapshot=,snapshot=on
[ "${1:-}" = --keep ] && { snapshot=; shift; }
share=$1 console=$2
rm -f "$share/job.rc"
# Beside builds and tests (test-all.sh), the machine counts as two jobs of
# the pool, one for each of its processors: with one, the builds beside it
# left its guest so little time that it neared its time limit. A pool of
# one slot lends it that slot.
slots=(perl "$root/scripts/jobslot.pl" --urgent)
[ "${JOBS:-1}" -ge 2 ] && slots+=("${slots[@]}")
"${slots[@]}" timeout --kill-after=10 "${VM32_TIMEOUT:-600}" qemu-system-x86_64 \
  -accel tcg,thread=multi -cpu max,-smap -smp 2 -m 4096 -nographic -no-reboot -nic none \
  -kernel "$vm/vmlinuz" -initrd "$vm/initrd.img" \
  -append "console=ttyS0 quiet panic=-1" \
  -drive file="$vm/disk.img",if=virtio,format=raw$snapshot \
  -virtfs local,path="$share",mount_tag=share,security_model=none,id=share \
  >"$console" 2>&1
qemu=$?
if [ ! -f "$share/job.rc" ]; then
  if [ $qemu -eq 124 ] || [ $qemu -eq 137 ]; then echo "vm32: the machine hung (timeout)"; else echo "vm32: the job did not finish (qemu $qemu)"; fi
  tail -60 "$console"
  exit 1
fi
