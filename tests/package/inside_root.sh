#!/usr/bin/env bash
# Run by install_test.sh as root inside the throw-away root: install, first
# start, second start, remove, purge.
#
# inside_root.sh PACKAGE.deb
set -euo pipefail

deb=$1
log=/tmp/zevo-package-test
mkdir -p "$log"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "-- $*"; }

export DEBIAN_FRONTEND=noninteractive
# Samba reads smbinfo.conf once smb.conf includes it, as testparm parses it.
samba_reads_settings() {
  # grep reads all of it (no -q): testparm must not die of SIGPIPE under pipefail.
  testparm -s -d4 /etc/samba/smb.conf 2>&1 | grep 'doing parameter include = /etc/samba/smbinfo.conf' >/dev/null
}
included_before=""
samba_reads_settings && included_before=1
settings_before=""
[ -e /etc/samba/smbinfo.conf ] && settings_before=1
cp /etc/samba/smb.conf "$log/smb.conf.before"
step "apt-get install $deb"
# Every dependency is on the machine already (scripts/install-deps): the
# namespace has no network, so nothing is downloaded.
apt-get install -y -q "$deb" >"$log/install.log" 2>&1 || { cat "$log/install.log"; fail "apt-get install"; }

step "the group, the files, the unit"
getent group administrators >/dev/null || fail "no group administrators"
for path in /usr/bin/zevo-api /usr/lib/zevo/modules/libzevo-fileserv-smb.so \
  /usr/lib/zevo/libzevo-syslib.so /usr/share/zevo/page/index.html \
  /lib/systemd/system/zevo-admin.service /etc/pam.d/zevo-admin \
  /usr/share/man/man8/zevo-api.8.gz /usr/share/doc/zevo-admin/copyright; do
  [ -e "$path" ] || fail "missing $path"
done
[ -L /etc/systemd/system/multi-user.target.wants/zevo-admin.service ] || fail "the unit is not enabled"
[ "$(stat -c '%a %U' /etc/zevo/metrics.token)" = "600 root" ] || fail "metrics token: $(stat -c '%a %U' /etc/zevo/metrics.token)"
[ "$(wc -c </etc/zevo/metrics.token)" -eq 65 ] || fail "the metrics token is not 64 hex digits and a newline"
[ -e /usr/share/doc/zevo-admin/examples/zevo-admin-scrape.yml ] || fail "no example scrape configuration"
unit=/lib/systemd/system/zevo-admin.service
grep -qx 'StateDirectory=zevo' "$unit" || fail "no StateDirectory=zevo"
systemd-analyze verify "$unit" >"$log/verify" 2>&1 || { cat "$log/verify"; fail "systemd-analyze verify"; }
# The unit's exposure as systemd rates it (the README records the score): it
# must stay at "OK" or better, as the hardening options left it.
systemd-analyze security --offline=yes "$unit" >"$log/security" 2>&1 ||
  { cat "$log/security"; fail "systemd-analyze security"; }
score=$(sed -n 's/.*Overall exposure level for .*: \([0-9.]*\) \([A-Z]*\).*/\1 \2/p' "$log/security")
echo "   systemd-analyze security: $score"
case "$score" in *" OK"|*" SAFE") ;; *) cat "$log/security"; fail "the unit's exposure is '$score'" ;; esac
step "Samba reads smbinfo.conf: the include added to smb.conf, with a backup, when it was not there"
samba_reads_settings || { tail -5 /etc/samba/smb.conf; fail "testparm: smb.conf does not include smbinfo.conf"; }
if [ -z "$included_before" ]; then
  cmp -s /etc/samba/smb.conf.zevo-admin.orig "$log/smb.conf.before" || fail "no backup of smb.conf as it was"
  grep -q "^zevo-admin: added 'include = /etc/samba/smbinfo.conf'" "$log/install.log" || fail "the include was not announced"
else
  [ ! -e /etc/samba/smb.conf.zevo-admin.orig ] || fail "smb.conf changed though it included smbinfo.conf"
fi
[ -f /etc/logrotate.d/zevo-admin ] || fail "no logrotate file"
version=$(dpkg-query -W -f='${Version}' zevo-admin)
[ "$(zevo-api --version)" = "zevo-api $version" ] || fail "zevo-api --version: $(zevo-api --version), package $version"
# The installed library has no fault-injection hook: a fault asked for
# through the environment changes nothing.
faulted=$(ZEVO_FAULTS=ZEVOWorkgroupGet zevo-api call ZEVO.Core.FileServ.SMB 3 get 2>&1) ||
  fail "a get with ZEVO_FAULTS set failed: $faulted"
grep -q '"workgroup"' <<<"$faulted" || fail "a get with ZEVO_FAULTS set: $faulted"
kind=$(file /usr/bin/zevo-api)
if grep -q "not stripped" <<<"$kind"; then fail "zevo-api is not stripped"; fi
# No path of the tree it was built in: it knows only where it is installed.
if strings /usr/bin/zevo-api | grep -E '/obj-[a-z0-9_]+-linux-gnu(/|$)'; then
  fail "zevo-api holds paths of its build tree"
