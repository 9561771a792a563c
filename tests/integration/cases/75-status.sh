# zevo-api status against the real daemons: each service runs under the pid
# of its pid file, and a real client holding a file open shows as a session
# (its user, protocol and the open file) until it leaves.
begin_case "status: the daemons and a connected client"

status_json="$SUITE_WORK/status.json"

# status_has TEXT...: `zevo-api status` succeeds and its JSON holds each TEXT.
status_has() {
  local text
  "$ZEVO_API" status >"$status_json" || return 1
  cat "$status_json"
  for text in "$@"; do
    grep -qF -- "$text" "$status_json" || { echo "missing: $text"; return 1; }
  done
}

apply 3 '{"enable_samba":true}'
check "status: smbd runs under its pid file's pid" \
  status_has "\"name\":\"samba\",\"pid\":$(pid_of smbd),\"running\":true"
check "status: nmbd runs under its pid file's pid" \
  status_has "\"name\":\"nmbd\",\"pid\":$(pid_of nmbd),\"running\":true"
check "status: nobody is connected" status_has '"known":true' '"session_count":0'

fifo="$SUITE_WORK/status-client.in"
rm -f "$fifo" && mkfifo "$fifo"
smbclient "//$server/public" -N <"$fifo" >"$SUITE_WORK/status-client.out" 2>&1 &
client=$!
exec 9>"$fifo"  # the session stays open until quit
echo "open readme.txt" >&9
check "status: the guest's session, its protocol and its open file" \
  eventually 10 status_has '"session_count":1' '"user":"guest"' '"protocol":"SMB3_11"' \
  '"open_file_count":1' '"name":"readme.txt"' '"open_files":1' '"shares":["public"]'
echo quit >&9
exec 9>&-
wait "$client" || true
check "status: once the client left, its session and file are gone" \
  eventually 10 status_has '"session_count":0' '"open_file_count":0'

apply 3 '{"enable_samba":false}'
check "status: with smbd stopped, clients are unknown and say why" \
  status_has '"known":false' 'the file service (smbd) is not running'
check "status: smbd no longer runs" status_has '"name":"samba","pid":null,"running":false'
apply 3 '{"enable_samba":true}'
