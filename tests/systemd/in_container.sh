#!/usr/bin/env bash
# The checks of systemd_test.sh, run as root inside the booted container
# (systemd is pid 1, Debian's smbd, nmbd and winbind units enabled and
# running), one stage a call; the container reboots between switch-off and
# after-reboot. The administrator's session lives in /root/zevo-test.
#
# in_container.sh install|settings|switch-off|after-reboot|server-stop|purge
set -euo pipefail

dir=/root/zevo-test
log=$dir/logs
mkdir -p "$log"
export DEBIAN_FRONTEND=noninteractive

fail() {
  echo "FAIL: $*" >&2
  echo "--- systemd's units:" >&2
  systemctl status --no-pager --lines=5 zevo-admin smbd nmbd winbind >&2 2>&1 || true
  echo "--- the journal's last lines:" >&2
  journalctl --no-pager -n 40 >&2 2>&1 || true
  echo "--- the service log:" >&2
  tail -20 /var/log/zevo/service.log >&2 2>/dev/null || true
  exit 1
}
step() { echo "-- $*"; }

# A JSON value read from stdin at a dotted path ("data.services.0.pid"):
# strings as they are, anything else as JSON.
json() {
  /usr/bin/python3 -c '
import json, sys
value = json.load(sys.stdin)
for part in sys.argv[1].split(".") if sys.argv[1] else []:
    value = value[int(part)] if isinstance(value, list) else value.get(part)
print(value if isinstance(value, str) else json.dumps(value))' "$1"
}
unit() { systemctl show -p "$2" --value "$1"; }  # UNIT PROPERTY

