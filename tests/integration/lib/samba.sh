# The module through zevo-api, and Samba's own tools, for the case files
# (sourced). Every function prints what explains its outcome and returns
# success or failure, to be run by `check`.

readonly server=127.0.0.1
readonly api_name=ZEVO.Core.FileServ.SMB
readonly client_out="$SUITE_WORK/client.out"

# Client options by protocol: only NT1; SMB2 (2.02 to 2.10) only; SMB3 or
# nothing; at least SMB2 with large MTU (2.10).
readonly nt1_only=(--option='client min protocol=NT1' --option='client max protocol=NT1')
readonly smb2_only=(--option='client min protocol=SMB2_02' --option='client max protocol=SMB2_10')
readonly smb3_only=(--option='client min protocol=SMB3')
readonly smb2_10_up=(--option='client min protocol=SMB2_10')
readonly negotiation_failed="protocol negotiation failed"

# ---- the module --------------------------------------------------------

# api VERSION METHOD [JSON]: one call through zevo-api, its reply line in
# $reply; the status is zevo-api's.
api() {
  local status=0
  reply=$("$ZEVO_API" ${ZEVO_MODULE:+--module "$ZEVO_MODULE"} --log-stderr \
            call "$api_name" "$@" 2>"$SUITE_WORK/api.err") || status=$?
  echo "zevo-api call $api_name $*"
  echo "reply: $reply"
  cat "$SUITE_WORK/api.err"
  return "$status"
}

# succeeds VERSION METHOD [JSON]: the call answers success without data.
succeeds() {
  api "$@" && [ "$reply" = '{"success":true,"data":null}' ]
}

# fails_with CODE VERSION METHOD [JSON]: the call answers error CODE.
fails_with() {
  local code=$1
  shift
  ! api "$@" && [ "$reply" = "{\"success\":false,\"error\":{\"code\":$code}}" ]
}

# reports VERSION TEXT...: `get` succeeds and its compact JSON holds each TEXT.
reports() {
  local version=$1 text
  shift
  api "$version" get || return 1
  for text in "$@"; do
    [[ "$reply" == *"$text"* ]] || { echo "missing: $text"; return 1; }
  done
}

# apply VERSION JSON: a `set` that must succeed, then Samba's checker on the
# configuration that it leaves behind.
apply() {
  check "set v$1 $2" succeeds "$1" set "$2"
  check "  testparm -s accepts what it left" testparm_clean
}

# ---- Samba's checker ---------------------------------------------------

# The sections of the configuration as testparm sees it, one per line.
testparm_sections() {
  testparm -s 2>/dev/null | grep -E '^\[.*\]$'
}

# testparm_clean: `testparm -s` exits 0, reports no unknown parameter (the
# module writes none that this Samba does not know), and shows no section
# that the sample did not have
# ($SUITE_WORK/sections.sample, taken before the first call).
testparm_clean() {
  local status=0 name section bad=0
  testparm -s >"$SUITE_WORK/testparm.out" 2>"$SUITE_WORK/testparm.err" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "testparm -s exited $status"
    cat "$SUITE_WORK/testparm.err"
    return 1
  fi
  while IFS= read -r name; do
    echo "unknown parameter: $name"
    bad=1
  done < <(sed -n 's/^Unknown parameter encountered: "\(.*\)"$/\1/p' "$SUITE_WORK/testparm.err" | sort -u)
  while IFS= read -r section; do
    grep -qxF -- "$section" "$SUITE_WORK/sections.sample" ||
      { echo "section that the sample did not have: $section"; bad=1; }
  done < <(grep -E '^\[.*\]$' "$SUITE_WORK/testparm.out")
  return "$bad"
}

# samba_value SECTION PARAMETER EXPECTED: Samba reads PARAMETER as EXPECTED
# (SECTION "" for a global parameter).
samba_value() {
  local value
  value=$(testparm -s ${1:+--section-name="$1"} --parameter-name="$2" 2>/dev/null)
  echo "$2${1:+ in [$1]}: \"$value\", expected \"$3\""
  [ "$value" = "$3" ]
}

# ---- daemons -----------------------------------------------------------

# pid_of DAEMON: the pid in DAEMON's pid file, or nothing.
pid_of() {
  cat "/run/samba/$1.pid" 2>/dev/null | tr -d '[:space:]'
}

# answers DAEMON: `smbcontrol DAEMON ping` gets its PONG.
answers() {
  timeout 10 smbcontrol -t 2 "$1" ping
}

# answers_under_new_pid DAEMON OLD_PID: DAEMON answers, and its pid file
# names a process other than OLD_PID (restarted, or started afresh).
answers_under_new_pid() {
  local pid
  pid=$(pid_of "$1")
  echo "$1: pid before ${2:-none}, now ${pid:-none}"
  [ -n "$pid" ] && [ "$pid" != "$2" ] && answers "$1"
}