fi

# What systemd would do at start: the state folder, then ExecStart.
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
read -r -a command <<<"$exec_start"
[ "${command[*]}" = "/usr/bin/zevo-api serve" ] || fail "ExecStart is '$exec_start'"
mkdir -p /var/lib/zevo

start_server() {  # NAME: starts ExecStart, waits for both listeners
  "${command[@]}" >"$log/$1.out" 2>"$log/$1.err" &
  server_pid=$!
  for _ in $(seq 300); do
    [ "$(grep -c '^listening on ' "$log/$1.out")" -eq 2 ] && return 0
    kill -0 "$server_pid" 2>/dev/null || { cat "$log/$1.err"; fail "the unit's command exited"; }
    sleep 0.1
  done
  fail "the unit's command did not listen: $(cat "$log/$1.out" "$log/$1.err")"
}
stop_server() {  # SIGTERM, as systemd stops it: a clean exit
  kill -TERM "$server_pid"
  local status=0
  wait "$server_pid" || status=$?
  server_pid=""
  [ "$status" -eq 0 ] || fail "exit $status after SIGTERM: $(cat "$log"/*.err)"
}

step "first start: a certificate made, HTTPS on 8443, HTTP on loopback 8470"
start_server first
grep -qx 'listening on https://0.0.0.0:8443' "$log/first.out" || fail "no HTTPS on 0.0.0.0:8443: $(cat "$log/first.out")"
grep -qx 'listening on http://127.0.0.1:8470' "$log/first.out" || fail "no HTTP on 127.0.0.1:8470: $(cat "$log/first.out")"
grep -q '^made a self-signed certificate' "$log/first.out" || fail "no certificate made: $(cat "$log/first.out")"
# The fingerprint logged is the one the README's openssl command prints.
fingerprint=$(openssl x509 -in /etc/zevo/admin.crt -noout -fingerprint -sha256 | sed 's/^sha256 Fingerprint=//')
grep -qx "made a self-signed certificate, /etc/zevo/admin.crt, SHA-256 fingerprint $fingerprint" "$log/first.out" ||
  fail "no fingerprint $fingerprint in the first start's log: $(cat "$log/first.out")"
