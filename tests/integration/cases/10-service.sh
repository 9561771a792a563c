# The module starts and stops the real smbd through the service stand-in, and
# a stop ends the whole service: smbd's children and the samba-dcerpcd with
# its workers that smbd started, which outlive smbd on their own.
begin_case "service: set starts and stops smbd"

lists_both_shares() {
  smbclient -N -L "//$server" >"$client_out" 2>&1
  cat "$client_out"
  [ "$(grep -cE '^[[:space:]]+(public|docs)[[:space:]]+Disk' "$client_out")" -eq 2 ]
}

nothing_listens() {
  ! smb_ls public -N && grep -q NT_STATUS_CONNECTION_REFUSED "$client_out"
}

check "set v3 enable_samba false succeeds while nothing runs" succeeds 3 set '{"enable_samba":false}'
check "get v3 reports the service off" reports 3 '"enable_samba":false'

apply 3 '{"enable_samba":true}'
check "smbd answers once set has returned" answers smbd
check "get v3 reports the service on" reports 3 '"enable_samba":true'
check "a guest lists the public share" shows readme.txt public -N
check "a guest lists both shares over RPC" eventually 10 lists_both_shares
check "the share list brought up samba-dcerpcd" some_running samba-dcerpcd

apply 3 '{"enable_samba":false}'
check "stop ended smbd, samba-dcerpcd and its workers" none_running smbd samba-dcerpcd rpcd_
check "nothing listens for SMB any more" nothing_listens

apply 3 '{"enable_samba":true}'
check "smbd answers again after a new start" answers smbd
check "a guest lists the public share again" shows readme.txt public -N
