# A workgroup change restarts nmbd, winbindd and smbd (starting nmbd and
# winbindd here for the first time), and the new group is on the wire of the
# namespace's veth address. Later cases need the three daemons running.
begin_case "workgroup: nmbd under a new pid, the new group seen by nmblookup"

all_of_new_services() {
  one_service nmbd '^/usr/sbin/nmbd' && one_service winbindd 'winbindd' &&
    one_service smbd '^/usr/sbin/smbd'
}

change_workgroup() {  # NEW OLD
  local old_nmbd old_smbd
  old_nmbd=$(pid_of nmbd)
  old_smbd=$(pid_of smbd)
  apply 3 "{\"enable_samba\":true,\"workgroup\":\"$1\"}"
  check "nmbd answers under a new pid" answers_under_new_pid nmbd "$old_nmbd"
  check "smbd was restarted" answers_under_new_pid smbd "$old_smbd"
  check "winbindd answers" answers winbindd
  check "nothing of the earlier nmbd, winbindd and smbd is left" all_of_new_services
  check "nmblookup -S on $SUITE_SERVER_ADDRESS shows group $1, not $2, within 30 s" shows_group "$1" "$2"
  check "get v3 reports workgroup $1" reports 3 "\"workgroup\":\"$1\""
}

change_workgroup ZEVOTEST WORKGROUP
change_workgroup ZEVOLAB ZEVOTEST