[ "$(stat -c '%a %U' /etc/zevo/admin.key)" = "600 root" ] || fail "admin.key is $(stat -c '%a %U' /etc/zevo/admin.key)"
https="curl -sS --max-time 30 --cacert /etc/zevo/admin.crt"
[ "$($https https://127.0.0.1:8443/api/health)" = '{"success":true}' ] || fail "HTTPS health, checked against the made certificate"
[ "$($https "https://$(hostname):8443/api/health" --resolve "$(hostname):8443:127.0.0.1")" = '{"success":true}' ] \
  || fail "the certificate is not valid for the host name $(hostname)"
[ "$(curl -sS --max-time 30 http://127.0.0.1:8470/api/health)" = '{"success":true}' ] || fail "HTTP health on loopback"
# Plain http:// to the HTTPS port: a 400 page that says to use https://.
plain=$(curl -sS --max-time 30 -w '\n%{http_code}' http://127.0.0.1:8443/) || fail "plain HTTP to 8443: curl exit $?"
[ "${plain##*$'\n'}" = 400 ] && grep -q 'https://' <<<"$plain" || fail "plain HTTP to 8443: $plain"

step "an account in administrators, its password, a login, a get, a preview and a clean_cache over HTTPS"
adduser --quiet --disabled-password --gecos "" zevotest >/dev/null
adduser --quiet zevotest administrators >/dev/null
printf 'package test pass phrase\n' | zevo-api passwd zevotest >/dev/null || fail "zevo-api passwd"
credentials='{"user":"zevotest","password":"package test pass phrase"}'
login=$($https -c "$log/cookies" -D "$log/https.headers" -H 'Content-Type: application/json' \
  --data "$credentials" https://127.0.0.1:8443/api/login)
csrf=$(printf '%s' "$login" | sed -n 's/.*"csrf_token":"\([^"]*\)".*/\1/p')
[ -n "$csrf" ] || fail "login: $login"
# The session cookie is Secure on HTTPS only: each listener knows its own.
grep -qi '^set-cookie: zevo_session=.*; Secure' "$log/https.headers" || fail "no Secure cookie over HTTPS: $(cat "$log/https.headers")"
curl -sS --max-time 30 -o /dev/null -D "$log/http.headers" -H 'Content-Type: application/json' \
  --data "$credentials" http://127.0.0.1:8470/api/login
grep -qi '^set-cookie: zevo_session=' "$log/http.headers" || fail "no login over loopback HTTP: $(cat "$log/http.headers")"
grep -qi '^set-cookie:.*Secure' "$log/http.headers" && fail "a Secure cookie over plain HTTP"
reply=$($https -b "$log/cookies" --data "" -H "X-CSRF-Token: $csrf" \
  https://127.0.0.1:8443/api/call/ZEVO.Core.FileServ.SMB/3/get)
case "$reply" in '{"success":true,"data":{'*) ;; *) fail "get: $reply";; esac
# A preview: the installed program runs its own child in a throw-away copy.
reply=$($https -b "$log/cookies" --data "" -H "X-CSRF-Token: $csrf" \
  https://127.0.0.1:8443/api/preview/ZEVO.Core.FileServ.SMB/3/get)
case "$reply" in '{"success":true,"data":{"reply":{"success":true'*) ;; *) fail "preview: $reply";; esac
# A call the history records (clean_cache changes only Samba's caches of
# this root), so that purge has a history to remove. No service manager
# runs here (no systemd, and the package brings no control files of the
# sample's own manager), so its pauses cannot succeed: the call must say
# so, never answer success. Under systemd it must succeed
# (tests/systemd/).
reply=$($https -b "$log/cookies" --data "" -H "X-CSRF-Token: $csrf" \
  https://127.0.0.1:8443/api/call/ZEVO.Core.FileServ.SMB/3/clean_cache)
[ "$reply" = '{"success":false,"error":{"code":2002}}' ] || fail "clean_cache without a service manager: $reply"
# The metrics: with the package's token over HTTPS, without on loopback HTTP.
[ "$($https -o /dev/null -w '%{http_code}' https://127.0.0.1:8443/metrics)" = 401 ] || fail "metrics over HTTPS without the token"
$https -H "Authorization: Bearer $(cat /etc/zevo/metrics.token)" https://127.0.0.1:8443/metrics >"$log/metrics" ||
  fail "metrics over HTTPS with the token"
grep -q '^zevo_build_info{version="'"$version"'"} 1$' "$log/metrics" || fail "metrics: $(head -c 2000 "$log/metrics")"
curl -sS --max-time 30 http://127.0.0.1:8470/metrics >"$log/metrics.loopback" || fail "metrics on loopback HTTP"
grep -q '^zevo_module_calls_total{' "$log/metrics.loopback" || fail "metrics on loopback HTTP: $(head -c 2000 "$log/metrics.loopback")"
stop_server

step "second start: the same certificate"
sum=$(sha256sum /etc/zevo/admin.crt /etc/zevo/admin.key)
start_server second
grep -q '^made a self-signed certificate' "$log/second.out" && fail "a second certificate was made"
[ "$(sha256sum /etc/zevo/admin.crt /etc/zevo/admin.key)" = "$sum" ] || fail "the certificate changed"
[ "$($https https://127.0.0.1:8443/api/health)" = '{"success":true}' ] || fail "HTTPS health at the second start"
stop_server

step "logrotate: the logs rotated"
if command -v logrotate >/dev/null; then
  [ -s /var/log/zevo/service.log ] || fail "no service log to rotate"
  logrotate -f -s "$log/logrotate.state" /etc/logrotate.d/zevo-admin || fail "logrotate"
  [ -e /var/log/zevo/service.log.1 ] || fail "logrotate left no service.log.1: $(ls /var/log/zevo)"
fi

step "remove keeps what the server made, purge removes it"
[ -e /var/lib/zevo/admin-history.sqlite ] || fail "no history was written"
apt-get remove -y -q zevo-admin >"$log/remove.log" 2>&1 || { cat "$log/remove.log"; fail "apt-get remove"; }
[ ! -e /usr/bin/zevo-api ] || fail "remove left /usr/bin/zevo-api"
[ -e /etc/zevo/admin.key ] && [ -e /var/lib/zevo/admin-history.sqlite ] || fail "remove took the certificate or the history"
apt-get purge -y -q zevo-admin >"$log/purge.log" 2>&1 || { cat "$log/purge.log"; fail "apt-get purge"; }
for path in /etc/zevo /var/lib/zevo /var/log/zevo /etc/pam.d/zevo-admin /etc/logrotate.d/zevo-admin \
  /etc/systemd/system/multi-user.target.wants/zevo-admin.service /etc/samba/smb.conf.zevo-admin.orig \
  /etc/samba/smbinfo.conf.lock /etc/samba/smbinfo.conf.settings.lock /etc/samba/smbinfo.conf.settings.gate; do
  [ ! -e "$path" ] || fail "purge left $path: $(ls -la "$path")"
done
# smbinfo.conf goes only when the package's server made it.
if [ -n "$settings_before" ]; then
  [ -e /etc/samba/smbinfo.conf ] || fail "purge removed the smbinfo.conf that was there before"
else
  [ ! -e /etc/samba/smbinfo.conf ] || fail "purge left the smbinfo.conf the server made"
fi
cmp -s /etc/samba/smb.conf "$log/smb.conf.before" || { diff "$log/smb.conf.before" /etc/samba/smb.conf; fail "purge did not take back the include"; }
echo "PASS"
