#!/usr/bin/env bash
# The package under a real systemd: a Debian 12 root made with mmdebstrap
# (Debian's samba, winbind, systemd, dbus and the package's dependencies),
# booted with systemd as pid 1 in pid, mount, UTS, IPC, network and cgroup
# namespaces of this test's own, in a cgroup sub-tree of its own. The
# package is installed into it with apt-get while systemd runs, so its
# scripts start the server as on a real machine; in_container.sh has the
# checks, run through nsenter, with a reboot of the container between two
# of them. Needs root.
#
# The root as mmdebstrap made it is kept in CACHE/KEY (KEY from the list of
# packages and this harness's version), so that a second run boots in
# seconds; each run boots it under an overlay whose upper layer is a tmpfs,
# so the kept root never changes and nothing of a run outlives it. Nothing
# touches the machine's own /etc, /var, /run or /usr.
#
# Skipped, with the reason, only where this machine cannot make the
# container: not root, no cgroup2 file system, namespaces refused.
#
# systemd_test.sh PACKAGE.deb [CACHE]   (CACHE: default build/systemd-root)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
# Bump when the root's preparation below changes: a new cache key.
readonly harness_version=1
readonly suite=bookworm
# What the checks use beside the package's own dependencies.
readonly base_packages=(systemd systemd-sysv dbus samba winbind samba-common-bin
  samba-vfs-modules smbclient curl iproute2 procps logrotate openssl)
# Every wait of the test is bounded by these (seconds).
readonly boot_limit=120 stop_limit=60

say() { echo "systemd_test: $*"; }
skip() { say "SKIPPED: $*"; exit 0; }
die() { say "FAIL: $*" >&2; exit 1; }