curl_local() { curl -sS --max-time 120 "$@"; }
wait_for_server() {
  for _ in $(seq 300); do
    [ "$(curl_local http://127.0.0.1:8470/api/health 2>/dev/null)" = '{"success":true}' ] && return 0
    sleep 0.2
  done
  fail "the server does not answer on 127.0.0.1:8470"
}
login() {
  wait_for_server
  local reply
  reply=$(curl_local -c "$dir/cookies" -H 'Content-Type: application/json' \
    --data '{"user":"zevotest","password":"systemd test pass phrase"}' http://127.0.0.1:8470/api/login)
  printf '%s' "$reply" | json data.csrf_token >"$dir/csrf" || fail "login: $reply"
}
api_get() { curl_local -b "$dir/cookies" "http://127.0.0.1:8470$1"; }
call() {  # METHOD [PARAMS]: the module's reply, through the server
  curl_local -b "$dir/cookies" -H "X-CSRF-Token: $(cat "$dir/csrf")" -H 'Content-Type: application/json' \
    --data "${2:-}" "http://127.0.0.1:8470/api/call/ZEVO.Core.FileServ.SMB/3/$1"
}
call_ok() {  # METHOD [PARAMS]: fails unless the reply is a success
  local reply
  reply=$(call "$@")
  [ "$(printf '%s' "$reply" | json success)" = true ] || fail "$1 ${2:-}: $reply"
  printf '%s' "$reply"
}
# get_agrees_with_samba WHEN: the keys get reports match what testparm -sv
# says Samba runs on this box, defaults included.
get_agrees_with_samba() {
  local document
  document=$(call_ok get)
  testparm -sv 2>/dev/null >"$dir/testparm-sv"
  printf '%s' "$document" | /usr/bin/python3 -c '
import json, sys
document = json.load(sys.stdin)["data"]
samba, inside = {}, False
for line in open(sys.argv[1]):
    if line.startswith("["):
        inside = line.strip() == "[global]"
    elif inside and line.startswith("\t") and " =" in line:
        name, _, value = line.strip().partition(" =")
        samba[name] = value.strip()
# Samba 4.17 prints SMB2_10 as "SMB2": it serves the two as one level.
levels = {"NT1": {0}, "SMB2_02": {1}, "SMB2": {1, 2}, "SMB2_10": {2}, "SMB3": {3}}
for key, parameter in (("smb_min_protocol", "server min protocol"),
                       ("smb_max_protocol", "server max protocol")):
    if document.get(key) not in levels.get(samba[parameter], set()):
        sys.exit("%s: get %s, Samba %s" % (key, document.get(key), samba[parameter]))
expected = {
    "enable_op_lock": samba["oplocks"] == "Yes",
    "enable_local_master_browser": samba["local master"] == "Yes",
    "enable_smb2_leases": samba["smb2 leases"] == "Yes",
    "enable_symlink": samba["follow symlinks"] == "Yes",
    "enable_mask": (samba["create mask"], samba["directory mask"]) == ("0744", "0755"),
    "disable_strict_allocate": samba["strict allocate"] == "No",
    "enable_msdfs": samba["msdfs root"] == "Yes",
}
wrong = ["%s: get %s, Samba %s" % (key, document.get(key), value)
         for key, value in expected.items() if document.get(key) != value]
if wrong:
    sys.exit("; ".join(wrong))' "$dir/testparm-sv" || fail "$1: get does not say what Samba runs"
}

# The processes of a program in this container, by its exact name.
pids_of() { pgrep -x "$1" || true; }
# smbd processes whose parent is no smbd: the masters.
smbd_masters() {
  local pid
  for pid in $(pids_of smbd); do
    [ "$(ps -o comm= -p "$(ps -o ppid= -p "$pid" | tr -d ' ')")" = smbd ] || echo "$pid"
  done
}
# The processes listening on TCP port 445.
listeners_445() { ss -Hltnp 'sport = :445' | grep -o 'pid=[0-9]*' | cut -d= -f2 | sort -u; }
# True once Samba, as testparm reads smb.conf, reads /etc/samba/smbinfo.conf.
samba_reads_smbinfo() {
  # grep reads all of it (no -q): testparm must not die of SIGPIPE under pipefail.
  testparm -s -d4 /etc/samba/smb.conf 2>&1 | grep 'doing parameter include = /etc/samba/smbinfo.conf' >/dev/null
}

# Status agrees with systemd on each of the three services.
check_status() {  # "running" | "stopped" for smbd
  local reply name unit_name index=0
  reply=$(api_get /api/status)
  for name in samba nmbd winbindd; do
    case $name in samba) unit_name=smbd ;; nmbd) unit_name=nmbd ;; winbindd) unit_name=winbind ;; esac
    [ "$(printf '%s' "$reply" | json "data.services.$index.name")" = "$name" ] || fail "status's service $index is not $name: $reply"
    local pid=$(unit "$unit_name" MainPID) error
    error=$(printf '%s' "$reply" | json "data.services.$index.error")
    [ "$error" = null ] || fail "status of $name: error $error"
    if [ "$pid" != 0 ]; then
      [ "$(printf '%s' "$reply" | json "data.services.$index.pid")" = "$pid" ] ||
        fail "status's pid of $name is not $unit_name.service's MainPID $pid: $reply"
      [ "$(printf '%s' "$reply" | json "data.services.$index.running")" = true ] || fail "status: $name not running: $reply"
    else
      [ "$(printf '%s' "$reply" | json "data.services.$index.running")" = false ] || fail "status: $name running: $reply"
    fi
    local enabled=false
    [ "$(unit "$unit_name" UnitFileState)" = enabled ] && enabled=true
    [ "$(printf '%s' "$reply" | json "data.services.$index.enabled")" = "$enabled" ] ||
      fail "status: $name enabled is not $enabled (UnitFileState $(unit "$unit_name" UnitFileState)): $reply"
    # Side by side in the test's output: what systemd says, what the page's
    # status and the command line's say.
    echo "   $unit_name.service: systemctl $(unit "$unit_name" ActiveState)/$(unit "$unit_name" SubState)" \
      "pid $pid $(unit "$unit_name" UnitFileState) $(unit "$unit_name" FreezerState)" \
      "| /api/status $(printf '%s' "$reply" | json "data.services.$index.state")" \
      "pid $(printf '%s' "$reply" | json "data.services.$index.pid")" \
      "enabled $(printf '%s' "$reply" | json "data.services.$index.enabled")" \
      "| zevo-api status $(zevo-api status | json "data.services.$index.state")" \
      "pid $(zevo-api status | json "data.services.$index.pid")"
    index=$((index + 1))
  done
  [ "$(printf '%s' "$reply" | json data.samba_reads.all_files)" = true ] || fail "status: Samba does not read every file: $reply"
  # The command line's status says the same.
  [ "$(zevo-api status | json data.services.0.pid)" = "$(printf '%s' "$reply" | json data.services.0.pid)" ] ||
    fail "zevo-api status and GET /api/status disagree: $(zevo-api status) / $reply"
}
check_samba_off() {
  [ "$(unit smbd ActiveState)" = inactive ] || fail "smbd.service is $(unit smbd ActiveState)"
  [ "$(unit smbd UnitFileState)" = disabled ] || fail "smbd.service's unit file is $(unit smbd UnitFileState)"
  [ -z "$(pids_of smbd)" ] || fail "smbd processes run: $(pids_of smbd)"
  [ "$(call_ok get | json data.enable_samba)" = false ] || fail "get: enable_samba is not false"
}

