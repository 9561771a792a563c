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
  lib/zevo/modules/libzevo-fileserv-smb.so lib/zevo/modules/libzevo-fileserv-smbshare.so \
  lib/systemd/system/zevo-admin.service \
  etc/pam.d/zevo-admin \
  zevo/etc/zevoservice.d/samba.cfg zevo/etc/zevoservice.d/nmbd.cfg zevo/etc/zevoservice.d/winbindd.cfg \
  share/man/man8/zevo-api.8; do
  [ -e "$prefix/$path" ] || fail "missing $path"
done
[ -x "$prefix/bin/zevo-api" ] || fail "bin/zevo-api is not executable"
cmp -s "$prefix/etc/pam.d/zevo-admin" "$sample/etc/pam.d/zevo-admin" || fail "PAM file differs from the sample tree's"
page=$(dirname "$sample")/../page
if [ -f "$page/index.html" ]; then
  cmp -s "$prefix/share/zevo/page/index.html" "$page/index.html" || fail "share/zevo/page/index.html"
fi

# The installed program loads the installed libraries and module, never the
# build tree's.
ldd "$prefix/bin/zevo-api" >"$work/ldd"
for lib in libzevo-syslib.so libzevo-webapi.so libzevo-strings.so; do
  grep -q "$lib => $prefix/bin/../lib/zevo/$lib" "$work/ldd" || { cat "$work/ldd"; fail "$lib not from the prefix"; }
done
help=$("$prefix/bin/zevo-api" --help)
modules="$prefix/lib/zevo/modules/libzevo-fileserv-smb.so,$prefix/lib/zevo/modules/libzevo-fileserv-smbshare.so"
grep -qF -- "--module TEXT=[$modules]" <<<"$help" \
  || fail "the default modules are not the installed ones"
list=$("$prefix/bin/zevo-api" list)
grep -q '^ZEVO.Core.FileServ.SMB 3 get$' <<<"$list" || fail "installed zevo-api list"
grep -q '^ZEVO.Core.FileServ.SMBShare 1 list$' <<<"$list" || fail "installed zevo-api list: shares"

# A missing installed module or page stops the command with its path, and
# the build tree's, though there, is never used instead.
expect_missing() {  # WHAT PATH COMMAND...
  local what=$1 path=$2 status=0
  shift 2
  mv "$path" "$path.away"
  "$@" >"$work/missing.out" 2>"$work/missing.err" || status=$?
  mv "$path.away" "$path"
  [ "$status" -eq 2 ] || fail "missing $what: exit $status"
  grep -qF "the installed $what $path is missing" "$work/missing.err" || { cat "$work/missing.err"; fail "missing $what not named"; }
}
expect_missing module "$prefix/lib/zevo/modules/libzevo-fileserv-smb.so" "$prefix/bin/zevo-api" list
expect_missing "page folder" "$prefix/share/zevo/page" "$prefix/bin/zevo-api" serve --listen 127.0.0.1:0

# The unit's command, as systemd would run it.
unit=$prefix/lib/systemd/system/zevo-admin.service
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
[ "$(printf '%s\n' "$exec_start" | wc -l)" -eq 1 ] || fail "not one ExecStart line: $exec_start"
read -r -a command <<<"$exec_start"
[ "${command[0]}" = "$prefix/bin/zevo-api" ] || fail "ExecStart runs ${command[0]}"
[ "${command[1]}" = "serve" ] || fail "ExecStart does not serve: $exec_start"
# systemd's own check of the unit's options, where systemd is installed;
# its Documentation= is the manual page installed under the prefix.
if command -v systemd-analyze >/dev/null; then
  MANPATH=$prefix/share/man systemd-analyze verify "$unit" >"$work/verify" 2>&1 || { cat "$work/verify"; fail "systemd-analyze verify"; }
fi