if [ "${1:-}" != "--inside" ]; then
  [ $# -ge 1 ] || { echo "usage: systemd_test.sh PACKAGE.deb [CACHE]" >&2; exit 2; }
  deb=$(readlink -f "$1")
  [ -f "$deb" ] || { echo "systemd_test: no package $1" >&2; exit 2; }
  cache=$(readlink -f "${2:-build/systemd-root}")

  [ "$(id -u)" -eq 0 ] || skip "needs root to make the container's namespaces and cgroup"
  command -v mmdebstrap >/dev/null || die "no mmdebstrap (scripts/install-deps installs it)"
  # systemd needs a cgroup2 hierarchy of its own: the unified one of a
  # hybrid layout (/sys/fs/cgroup/unified) or the only one of a pure v2.
  cgroups=$(findmnt -n -t cgroup2 -o TARGET || true)
  cgroup2=${cgroups%%$'\n'*}
  [ -n "$cgroup2" ] || skip "no cgroup2 file system mounted (a pure cgroup v1 machine): systemd cannot run in a container here"
  unshare --pid --fork --mount --uts --ipc --net --cgroup --propagation private true 2>/dev/null ||
    skip "this machine refuses new pid, mount, UTS, IPC, network or cgroup namespaces"
  cgroup=$cgroup2/zevo-systemd-test.$$
  mkdir "$cgroup" 2>/dev/null || skip "cannot make a cgroup under $cgroup2 (read-only or delegated elsewhere)"

  work=$(mktemp -d /tmp/zevo-systemd-test.XXXXXX)
  inner=""
  cleanup() {
    # Whatever is left in the test's cgroup goes (the container's pid 1
    # with it, and so every process of its pid namespace), then the part of
    # the test that holds the overlay, then the cgroups themselves, deepest
    # first.
    if [ -e "$cgroup/cgroup.kill" ]; then
      echo 1 >"$cgroup/cgroup.kill" 2>/dev/null || true
    else
      find "$cgroup" -name cgroup.procs -exec cat {} + 2>/dev/null | xargs -r kill -KILL 2>/dev/null || true
    fi
    if [ -n "$inner" ]; then
      kill -TERM "$inner" 2>/dev/null || true
      wait "$inner" 2>/dev/null || true
    fi
    for _ in $(seq 50); do
      find "$cgroup" -depth -type d -exec rmdir {} + 2>/dev/null || true
      [ -e "$cgroup" ] || break
      sleep 0.1
    done
    [ ! -e "$cgroup" ] || say "could not remove $cgroup" >&2
    rm -rf "$work"
  }
  trap cleanup EXIT
  # A signal ends the test through its clean-up too.
  trap 'exit 130' INT
  trap 'exit 143' TERM

  # The root's packages: the checks' own and the package's dependencies
  # (names only: the mirror's versions are the ones that satisfy them).
  depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/:any//; s/[[:space:]]//g' | grep -v '^$')
  packages=$(printf '%s\n' "${base_packages[@]}" $depends | sort -u | paste -sd, -)
  key=$(printf '%s\n' "$harness_version" "$suite" "$packages" | sha256sum | cut -c1-16)
  root=$cache/$key/root
  if [ ! -e "$cache/$key/complete" ]; then
    say "making the root ($suite: $packages) in $cache/$key"
    mkdir -p "$cache"
    # Only the current root is kept: each is some 400 MB.
    find "$cache" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
    mkdir -p "$cache/$key"
    started=$(date +%s)
    mmdebstrap --variant=apt --include="$packages" "$suite" "$root" \
      >"$cache/$key/mmdebstrap.log" 2>&1 || { tail -30 "$cache/$key/mmdebstrap.log" >&2; die "mmdebstrap failed"; }
    # No login prompts and no first-boot questions: nobody is at the
    # container's console.
    for unit in console-getty.service container-getty@.service getty@.service \
      serial-getty@.service getty.target systemd-firstboot.service; do
      ln -sf /dev/null "$root/etc/systemd/system/$unit"
    done
    echo zevo-systemd-test >"$root/etc/hostname"
    touch "$cache/$key/complete"
    say "root made in $(($(date +%s) - started)) s"
  else
    say "the root kept in $cache/$key"
  fi

  unshare --mount --propagation private "$0" --inside "$deb" "$root" "$cgroup" "$work" &
  inner=$!
  status=0
  wait "$inner" || status=$?
  inner=""
  exit "$status"
fi

# In a mount namespace of the test's own: the root's overlay, the boots.
deb=$2
lower=$3
cgroup=$4
work=$5
mount -t tmpfs -o mode=0700 zevo-systemd-test "$work"
mkdir "$work/upper" "$work/overlay" "$work/root" "$work/logs"
mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/overlay" "$work/root"
root=$work/root
mkdir -p "$root/root/zevo-test"
cp "$deb" "$root/root/zevo-test/zevo-admin.deb"
cp "$here/in_container.sh" "$root/root/zevo-test/"

boot=0
unshare_pid=""
pid1=""
# Runs a command in the container: its namespaces, its root, a clean
# environment.
in_container() {
  nsenter -t "$pid1" -m -u -i -n -p -C -r -w -- /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 HOME=/root "$@"
}
# Halts the container: systemd stops every unit and exits (pid 1 of a pid
# namespace ends it); killed when that takes longer than the bound.
halt() {
  [ -n "$unshare_pid" ] || return 0
  if kill -0 "$pid1" 2>/dev/null; then
    in_container systemctl poweroff --no-block >/dev/null 2>&1 || true
    for _ in $(seq $((stop_limit * 10))); do kill -0 "$pid1" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid1" 2>/dev/null; then
      say "systemd did not stop within ${stop_limit} s: killed" >&2
      kill -KILL "$pid1" 2>/dev/null || true
    fi
  fi
  wait "$unshare_pid" 2>/dev/null || true
  unshare_pid=""
  pid1=""
}
trap halt EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
fail_with_logs() {
  say "the console of boot $boot:" >&2
  tail -40 "$work/logs/boot-$boot.log" >&2 || true
  die "$*"
}
# Boots the root: a cgroup of its own for each boot, the container's first
# process moved into it before the namespaces are made, so that it is the
# container's cgroup root.
boot_container() {
  boot=$((boot + 1))
  local log=$work/logs/boot-$boot.log started state=""
  : >"$log"
  mkdir "$cgroup/boot-$boot"
  (
    echo "$BASHPID" >"$cgroup/boot-$boot/cgroup.procs"
    exec unshare --pid --fork --mount --uts --ipc --net --cgroup --propagation private \
      --mount-proc="$root/proc" "$here/boot_container.sh" "$root" "$log"
  ) &
  unshare_pid=$!
  started=$(date +%s)
  # pid 1 is unshare's child; it is ready to talk to once it is systemd.
  while :; do
    pid1=$(cat /proc/"$unshare_pid"/task/*/children 2>/dev/null | awk '{print $1}')
    [ -n "$pid1" ] && [ "$(cat /proc/"$pid1"/comm 2>/dev/null)" = systemd ] && break
    kill -0 "$unshare_pid" 2>/dev/null || fail_with_logs "the container's first process ended"
    [ $(($(date +%s) - started)) -lt "$boot_limit" ] || fail_with_logs "systemd did not start within ${boot_limit} s"
    sleep 0.1
  done
  # Up once systemd's start-up jobs are done ("degraded": one failed).
  while :; do
    state=$(in_container timeout 10 systemctl is-system-running --wait 2>/dev/null || true)
    case "$state" in running | degraded) break ;; esac
    kill -0 "$pid1" 2>/dev/null || fail_with_logs "systemd ended during start-up"
    [ $(($(date +%s) - started)) -lt "$boot_limit" ] || fail_with_logs "systemd not up within ${boot_limit} s (state '$state')"
    sleep 0.5
  done
  say "boot $boot: systemd up in $(($(date +%s) - started)) s ($state)"
  [ "$state" = running ] || in_container systemctl --failed --no-pager || true
}
# A stage of in_container.sh; its output is the test's.
stage() {
  in_container timeout 600 /bin/bash /root/zevo-test/in_container.sh "$1" || die "stage '$1' failed"
}
reboot_container() {
  halt
  find "$cgroup/boot-$boot" -depth -type d -exec rmdir {} + 2>/dev/null || true
  boot_container
}

boot_container
stage install
stage settings
stage switch-off
reboot_container
stage after-reboot
stage server-stop
stage purge
halt
say "PASS"
