#!/usr/bin/env bash
# The container's first process: run by systemd_test.sh as pid 1 of new
# pid, mount, UTS, IPC, network and cgroup namespaces (unshare), it lays out
# the root's kernel file systems and then becomes systemd. Nothing here is
# seen outside those namespaces.
#
# boot_container.sh ROOT LOG
set -euo pipefail

root=$1
log=$2

# systemd sets up mount namespaces for its units (ProtectSystem= and the
# like), which needs the root to be a mount point of its own.
mount --rbind "$root" "$root"
# The kernel's views, as seen from these namespaces: the network's devices
# (sysfs), this cgroup namespace's tree, which is systemd's to manage.
mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
mount -t cgroup2 -o nosuid,nodev,noexec cgroup2 "$root/sys/fs/cgroup"

# A /dev of its own with the usual nodes, not the machine's devices.
mount -t tmpfs -o mode=0755,nosuid,size=16m tmpfs "$root/dev"
while read -r name type major minor mode; do
  mknod -m "$mode" "$root/dev/$name" "$type" "$major" "$minor"
done <<'NODES'
null c 1 3 0666
zero c 1 5 0666
full c 1 7 0666
random c 1 8 0666
urandom c 1 9 0666
tty c 5 0 0666
NODES
mkdir "$root/dev/pts" "$root/dev/shm" "$root/dev/mqueue"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"
ln -s /proc/self/fd/1 "$root/dev/stdout"
ln -s /proc/self/fd/2 "$root/dev/stderr"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
# systemd's console is its log file.
touch "$root/dev/console"
mount --bind "$log" "$root/dev/console"

mount -t tmpfs -o mode=0755,nosuid,nodev,size=64m tmpfs "$root/run"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/tmp"

# A network of its own: loopback, and a veth pair whose ends both stay in
# this namespace, so that nmbd finds a broadcast interface (the address
# is this namespace's own; nothing is reached through it).
hostname zevo-systemd-test
ip link set lo up
ip link add zevo0 type veth peer name zevo1
ip addr add 10.254.29.1/24 dev zevo0
ip link set zevo0 up
ip link set zevo1 up

exec /usr/bin/env -i container=unshare /usr/sbin/chroot "$root" /lib/systemd/systemd --system </dev/null >>"$log" 2>&1
