# Shared folders through the shares module, as real clients meet them: a
# share made by set serves the users it lists and refuses the others,
# read_only and recycle_bin act, remove takes the share away from a client
# holding it, and a share written by hand is listed and kept byte for byte.
begin_case "shared folders: set, list and remove against a real smbd"

if [ -z "${ZEVO_SHARES_MODULE:-}" ]; then
  skipped=$((skipped + 1))
  echo "SKIP - no shares module given (run-suite --shares-module)"
  return 0
fi

readonly share_api_name=ZEVO.Core.FileServ.SMBShare
readonly team_dir=/var/lib/zevo/shares/team
conf=/etc/samba/smb.conf

# share_api METHOD [JSON]: one call of the shares API, its reply in $reply.
share_api() {
  local status=0
  reply=$("$ZEVO_API" --module "$ZEVO_SHARES_MODULE" --log-stderr \
            call "$share_api_name" 1 "$@" 2>"$SUITE_WORK/api.err") || status=$?
  echo "zevo-api call $share_api_name 1 $*"
  echo "reply: $reply"
  cat "$SUITE_WORK/api.err"
  return "$status"
}
share_succeeds() { share_api "$@" && [ "$reply" = '{"success":true,"data":null}' ]; }

# testparm accepts the file: exit 0 and no parameter it does not know.
testparm_accepts() {
  testparm -s >/dev/null 2>"$SUITE_WORK/testparm.err" || { cat "$SUITE_WORK/testparm.err"; return 1; }
  ! grep -F 'Unknown parameter' "$SUITE_WORK/testparm.err"
}

password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
give_passwords() {
  local user
  for user in admin root; do
    printf '%s\n%s\n' "$password" "$password" | smbpasswd -a -s "$user" || return 1
  done
}
listed_user=(-U "admin%$password")
other_user=(-U "root%$password")