stage_install() {
  step "apt-get install of the package while systemd runs"
  cp /etc/samba/smb.conf "$dir/smb.conf.stock"
  samba_reads_smbinfo && fail "Debian's stock smb.conf already includes smbinfo.conf"
  [ -e /etc/samba/smbinfo.conf ] && fail "smbinfo.conf before the package"
  apt-get install -y -q "$dir/zevo-admin.deb" >"$log/install.log" 2>&1 || { cat "$log/install.log"; fail "apt-get install"; }
  [ "$(systemctl is-enabled zevo-admin)" = enabled ] || fail "zevo-admin.service is not enabled"
  wait_for_server
  [ "$(unit zevo-admin ActiveState)" = active ] || fail "zevo-admin.service is $(unit zevo-admin ActiveState)"

  step "the version: the package's, with its commit; each server line in the journal once"
  local version lines
  version=$(dpkg-query -W -f='${Version}' zevo-admin)
  [ "$(zevo-api --version)" = "zevo-api $version" ] || fail "zevo-api --version: $(zevo-api --version), package $version"
  case $version in *+git*) ;; *) fail "the package's version $version names no commit" ;; esac
  lines=$(journalctl -u zevo-admin --no-pager -o cat)
  [ "$(grep -c 'listening on http://127.0.0.1:8470' <<<"$lines")" = 1 ] || fail "the journal's listening lines: $lines"
  [ "$(grep -ci 'fingerprint' <<<"$lines")" = 1 ] || fail "the journal's fingerprint lines: $lines"

  step "Samba reads smbinfo.conf: the package added the include to the stock smb.conf, with a backup"
  samba_reads_smbinfo || fail "testparm: smb.conf does not include smbinfo.conf"
  cmp -s /etc/samba/smb.conf.zevo-admin.orig "$dir/smb.conf.stock" || fail "no backup of the stock smb.conf"

  step "an administrator, a login"
  adduser --quiet --disabled-password --gecos "" zevotest >/dev/null
  adduser --quiet zevotest administrators >/dev/null
  printf 'systemd test pass phrase\n' | zevo-api passwd zevotest >/dev/null || fail "zevo-api passwd"
  login

  step "status: systemd's MainPIDs, running and enabled; get: enable_samba true"
  check_status
  [ "$(call_ok get | json data.enable_samba)" = true ] || fail "get: enable_samba is not true while smbd.service is enabled"
}

