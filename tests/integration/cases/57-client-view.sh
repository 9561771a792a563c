# What a client sees of settings that Debian's Samba runs otherwise than the
# appliance's configuration model: the lowest version stays where Samba had
# it when only the highest changes, links that leave the share are followed
# when on, and a name with ":" made on the server is reachable when names
# are translated (the catia module).
begin_case "what a client sees: lowest version, wide links, translated names"

share_dir=$(testparm -s --section-name=public --parameter-name=path 2>/dev/null)
outside=/var/lib/zevo/outside

# smb_do SHARE COMMAND: smbclient runs COMMAND on SHARE as a guest over SMB3.
smb_do() {
  local status=0
  timeout 20 smbclient "//$server/$1" -N "${smb3_only[@]}" -c "$2" >"$client_out" 2>&1 || status=$?
  echo "smbclient //$server/$1 -c '$2': exit $status"
  cat "$client_out"
  return "$status"
}
lists_once() { smb_do "$1" "ls $2" && grep -qF -- "$3" "$client_out"; }
fetches_once() { smb_do "$1" "get \"$2\" /dev/null"; }
not_fetched_once() { ! smb_do "$1" "get \"$2\" /dev/null"; }
no_min_protocol() { ! grep -Eq '^[[:space:]]*min protocol' /etc/samba/smb.conf; }

# Debian's smb.conf names no lowest version: Samba runs its own, SMB2_02.
drop_min_protocol() { sed -i '/^[[:space:]]*min protocol[[:space:]]*=/d' /etc/samba/smb.conf; }
check "smb.conf without a lowest version, as Debian's" drop_min_protocol
check "get v3 reports Samba's lowest version, SMB2" reports 3 '"smb_min_protocol":1'
apply 3 '{"enable_samba":true,"smb_max_protocol":2}'
check "  the lowest version is not written" no_min_protocol
check "  an NT1 client is refused after a change of the highest version alone" \
  refused "$negotiation_failed" public -N "${nt1_only[@]}"
check "  an SMB2 client connects" connects public -N "${smb2_only[@]}"
apply 3 '{"enable_samba":true,"smb_max_protocol":3,"smb_min_protocol":0}'

make_wide_link() {
  mkdir -p "$outside" && echo secret >"$outside/secret.txt" &&
    ln -sfn "$outside" "$share_dir/outlink"
}
check "a link in the public share to a folder outside it" make_wide_link
apply 3 '{"enable_samba":true,"enable_symlink":true,"enable_widelink":true}'
check "  wide links on: the link is followed" eventually 10 lists_once public 'outlink\*' secret.txt
check "  wide links on: the file behind it is fetched" eventually 10 fetches_once public 'outlink\secret.txt'
apply 3 '{"enable_samba":true,"enable_symlink":true,"enable_widelink":false}'
check "  wide links off: the link is not followed" eventually 10 not_fetched_once public 'outlink\secret.txt'
rm -rf "$share_dir/outlink" "$outside"

make_colon_name() { echo colon >"$share_dir/a:b.txt"; }
check "a file named with a colon, made on the server" make_colon_name
apply 3 '{"enable_samba":true,"enable_zevo_catia":true}'
check "  translated names on: a client reaches it as a÷b.txt" eventually 10 fetches_once public 'a÷b.txt'
apply 3 '{"enable_samba":true,"enable_zevo_catia":false}'
check "  translated names off: no such name" eventually 10 not_fetched_once public 'a÷b.txt'
rm -f "$share_dir/a:b.txt"
