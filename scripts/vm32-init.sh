#!/bin/bash
# First process of the emulated machine: runs the job the host left on the
# share, keeps its output there, and powers off at once (no reboot, no wait).
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
mount -t proc proc /proc
mount -t sysfs sys /sys
mkdir -p /dev/pts /dev/shm /run /tmp /share
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
echo 1 >/proc/sys/kernel/sysrq
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 share /share; then
  if [ -f /share/job.sh ]; then
    bash /share/job.sh 2>&1 | tee /share/job.log
    echo "${PIPESTATUS[0]}" >/share/job.rc
  fi
  sync
  umount /share
else
  echo "vm32: no share"
fi
sync
echo o >/proc/sysrq-trigger
sleep 10
