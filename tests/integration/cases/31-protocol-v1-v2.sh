# The protocol flags of versions 1 and 2 only move the maximum, and take
# effect through a reload: smbd keeps its pid. The reload covers winbindd
# too, so winbindd must be running (the workgroup case started it).
#
# Samba reads "max protocol = SMB2" as SMB2_10, so the large-MTU flag of
# version 2 cannot be told apart by the dialect a client gets.
begin_case "protocol flags, versions 1 and 2: reload, same smbd"

old_smbd=$(pid_of smbd)
apply 1 '{"enable_samba":true,"enable_smb2_and_large_mtu":false}'
check "smbd was reloaded, not restarted" answers_under_same_pid smbd "$old_smbd"
check "v1 SMB2 off: an SMB2 client is refused" refused "$negotiation_failed" public -N "${smb2_only[@]}"
check "v1 SMB2 off: an NT1 client connects" connects public -N "${nt1_only[@]}"

apply 1 '{"enable_samba":true,"enable_smb2_and_large_mtu":true}'
check "v1 SMB2 on: a client that wants large MTU (SMB2_10) connects" connects public -N "${smb2_10_up[@]}"
check "v1 SMB2 on: a client that insists on SMB3 is refused" \
  refused "$negotiation_failed" public -N "${smb3_only[@]}"

apply 2 '{"enable_samba":true,"enable_smb2":false,"enable_large_mtu":false}'
check "v2 SMB2 off: an SMB2 client is refused" refused "$negotiation_failed" public -N "${smb2_only[@]}"
check "v2 SMB2 off: an NT1 client connects" connects public -N "${nt1_only[@]}"

apply 2 '{"enable_samba":true,"enable_smb2":true,"enable_large_mtu":true}'
check "v2 SMB2 and large MTU on: an SMB2_10 client connects" connects public -N "${smb2_10_up[@]}"
check "v2 SMB2 and large MTU on: an SMB3 client is refused" \
  refused "$negotiation_failed" public -N "${smb3_only[@]}"

apply 2 '{"enable_samba":true,"enable_smb2":true,"enable_large_mtu":false}'
check "v2 large MTU off: an SMB2 client connects" connects public -N "${smb2_only[@]}"
check "v2 large MTU off: an SMB3 client is refused" refused "$negotiation_failed" public -N "${smb3_only[@]}"
check "smbd kept its pid through every reload" answers_under_same_pid smbd "$old_smbd"

apply 3 '{"enable_samba":true,"smb_max_protocol":3,"smb_min_protocol":0}'
check "back at 0..3 an SMB3 client connects" connects public -N "${smb3_only[@]}"

# Lowering the maximum below the stored minimum is refused in versions 1
# and 2 alike; clients are served as before.
apply 3 '{"enable_samba":true,"smb_max_protocol":3,"smb_min_protocol":2}'
check "v1 SMB2 off below minimum SMB2_10 is refused with 2001" \
  fails_with 2001 1 set '{"enable_samba":true,"enable_smb2_and_large_mtu":false}'
check "v2 SMB2 off below minimum SMB2_10 is refused with 2001" \
  fails_with 2001 2 set '{"enable_samba":true,"enable_smb2":false}'
check "  get still reports 2..3" reports 3 '"smb_max_protocol":3' '"smb_min_protocol":2'
check "  an SMB3 client still connects" connects public -N "${smb3_only[@]}"
apply 3 '{"enable_samba":true,"smb_max_protocol":3,"smb_min_protocol":0}'
