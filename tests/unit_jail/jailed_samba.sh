#!/usr/bin/env bash
# Samba's daemons really running under the unit's restrictions: the server's
# own manager starts smbd, nmbd and winbindd from a sample tree's control
# files in a jailed zevo-api, so they inherit the bounding set, namespace and
# system call filters. Run by unit_restrictions_test in network, pid and
# mount namespaces of its own (nothing listens outside them; every daemon
# ends with the namespace). Prints "DAEMON PID CAPBND" for each daemon that
# runs, the share list and the service log, and exits 0 when the calls
# succeeded.
#
# jailed_samba.sh JAIL UNIT ZEVO_API SAMPLE_TREE   (the tree is copied)
set -euo pipefail

jail=$1 unit=$2 api=$3 sample=$4
tree=$(mktemp -d /tmp/zevo-jailed-samba.XXXXXX)
trap 'rm -rf "$tree"' EXIT
cp -a "$sample/." "$tree"
chmod 0640 "$tree/etc/shadow"
export ASAN_OPTIONS=detect_leaks=0
jailed() { "$jail" "$unit" -- "$api" --root "$tree" "$@"; }
call() { jailed call ZEVO.Core.FileServ.SMB 3 "$@"; }

# nmbd needs a broadcast interface: a veth pair whose ends both stay here.
ip link set lo up
ip link add zevo0 type veth peer name zevo1
ip addr add 10.126.0.1/24 dev zevo0
ip link set zevo0 up
ip link set zevo1 up
sed -i -E 's|^([[:space:]]*interfaces[[:space:]]*=).*|\1 lo 10.126.0.1/24|' "$tree/etc/samba/smb.conf"

call set '{"enable_samba":false}'
call set '{"enable_samba":true}'
# A new workgroup restarts smbd, nmbd and winbindd.
call set '{"enable_samba":true,"workgroup":"JAILED"}'
pgrep -a "smbd|nmbd|winbindd" >&2 || echo "no pgrep match" >&2
for daemon in smbd nmbd winbindd; do
  pid=$(pgrep -o -x "$daemon" || true)
  [ -n "$pid" ] && echo "$daemon $pid $(sed -n 's/^CapBnd:[[:space:]]*//p' "/proc/$pid/status")"
done
smbclient -N -L //127.0.0.1 2>&1 | grep -E '^[[:space:]]+(public|docs)[[:space:]]+Disk' || true
call clean_cache
call set '{"enable_samba":false}'
cat "$tree/var/log/zevo/service.log"
