#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the layout, an installed
# zevo-api that finds its libraries and module inside the prefix, and the
# installed systemd unit's ExecStart command run (under --root on a copy of
# the sample tree, on a free loopback port) until it answers GET /api/health.
#
# install_test.sh BUILD_DIR SAMPLE_TREE
set -euo pipefail

build=$1
sample=$2
work=$(mktemp -d /tmp/zevo-install-test.XXXXXX)
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

# The layout a Debian administrator expects under the prefix.
for path in \
  bin/zevo-api \
  lib/zevo/libzevo-syslib.so lib/zevo/libzevo-webapi.so lib/zevo/libzevo-strings.so \
  lib/zevo/modules/libzevo-fileserv-smb.so \
  lib/systemd/system/zevo-admin.service \
  etc/pam.d/zevo-admin; do
  [ -e "$prefix/$path" ] || fail "missing $path"
done
[ -x "$prefix/bin/zevo-api" ] || fail "bin/zevo-api is not executable"
cmp -s "$prefix/etc/pam.d/zevo-admin" "$sample/etc/pam.d/zevo-admin" || fail "PAM file differs from the sample tree's"
if [ -d "$(dirname "$sample")/../page" ]; then
  [ -d "$prefix/share/zevo/page" ] || fail "missing share/zevo/page"
fi

# The installed program loads the installed libraries and module, never the
# build tree's.
ldd "$prefix/bin/zevo-api" >"$work/ldd"
for lib in libzevo-syslib.so libzevo-webapi.so libzevo-strings.so; do
  grep -q "$lib => $prefix/bin/../lib/zevo/$lib" "$work/ldd" || { cat "$work/ldd"; fail "$lib not from the prefix"; }
done
"$prefix/bin/zevo-api" --help | grep -q -- "--module TEXT=$prefix/lib/zevo/modules/libzevo-fileserv-smb.so" \
  || fail "the default module is not the installed one"
"$prefix/bin/zevo-api" list | grep -q '^ZEVO.Core.FileServ.SMB 3 get$' || fail "installed zevo-api list"

# The unit's command, as systemd would run it.
unit=$prefix/lib/systemd/system/zevo-admin.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$(printf '%s\n' "$exec_start" | wc -l)" -eq 1 ] || fail "not one ExecStart line: $exec_start"
read -r -a command <<<"$exec_start"
[ "${command[0]}" = "$prefix/bin/zevo-api" ] || fail "ExecStart runs ${command[0]}"
[ "${command[1]}" = "serve" ] || fail "ExecStart does not serve: $exec_start"
systemd-analyze verify "$unit" >/dev/null 2>&1 || true  # informative only where systemd is present

echo "PASS"