# answers_under_same_pid DAEMON OLD_PID: DAEMON answers as OLD_PID (reloaded
# or resumed, not restarted).
answers_under_same_pid() {
  local pid
  pid=$(pid_of "$1")
  echo "$1: pid before ${2:-none}, now ${pid:-none}"
  [ -n "$2" ] && [ "$pid" = "$2" ] && answers "$1"
}

# one_service DAEMON PATTERN: every process whose command line matches
# PATTERN is DAEMON's main process (its pid file's) or a descendant of it, so
# nothing of an earlier run of the service is left.
one_service() {
  local main pid ancestor bad=0
  main=$(pid_of "$1")
  [ -n "$main" ] || { echo "$1 has no pid file"; return 1; }
  while read -r pid; do
    ancestor=$pid
    while [ -n "$ancestor" ] && [ "$ancestor" -gt 1 ] && [ "$ancestor" != "$main" ]; do
      ancestor=$(ps -o ppid= -p "$ancestor" | tr -d '[:space:]')
    done
    if [ "$ancestor" != "$main" ]; then
      echo "not of $1 ($main):"
      ps -o pid=,ppid=,args= -p "$pid"
      bad=1
    fi
  done < <(pgrep -f -- "$2")
  return "$bad"
}

# running PREFIX...: the processes whose name begins with a PREFIX (Samba
# retitles its helpers: "smbd-notifyd", "rpcd_lsad", ...).
running() {
  ps -eo pid=,stat=,comm= | awk -v prefixes="$*" '
    BEGIN { n = split(prefixes, prefix, " ") }
    { for (i = 1; i <= n; i++) if (index($3, prefix[i]) == 1) { print; next } }'
}

# none_running PREFIX...: no process whose name begins with a PREFIX runs.
none_running() {
  local left
  left=$(running "$@")
  [ -z "$left" ] || { echo "still running:"; echo "$left"; return 1; }
}

# some_running PREFIX: at least one process whose name begins with PREFIX runs.
some_running() {
  [ -n "$(running "$1")" ] || { echo "no $1 runs"; return 1; }
}

# none_stopped: no process in the namespace is stopped (paused and left so).
none_stopped() {
  local stopped
  stopped=$(ps -eo pid=,stat=,args= | awk '$2 ~ /^T/')
  [ -z "$stopped" ] || { echo "stopped processes:"; echo "$stopped"; return 1; }
}

# ---- a real client -----------------------------------------------------

# smb_ls SHARE OPTION...: smbclient lists SHARE on the loopback server.
smb_ls() {
  local share=$1 status=0
  shift
  timeout 20 smbclient "//$server/$share" "$@" -c ls >"$client_out" 2>&1 || status=$?
  echo "smbclient //$server/$share $* -c ls: exit $status"
  cat "$client_out"
  return "$status"
}

# connects SHARE OPTION...: within 10 s a client with these options lists SHARE.
connects() {
  eventually 10 smb_ls "$@"
}

refused_once() {
  local reason=$1
  shift
  answers smbd >/dev/null || { echo "smbd does not answer"; return 1; }
  if smb_ls "$@"; then
    return 1
  fi
  grep -qF -- "$reason" "$client_out" || { echo "refused, but not with: $reason"; return 1; }
}

# refused REASON SHARE OPTION...: within 10 s the running smbd refuses a
# client with these options, and the client says REASON.
refused() {
  eventually 10 refused_once "$@"
}

listed() {  # FILE: the last listing shows FILE
  awk -v file="$1" '$1 == file { found = 1 } END { exit !found }' "$client_out"
}

shows_once() {
  local file=$1
  shift
  smb_ls "$@" && listed "$file"
}

hides_once() {
  local file=$1
  shift
  smb_ls "$@" && ! listed "$file" && listed . && { echo "$file is hidden"; }
}

# shows FILE SHARE OPTION... / hides FILE SHARE OPTION...: within 10 s a
# listing of SHARE shows FILE / lists the share without FILE.
shows() {
  eventually 10 shows_once "$@"
}

hides() {
  eventually 10 hides_once "$@"
}

# ---- the name service --------------------------------------------------

# shows_group GROUP OLD_GROUP: `nmblookup -S` on the server's namespace
# address finds GROUP and its node status lists GROUP as a group, and
# OLD_GROUP no longer.
shows_group_once() {
  local status=0 listing
  listing=$(nmblookup -U "$SUITE_SERVER_ADDRESS" -S "$1" 2>&1) || status=$?
  echo "nmblookup -U $SUITE_SERVER_ADDRESS -S $1: exit $status"
  echo "$listing"
  [ "$status" -eq 0 ] || return 1
  grep -Eq "^[[:space:]]+$1[[:space:]]+<00> - <GROUP>" <<<"$listing" || return 1
  ! grep -Eq "^[[:space:]]+$2[[:space:]]+<" <<<"$listing"
}

shows_group() {
  eventually 30 shows_group_once "$@"
}
