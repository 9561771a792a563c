#!/usr/bin/env bash
# Installs the package with apt-get into a throw-away root and checks that
# the server is ready at first start (inside_root.sh has the checks). The
# throw-away root is the machine's root under an overlay whose upper layer
# is a tmpfs, in private mount, pid and network namespaces: nothing it
# installs, writes or starts reaches the machine, no systemd runs in it (so
# no package script starts a daemon), and the server's fixed ports are the
# namespace's own. Needs root.
#
# install_test.sh PACKAGE.deb
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != "--inside" ]; then
  deb=$(readlink -f "$1")
  [ -f "$deb" ] || { echo "install_test: no package $1" >&2; exit 2; }
  [ "$(id -u)" -eq 0 ] || { echo "install_test: needs root" >&2; exit 2; }
  work=$(mktemp -d /tmp/zevo-package-test.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  # The namespace's first process (pid 1) takes every process of the test
  # with it when it ends.
  unshare --mount --pid --net --fork --propagation private "$0" --inside "$deb" "$work"
  exit $?
fi

deb=$2
work=$3
mount -t tmpfs -o mode=0700 zevo-package-test "$work"
mkdir "$work/upper" "$work/work" "$work/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$work/upper,workdir=$work/work" "$work/root"
root=$work/root
mount --rbind /dev "$root/dev"
mount -t proc proc "$root/proc"
mount --rbind -o ro /sys "$root/sys"
# Fresh /run and /tmp: no /run/systemd/system, so debhelper's scripts
# enable the unit but start nothing.
mount -t tmpfs tmpfs "$root/run"
mount -t tmpfs tmpfs "$root/tmp"
ip link set lo up

cp "$deb" "$root/tmp/"
cp "$here/inside_root.sh" "$root/tmp/"
# Debian's guard against package scripts starting services, in the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
chroot "$root" /bin/bash /tmp/inside_root.sh "/tmp/$(basename "$deb")"
