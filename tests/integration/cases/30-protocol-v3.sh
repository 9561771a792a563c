# The protocol range of version 3 as a real client meets it. Each change
# restarts smbd through the module; the test sends no signal.
begin_case "protocol range, version 3: smb_min_protocol and smb_max_protocol"

check "get v3 reports the sample's range 0..3" reports 3 '"smb_max_protocol":3' '"smb_min_protocol":0'
check "with minimum 0 a client limited to NT1 connects" connects public -N "${nt1_only[@]}"

old_smbd=$(pid_of smbd)
apply 3 '{"enable_samba":true,"smb_max_protocol":3,"smb_min_protocol":1}'
check "smbd was restarted" answers_under_new_pid smbd "$old_smbd"
check "with minimum 1 the NT1 client is refused" refused "$negotiation_failed" public -N "${nt1_only[@]}"
check "an SMB3 client connects" connects public -N "${smb3_only[@]}"

apply 3 '{"enable_samba":true,"smb_max_protocol":2,"smb_min_protocol":1}'
check "with maximum 2 a client that insists on SMB3 is refused" \
  refused "$negotiation_failed" public -N "${smb3_only[@]}"
check "an SMB2 client connects" connects public -N "${smb2_only[@]}"

apply 3 '{"enable_samba":true,"smb_max_protocol":3,"smb_min_protocol":1}'
check "with maximum 3 the SMB3 client connects" connects public -N "${smb3_only[@]}"

apply 3 '{"enable_samba":true,"smb_max_protocol":3,"smb_min_protocol":0}'
check "back at minimum 0 the NT1 client connects" connects public -N "${nt1_only[@]}"

# A range whose minimum is above its maximum would make smbd refuse every
# client: the set is refused, nothing is written and smbd is left alone.
old_smbd=$(pid_of smbd)
check "an empty range (maximum 0, minimum 3) is refused with 2001" \
  fails_with 2001 3 set '{"enable_samba":true,"smb_max_protocol":0,"smb_min_protocol":3}'
check "  get still reports 0..3" reports 3 '"smb_max_protocol":3' '"smb_min_protocol":0'
check "  smbd was not restarted" answers_under_same_pid smbd "$old_smbd"
check "  an NT1 client still connects" connects public -N "${nt1_only[@]}"
check "  an SMB3 client still connects" connects public -N "${smb3_only[@]}"
