# smb_encrypt_transport as real clients meet it. Encryption needs a session
# key, which a guest session never has, so an account with a Samba password
# (the tree's root, in the tree's own passdb) shows the other side.
begin_case "encryption: smb_encrypt_transport 2, 0 and 1"

# A fresh random password per run: nothing guessable, nothing kept.
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
account=(-U "root%$password")
give_password() {
  printf '%s\n%s\n' "$password" "$password" | smbpasswd -a -s root
}

# session_encrypted: smbstatus lists a session of root protected by a cipher.
session_encrypted() {
  smbstatus -b 2>&1 | tee "$SUITE_WORK/smbstatus.out"
  grep -qE '^[0-9]+ +root .*AES-[0-9]+-(GCM|CCM)' "$SUITE_WORK/smbstatus.out"
}

check "an account with a Samba password for encrypted sessions" give_password

# live_session_cipher: while an account's session is open, smbstatus shows
# the cipher that protects it.
live_session_cipher() {
  local fifo="$SUITE_WORK/session.in" client status=0
  rm -f "$fifo" && mkfifo "$fifo" || return 1
  smbclient "//$server/public" "${account[@]}" <"$fifo" >"$SUITE_WORK/session.out" 2>&1 &
  client=$!
  exec 9>"$fifo"  # holds the session open until quit
  eventually 10 session_encrypted || status=1
  echo quit >&9
  exec 9>&-
  wait "$client" || true
  return "$status"
}

old_smbd=$(pid_of smbd)
apply 3 '{"enable_samba":true,"smb_encrypt_transport":2}'
check "smbd was restarted" answers_under_new_pid smbd "$old_smbd"
check "samba reads smb encrypt as required" samba_value "" "smb encrypt" required
check "force: a guest session is refused" refused "NT_STATUS_ACCESS_DENIED" public -N
check "force: the account connects" connects public "${account[@]}"
check "force: smbstatus shows the cipher of a live session" live_session_cipher

apply 3 '{"enable_samba":true,"smb_encrypt_transport":0}'
check "no: a client that demands encryption is refused" \
  refused "doesn't support SMB3 encryption" public "${account[@]}" --client-protection=encrypt
check "no: a guest connects" connects public -N
check "no: the account connects unencrypted" connects public "${account[@]}"

apply 3 '{"enable_samba":true,"smb_encrypt_transport":1}'
check "default: the client that demands encryption connects" \
  connects public "${account[@]}" --client-protection=encrypt
check "default: a guest connects" connects public -N

# Encryption needs SMB3: while the highest protocol is below it, a request
# for encryption is not stored, and an SMB1 client is still served.
apply 3 '{"enable_samba":true,"smb_max_protocol":0,"smb_min_protocol":0}'
apply 3 '{"enable_samba":true,"smb_encrypt_transport":2}'
check "below SMB3 the encryption is not stored" reports 3 '"smb_encrypt_transport":1'
check "  samba reads smb encrypt as default" samba_value "" "smb encrypt" default
check "  an NT1 guest connects" connects public -N "${nt1_only[@]}"
apply 3 '{"enable_samba":true,"smb_max_protocol":3,"smb_min_protocol":0}'
check "back at 0..3 an SMB3 guest connects" connects public -N "${smb3_only[@]}"
