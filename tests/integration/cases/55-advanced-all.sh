# Every advanced option on at once: Samba reads each parameter that stands for
# it, knows every one (testparm, after each set), and still
# serves a guest; then every option off again.
begin_case "advanced options: all on, then all off"

all_options() {  # true|false
  local v=$1
  echo "{\"enable_samba\":true,\"enable_dirsort\":$v,\"enable_symlink\":$v,\"enable_widelink\":$v,\
\"enable_msdfs\":$v,\"enable_reset_on_zero_vc\":$v,\"enable_enhance_log\":$v,\"enable_vetofile\":$v,\
\"vetofile\":\"/*.nomatch/\",\"enable_mask\":$v,\"disable_shadow_copy\":false,\"disable_strict_allocate\":$v,\
\"zevo_wildcard_search\":false,\"enable_durable_handles\":$v,\"enable_smb2_leases\":$v,\"enable_zevo_catia\":$v}"
}

# Samba's reading of the parameters behind the options: section, parameter, value.
samba_reads_all_on() {
  local bad=0
  samba_value public "vfs objects" "dirsort catia" || bad=1
  samba_value public "wide links" Yes || bad=1
  samba_value "" "allow insecure wide links" Yes || bad=1
  samba_value public "msdfs root" Yes || bad=1
  samba_value "" "reset on zero vc" Yes || bad=1
  samba_value public "create mask" 0744 || bad=1
  samba_value public "directory mask" 0755 || bad=1
  samba_value public "strict allocate" No || bad=1
  samba_value public "durable handles" Yes || bad=1
  samba_value public "kernel share modes" No || bad=1
  samba_value public "posix locking" No || bad=1
  samba_value "" "smb2 leases" Yes || bad=1
  samba_value "" "follow symlinks" Yes || bad=1
  return "$bad"
}

samba_reads_all_off() {
  local bad=0
  samba_value public "vfs objects" "" || bad=1
  samba_value public "wide links" No || bad=1
  samba_value public "msdfs root" No || bad=1
  samba_value "" "reset on zero vc" No || bad=1
  samba_value public "posix locking" Yes || bad=1
  # Off where Samba's default is on: written as off.
  samba_value public "follow symlinks" No || bad=1
  samba_value "" "smb2 leases" No || bad=1
  samba_value public "strict allocate" Yes || bad=1
  samba_value public "create mask" 0777 || bad=1
  return "$bad"
}

apply 3 "$(all_options true)"
check "get v3 reports every option on" reports 3 '"enable_dirsort":true' '"enable_widelink":true' \
  '"enable_durable_handles":true' '"enable_zevo_catia":true' '"zevo_wildcard_search":false'
check "Samba reads the parameter behind each option" samba_reads_all_on
check "with every option on a guest lists the public share" shows readme.txt public -N

apply 3 "$(all_options false)"
check "Samba reads the options off" samba_reads_all_off
check "with every option off a guest lists the public share" shows readme.txt public -N