# Run it on a copy of the sample tree, on any free loopback port, with an
# admin password set by the installed zevo-api.
tree=$work/tree
mkdir "$tree" && cp -a "$sample/." "$tree"
printf 'install test\n' | "$prefix/bin/zevo-api" --root "$tree" passwd admin >/dev/null || fail "installed passwd"
"${command[0]}" --root "$tree" "${command[@]:1}" --listen 127.0.0.1:0 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 300); do
  grep -q "^listening on " "$work/server.out" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.err"; fail "the unit's command exited"; }
  sleep 0.1
done
base=$(sed -n 's/^listening on //p' "$work/server.out")
case "$base" in http://127.0.0.1:[0-9]*) ;; *) fail "listens on '$base'";; esac

[ "$(curl -sS --max-time 30 "$base/api/health")" = '{"success":true}' ] || fail "GET /api/health"
# The page it serves by default is the installed one.
if [ -f "$page/index.html" ]; then
  curl -sS --max-time 30 "$base/" | cmp -s - "$page/index.html" || fail "GET / is not the installed page"
fi
login=$(curl -sS --max-time 30 -c "$work/cookies" -H 'Content-Type: application/json' \
  --data '{"user":"admin","password":"install test"}' "$base/api/login")
csrf=$(printf '%s' "$login" | sed -n 's/.*"csrf_token":"\([^"]*\)".*/\1/p')
[ -n "$csrf" ] || fail "login through the installed PAM file: $login"
reply=$(curl -sS --max-time 30 -b "$work/cookies" --data "" -H 'Content-Type: application/json' \
  -H "X-CSRF-Token: $csrf" "$base/api/call/ZEVO.Core.FileServ.SMB/3/get")
case "$reply" in '{"success":true,"data":{'*) ;; *) fail "get through the installed module: $reply";; esac

# SIGTERM, as systemd stops it: a clean exit.
kill -TERM "$server_pid"
status=0
wait "$server_pid" || status=$?
server_pid=""
[ "$status" -eq 0 ] || { cat "$work/server.err"; fail "exit $status after SIGTERM"; }

# Without --listen, as the unit starts it, under --root: a certificate made
# in the tree's /etc/zevo (never the machine's), HTTPS on 8443 checked
# against it and HTTP on loopback 8470, in a network namespace of its own
# where those fixed ports are free.
if [ "$(id -u)" -eq 0 ]; then
  machine_zevo=$(ls -la /etc/zevo 2>&1 || true)
  unshare --net bash -c '
    ip link set lo up
    "$1" --root "$2" serve >"$3/default.out" 2>"$3/default.err" &
    pid=$!
    for _ in $(seq 300); do
      [ "$(grep -c "^listening on " "$3/default.out")" -eq 2 ] && break
      kill -0 $pid 2>/dev/null || exit 1
      sleep 0.1
    done
    curl -sS --max-time 30 --cacert "$2/etc/zevo/admin.crt" https://127.0.0.1:8443/api/health >"$3/default.https"
    curl -sS --max-time 30 http://127.0.0.1:8470/api/health >"$3/default.http"
    kill -TERM $pid
    wait $pid' _ "${command[0]}" "$tree" "$work" || { cat "$work/default.err"; fail "serve without --listen"; }
  grep -qx "listening on https://0.0.0.0:8443" "$work/default.out" || fail "default HTTPS: $(cat "$work/default.out")"
  grep -qx "listening on http://127.0.0.1:8470" "$work/default.out" || fail "default HTTP: $(cat "$work/default.out")"
  [ "$(cat "$work/default.https")" = '{"success":true}' ] || fail "HTTPS with the made certificate"
  [ "$(cat "$work/default.http")" = '{"success":true}' ] || fail "HTTP on loopback"
  [ "$(stat -c %a "$tree/etc/zevo/admin.key")" = 600 ] || fail "the tree's key is not 0600"
  [ "$(ls -la /etc/zevo 2>&1 || true)" = "$machine_zevo" ] || fail "the machine's /etc/zevo changed"
fi

echo "PASS"
