# Previews of calls that would restart, reload, stop and pause the real
# daemons: the daemons answer under the pids they had, nothing is left
# stopped, and the configuration, the accounts and the appliance's service
# and event logs stay byte for byte as they were. Needs smbd, nmbd and
# winbindd running (the workgroup case started them).
begin_case "preview: the running daemons and the files untouched"

# preview VERSION METHOD [JSON]: one preview through zevo-api, its answer in
# $reply; the status is zevo-api's.
preview() {
  local status=0
  reply=$("$ZEVO_API" ${ZEVO_MODULE:+--module "$ZEVO_MODULE"} \
            preview "$api_name" "$@" 2>"$SUITE_WORK/api.err") || status=$?
  echo "zevo-api preview $api_name $*"
  echo "reply: $reply"
  cat "$SUITE_WORK/api.err"
  return "$status"
}

# previews TEXT VERSION METHOD [JSON]: the preview ran and its answer holds TEXT.
previews() {
  local text=$1
  shift
  preview "$@" && [[ "$reply" == *"$text"* ]] || { echo "missing: $text"; return 1; }
}

# What a call could change outside Samba's own databases and logs, which the
# daemons write as they run.
appliance_files() {
  find /etc/samba /etc/zevoinfo.conf /etc/passwd /etc/shadow /var/lib/zevo /var/log/zevo \
    -type f -exec sha256sum {} + | sort -k 2
}
files_as_before() {
  appliance_files | diff "$SUITE_WORK/files.before" -
}

appliance_files >"$SUITE_WORK/files.before"
before_smbd=$(pid_of smbd)
before_nmbd=$(pid_of nmbd)
before_winbindd=$(pid_of winbindd)

check "a workgroup change previews as restarts of nmbd, winbindd and samba" \
  previews '"services":[{"action":"restart","service":"nmbd"},{"action":"restart","service":"winbindd"},{"action":"restart","service":"samba"}]' \
  3 set '{"enable_samba":true,"workgroup":"PREVIEWGRP"}'
check "a protocol change previews as a restart that disconnects clients" \
  previews '"clients":"disconnected"' 3 set '{"enable_samba":true,"smb_max_protocol":2}'
check "an advanced option previews as reloads" \
  previews '"services":[{"action":"reload","service":"samba"},{"action":"reload","service":"winbindd"}]' \
  3 set '{"enable_samba":true,"enable_msdfs":true}'
check "switching the service off previews as a stop" \
  previews '"services":[{"action":"stop","service":"samba"}]' 3 set '{"enable_samba":false}'
check "clean_cache previews as pauses and resumes" \
  previews '{"action":"pause","service":"samba"}' 3 clean_cache

check "smbd answers under its old pid" answers_under_same_pid smbd "$before_smbd"
check "nmbd answers under its old pid" answers_under_same_pid nmbd "$before_nmbd"
check "winbindd answers under its old pid" answers_under_same_pid winbindd "$before_winbindd"
check "no process is left stopped" none_stopped
check "configuration, accounts, service and event logs as before" files_as_before