stage_settings() {
  login
  step "a workgroup change restarts nmbd, winbind and smbd"
  local before_smbd before_nmbd before_winbind
  before_smbd=$(unit smbd MainPID) before_nmbd=$(unit nmbd MainPID) before_winbind=$(unit winbind MainPID)
  call_ok set '{"enable_samba":true,"workgroup":"ZEVOTEST"}' >/dev/null
  [ "$(testparm -s --parameter-name=workgroup 2>/dev/null)" = ZEVOTEST ] || fail "testparm: workgroup is not ZEVOTEST"
  local name
  for name in smbd nmbd winbind; do
    [ "$(unit "$name" ActiveState)" = active ] || fail "$name.service is $(unit "$name" ActiveState) after the change"
  done
  [ "$(unit smbd MainPID)" != "$before_smbd" ] || fail "smbd was not restarted (MainPID still $before_smbd)"
  [ "$(unit nmbd MainPID)" != "$before_nmbd" ] || fail "nmbd was not restarted (MainPID still $before_nmbd)"
  [ "$(unit winbind MainPID)" != "$before_winbind" ] || fail "winbindd was not restarted (MainPID still $before_winbind)"
  check_status

  step "clean_cache: success, each unit frozen or stopped during it, thawed and running after"
  # systemd logs its freezing and thawing at the debug level only.
  local cursor reply
  cursor=$(journalctl -n 0 --show-cursor --no-pager | sed -n 's/^-- cursor: //p')
  systemctl log-level debug
  # Beside the journal, a look at the daemons' process states: a pause by
  # SIGSTOP shows as state T.
  touch "$dir/watching"
  (
    end=$((SECONDS + 120))
    while [ -e "$dir/watching" ] && [ $SECONDS -lt $end ]; do
      for pid in $(unit smbd MainPID) $(unit nmbd MainPID) $(unit winbind MainPID); do
        [ "$(awk '{print $3}' /proc/"$pid"/stat 2>/dev/null)" = T ] && echo "$pid"
      done
    done | sort -u >"$dir/stopped-pids"
  ) &
  local watcher=$!
  reply=$(call clean_cache)
  rm -f "$dir/watching"
  wait "$watcher" || true
  systemctl log-level info
  [ "$(printf '%s' "$reply" | json success)" = true ] || fail "clean_cache: $reply"
  journalctl --after-cursor="$cursor" --no-pager -o cat >"$log/clean_cache.journal"
  for name in smbd nmbd winbind; do
    if grep -q "^$name.service: Freezing unit" "$log/clean_cache.journal"; then
      grep -q "^$name.service: Thawing unit" "$log/clean_cache.journal" || fail "$name.service was frozen and never thawed"
      echo "   $name.service: frozen, then thawed"
    elif grep -qx "$(unit "$name" MainPID)" "$dir/stopped-pids"; then
      echo "   $name.service: its main process stopped (SIGSTOP), then went on"
    elif grep -q "Stopped $name.service" "$log/clean_cache.journal"; then
      echo "   $name.service: stopped, then started"
    else
      fail "$name.service was neither frozen nor stopped during clean_cache"
    fi
    [ "$(unit "$name" FreezerState)" = running ] || fail "$name.service is $(unit "$name" FreezerState) after clean_cache"
    [ "$(unit "$name" ActiveState)" = active ] || fail "$name.service is $(unit "$name" ActiveState) after clean_cache"
  done

  step "a unit a killed clean_cache left frozen is thawed at the server's next start"
  # What a clean_cache killed between its pause and its resume leaves: the
  # unit frozen, and the pause's record naming a caller that has gone.
  local gone
  sh -c 'exit 0' & gone=$!
  wait "$gone" || true
  systemctl freeze smbd.service
  [ "$(unit smbd FreezerState)" = frozen ] || fail "smbd.service did not freeze: $(unit smbd FreezerState)"
  printf 'pause %s 1\n' "$gone" >/var/lib/zevo/service-state/samba.paused
  systemctl restart zevo-admin
  wait_for_server
  [ "$(unit smbd FreezerState)" = running ] || fail "smbd.service is still $(unit smbd FreezerState) after the server's start"
  [ ! -e /var/lib/zevo/service-state/samba.paused ] || fail "the pause's record is still there"
  grep -q "finishing the pause of a killed call (process $gone)" /var/log/zevo/service.log ||
    fail "no recovery line in the service log: $(tail -5 /var/log/zevo/service.log)"
  login

  step "while the server runs: such a unit thawed within seconds without a call, and by a get at once"
  systemctl freeze nmbd.service
  printf 'pause %s 1\n' "$gone" >/var/lib/zevo/service-state/nmbd.paused
  local waited=0
  while [ "$(unit nmbd FreezerState)" != running ] && [ $waited -lt 300 ]; do sleep 0.1; waited=$((waited + 1)); done
  [ "$(unit nmbd FreezerState)" = running ] || fail "nmbd.service is still $(unit nmbd FreezerState) 30 s on"
  echo "   nmbd.service thawed with no call, after about $((waited / 10)).$((waited % 10)) s"
  systemctl freeze winbind.service
  printf 'pause %s 1\n' "$gone" >/var/lib/zevo/service-state/winbindd.paused
  call_ok get >/dev/null
  [ "$(unit winbind FreezerState)" = running ] || fail "winbind.service is $(unit winbind FreezerState) after a get"
  [ ! -e /var/lib/zevo/service-state/winbindd.paused ] || fail "winbindd's pause record is still there after a get"

  step "a masked unit: read as it runs; a set that would restart it refused before writing, saying why"
  systemctl mask --runtime smbd.service >/dev/null 2>&1
  [ "$(unit smbd LoadState)" = masked ] || fail "smbd.service is not masked: $(unit smbd LoadState)"
  local status main_pid headers call_id smb_conf_before lines
  main_pid=$(unit smbd MainPID)
  status=$(api_get /api/status)
  [ "$(printf '%s' "$status" | json data.services.0.masked)" = true ] || fail "status: smbd not masked: $status"
  [ "$(printf '%s' "$status" | json data.services.0.running)" = true ] || fail "status: masked smbd not running: $status"
  [ "$(printf '%s' "$status" | json data.services.0.pid)" = "$main_pid" ] || fail "status: masked smbd's pid: $status"
  smb_conf_before=$(cat /etc/samba/smb.conf)
  headers=$(mktemp)
  reply=$(curl_local -D "$headers" -b "$dir/cookies" -H "X-CSRF-Token: $(cat "$dir/csrf")" \
    -H 'Content-Type: application/json' --data '{"enable_samba":true,"workgroup":"MASKED"}' \
    http://127.0.0.1:8470/api/call/ZEVO.Core.FileServ.SMB/3/set)
  [ "$(printf '%s' "$reply" | json error.code)" = 2002 ] || fail "a set with smbd masked: $reply"
  [ "$(cat /etc/samba/smb.conf)" = "$smb_conf_before" ] || fail "a refused set changed smb.conf"
  call_id=$(sed -n 's/^[Xx]-[Cc]all-[Ii]d: *\([^[:space:]]*\).*/\1/p' "$headers")
  rm -f "$headers"
  lines=$(api_get "/api/log?call=$call_id")
  grep -q 'smbd.service is masked' <<<"$lines" || fail "the call's lines do not say smbd is masked: $lines"
  [ "$(unit smbd MainPID)" = "$main_pid" ] || fail "smbd was acted on while masked"
  systemctl unmask --runtime smbd.service >/dev/null 2>&1
  [ "$(api_get /api/status | json data.services.0.masked)" = null ] || fail "status: smbd still masked"

  step "get says what Samba runs (testparm -sv), before and after a set"
  get_agrees_with_samba "before a set"
  call_ok set '{"enable_samba":true,"smb_max_protocol":2,"enable_smb2_leases":false,"enable_symlink":false,"enable_widelink":false,"enable_op_lock":false}' >/dev/null
  get_agrees_with_samba "after a set"
  [ "$(testparm -s --parameter-name='server min protocol' 2>/dev/null)" = SMB2_02 ] ||
    fail "a change of the highest version alone moved the lowest one"
  call_ok set '{"enable_samba":true,"smb_max_protocol":3,"enable_smb2_leases":true,"enable_symlink":true,"enable_widelink":false,"enable_op_lock":true}' >/dev/null
  get_agrees_with_samba "after setting it back"

  step "an advanced option written by a set shows in testparm -s"
  call_ok set '{"enable_samba":true,"enable_dirsort":true}' >/dev/null
  testparm -s 2>/dev/null | grep -E '^[[:space:]]*vfs objects = .*dirsort' >/dev/null || fail "testparm -s shows no vfs objects = dirsort"
  [ "$(call_ok get | json data.enable_dirsort)" = true ] || fail "get: enable_dirsort is not true"

  step "a shared folder added through the server: listed, and read by a guest with smbclient"
  mkdir -p /srv/zevo-share && echo "shared through the server" >/srv/zevo-share/hello.txt
  chmod 0755 /srv/zevo-share && chmod 0644 /srv/zevo-share/hello.txt
  local share_reply
  share_reply=$(curl_local -b "$dir/cookies" -H "X-CSRF-Token: $(cat "$dir/csrf")" \
    -H 'Content-Type: application/json' \
    --data '{"name":"zevoshare","path":"/srv/zevo-share","guest_ok":true,"comment":"Shared"}' \
    http://127.0.0.1:8470/api/call/ZEVO.Core.FileServ.SMBShare/1/set)
  [ "$share_reply" = '{"success":true,"data":null}' ] || fail "share set: $share_reply"
  [ "$(testparm -s --section-name=zevoshare --parameter-name=path 2>/dev/null)" = /srv/zevo-share ] ||
    fail "testparm: no share zevoshare with its path"
  local fetched=""
  for _ in $(seq 100); do  # smbd reloads its configuration on its own time
    timeout 30 smbclient -N //127.0.0.1/zevoshare -c "get hello.txt $dir/hello.txt" >"$log/share-smbclient.out" 2>&1 &&
      fetched=$(cat "$dir/hello.txt" 2>/dev/null) && [ -n "$fetched" ] && break
    sleep 0.2
  done
  [ "$fetched" = "shared through the server" ] || fail "smbclient could not read the share: $(cat "$log/share-smbclient.out")"
}

stage_switch_off() {
  login
  step "set enable_samba:false: smbd stopped and disabled, no smbd process"
  call_ok set '{"enable_samba":false}' >/dev/null
  check_samba_off
  check_status
}

stage_after_reboot() {
  login
  step "after a reboot, smbd is still off"
  check_samba_off
  check_status

  step "set enable_samba:true: one smbd master, smbd.service's, the one listener on 445"
  call_ok set '{"enable_samba":true}' >/dev/null
  [ "$(unit smbd ActiveState)" = active ] || fail "smbd.service is $(unit smbd ActiveState)"
  [ "$(unit smbd UnitFileState)" = enabled ] || fail "smbd.service's unit file is $(unit smbd UnitFileState)"
  local main masters listeners
  main=$(unit smbd MainPID)
  # smbd opens its port a moment after it reports ready (on a busy machine
  # many moments: up to a minute).
  local until=$(($(date +%s) + 60))
  while listeners=$(listeners_445); [ -z "$listeners" ] && [ "$(date +%s)" -lt "$until" ]; do sleep 0.1; done
  masters=$(smbd_masters)
  [ "$masters" = "$main" ] || fail "smbd masters '$(echo $masters)', smbd.service's MainPID $main"
  [ "$listeners" = "$main" ] || fail "listeners on 445: '$(echo $listeners)', smbd.service's MainPID $main"
  grep -q 'system.slice/smbd.service' "/proc/$main/cgroup" || fail "smbd $main is not in smbd.service's cgroup: $(cat "/proc/$main/cgroup")"
  check_status
}

stage_server_stop() {
  step "systemctl stop zevo-admin: no Samba process in its cgroup, the daemons go on"
  local cursor started
  cursor=$(journalctl -n 0 --show-cursor --no-pager | sed -n 's/^-- cursor: //p')
  started=$(date +%s%N)
  systemctl stop zevo-admin
  echo "   the idle server stopped in $((($(date +%s%N) - started) / 1000000)) ms (systemctl stop)"
  local said
  said=$(journalctl --after-cursor="$cursor" -u zevo-admin --no-pager -o cat)
  grep -q '^stopping on SIGTERM' <<<"$said" || fail "the stop does not say why: $said"
  grep -q '^stopped on SIGTERM: the calls in progress finished in [0-9]* ms' <<<"$said" || fail "the stop does not say how long: $said"
  echo "   $(grep '^stopped on SIGTERM' <<<"$said")"
  local pid
  for pid in $(pids_of smbd) $(pids_of nmbd) $(pids_of winbindd); do
    if grep -q zevo-admin.service "/proc/$pid/cgroup" 2>/dev/null; then
      fail "$(ps -o comm= -p "$pid") $pid is in zevo-admin.service's cgroup"
    fi
  done
  local name
  for name in smbd nmbd winbind; do
    [ "$(unit "$name" ActiveState)" = active ] || fail "$name.service is $(unit "$name" ActiveState) after the server stopped"
  done
}

stage_purge() {
  step "purge: the include and its backup taken back, the package's files gone"
  apt-get purge -y -q zevo-admin >"$log/purge.log" 2>&1 || { cat "$log/purge.log"; fail "apt-get purge"; }
  samba_reads_smbinfo && fail "smb.conf still includes smbinfo.conf after purge"
  local path
  for path in /etc/samba/smb.conf.zevo-admin.orig /etc/samba/smbinfo.conf /etc/samba/smbinfo.conf.lock \
    /etc/samba/smbinfo.conf.settings.lock /etc/samba/smbinfo.conf.settings.gate /etc/logrotate.d/zevo-admin \
    /var/log/zevo /var/lib/zevo /etc/zevo; do
    [ ! -e "$path" ] || fail "purge left $path"
  done
  # The workgroup change stays: purge takes back only the package's own line.
  grep -q 'ZEVOTEST' /etc/samba/smb.conf || fail "purge undid the administrator's workgroup"
}

case "${1:-}" in
  install) stage_install ;;
  settings) stage_settings ;;
  switch-off) stage_switch_off ;;
  after-reboot) stage_after_reboot ;;
  server-stop) stage_server_stop ;;
  purge) stage_purge ;;
  *) echo "in_container.sh: unknown stage '${1:-}'" >&2; exit 2 ;;
esac