# smb_cmd SHARE COMMANDS OPTION...: smbclient runs COMMANDS on SHARE.
smb_cmd() {
  local share=$1 commands=$2 status=0
  shift 2
  timeout 20 smbclient "//$server/$share" "$@" -c "$commands" >"$client_out" 2>&1 || status=$?
  echo "smbclient //$server/$share -c '$commands': exit $status"
  cat "$client_out"
  return "$status"
}
echo "written through Samba" >"$SUITE_WORK/note.txt"
writes_note() {
  rm -f "$team_dir/note.txt"
  smb_cmd team "put $SUITE_WORK/note.txt note.txt" "${listed_user[@]}" &&
    ! grep -q NT_STATUS "$client_out" && cmp "$SUITE_WORK/note.txt" "$team_dir/note.txt"
}
write_refused() {
  rm -f "$team_dir/denied.txt"
  smb_cmd team "put $SUITE_WORK/note.txt denied.txt" "${listed_user[@]}"
  grep -q NT_STATUS_ACCESS_DENIED "$client_out" && [ ! -e "$team_dir/denied.txt" ]
}
deletes_into_recycle() {
  smb_cmd team "del note.txt" "${listed_user[@]}" && [ ! -e "$team_dir/note.txt" ] &&
    cmp "$SUITE_WORK/note.txt" "$team_dir/.recycle/note.txt"
}
server_lists_once() {  # SHARE: smbclient -L shows it
  timeout 20 smbclient -L "//$server" -N >"$client_out" 2>&1
  cat "$client_out"
  grep -Eq "^[[:space:]]+$1[[:space:]]+Disk" "$client_out"
}
server_hides_once() {
  timeout 20 smbclient -L "//$server" -N >"$client_out" 2>&1 || return 1
  cat "$client_out"
  grep -Eq "^[[:space:]]+public[[:space:]]+Disk" "$client_out" &&
    ! grep -Eq "^[[:space:]]+$1[[:space:]]+Disk" "$client_out"
}
lists_share() {  # NAME TEXT...: list shows the share NAME holding each TEXT
  local name=$1 text entry
  shift
  share_api list || return 1
  entry=$(/usr/bin/python3 -c 'import json,sys
shares = json.loads(sys.argv[1])["data"]["shares"]
print(json.dumps([s for s in shares if s["name"] == sys.argv[2]], sort_keys=True))' "$reply" "$name")
  echo "entry: $entry"
  [ "$entry" != "[]" ] || return 1
  for text in "$@"; do [[ "$entry" == *"$text"* ]] || { echo "missing: $text"; return 1; }; done
}
team_connected() {
  smbstatus -S >"$SUITE_WORK/smbstatus.out" 2>&1
  cat "$SUITE_WORK/smbstatus.out"
  grep -Eq '^team[[:space:]]' "$SUITE_WORK/smbstatus.out"
}
team_not_connected() {
  smbstatus -S >"$SUITE_WORK/smbstatus.out" 2>&1 || return 1
  cat "$SUITE_WORK/smbstatus.out"
  ! grep -Eq '^team[[:space:]]' "$SUITE_WORK/smbstatus.out"
}

# smbd running, whatever the cases before left.
if ! answers smbd >/dev/null 2>&1; then
  check "set v3 enable_samba false" succeeds 3 set '{"enable_samba":false}'
  apply 3 '{"enable_samba":true}'
fi
check "smbd answers" answers smbd
check "accounts with Samba passwords: admin (listed) and root (not)" give_passwords
mkdir -p "$team_dir" && chmod 0777 "$team_dir"

check "set creates the share team" share_succeeds set \
  "{\"name\":\"team\",\"path\":\"$team_dir\",\"comment\":\"Team files\",\"read_only\":false,\"valid_users\":[\"admin\"],\"recycle_bin\":true}"
check "  testparm accepts it" testparm_accepts
check "  Samba reads its path" samba_value team path "$team_dir"
check "  smbclient -L lists it" eventually 10 server_lists_once team
check "a user in valid_users writes a file into it" eventually 10 writes_note
check "a user not listed is refused" refused NT_STATUS_ACCESS_DENIED team "${other_user[@]}"
check "recycle_bin keeps a deleted file in .recycle" deletes_into_recycle

# full_audit takes every operation it is given: the smbd that served an
# audited share logged no name it does not know.
audit_names_known() {
  ! grep -rh 'Could not find opname' /var/log/samba/ 2>/dev/null
}
check "set audit" share_succeeds set '{"name":"team","audit":true}'
check "  testparm accepts it" testparm_accepts
check "  a file is still written into the audited share" eventually 10 writes_note
check "  full_audit knows every operation it logs" audit_names_known
check "  audit off again" share_succeeds set '{"name":"team","audit":false}'

check "set read_only" share_succeeds set '{"name":"team","read_only":true}'
check "  read_only makes the write fail" eventually 10 write_refused
check "  list says so and keeps the other fields" lists_share team '"read_only": true' \
  '"recycle_bin": true' '"valid_users": ["admin"]' '"comment": "Team files"'

# A share written by hand, with parameters the API does not model.
cat >>"$conf" <<'HAND'

; Written by hand: the scanner's drop folder.
[Scans]
	path = /var/lib/zevo/shares/public
	Writeable = Yes
	create mask = 0660
	hide dot files = no
HAND
cp "$conf" "$SUITE_WORK/conf.before"
check "the hand-written share is listed with its other parameters" lists_share Scans \
  '"read_only": false' '"other": {"create mask": "0660", "hide dot files": "no"}'
check "set of another share" share_succeeds set '{"name":"team","comment":"Ours"}'
only_comment_changed() {
  diff "$SUITE_WORK/conf.before" "$conf" >"$SUITE_WORK/conf.diff"
  cat "$SUITE_WORK/conf.diff"
  [ "$(grep -c '^[<>]' "$SUITE_WORK/conf.diff")" -eq 2 ] &&
    grep -qx '<    comment = Team files' "$SUITE_WORK/conf.diff" &&
    grep -qx '>    comment = Ours' "$SUITE_WORK/conf.diff"
}
check "  everything else of the file, the hand-written share too, is byte for byte as it was" \
  only_comment_changed

# A client holding the share while it is removed loses it.
fifo="$SUITE_WORK/team.in"
rm -f "$fifo" && mkfifo "$fifo"
smbclient "//$server/team" "${listed_user[@]}" <"$fifo" >"$SUITE_WORK/team-session.out" 2>&1 &
team_client=$!
exec 9>"$fifo"
check "a client holds a connection to team" eventually 10 team_connected
check "remove team" share_succeeds remove '{"name":"team"}'
check "  its connection is closed" eventually 10 team_not_connected
exec 9>&-  # the client's end of input: it quits
wait "$team_client" || true
check "  smbclient -L no longer lists it" eventually 10 server_hides_once team
check "  testparm accepts what is left" testparm_accepts
check "  the hand-written share is still there" lists_share Scans '"create mask": "0660"'
check "remove Scans" share_succeeds remove '{"name":"scans"}'
check "  the file is as before the hand-written share came" \
  cmp <(head -c "$(stat -c %s "$conf")" "$SUITE_WORK/conf.before") "$conf"
rm -rf "$team_dir"
