# Line breaks smuggled in through workgroup, wins and vetofile: each set is
# refused, and neither testparm's view of the configuration nor the files
# behind it change.
begin_case "line-break injection through workgroup, wins and vetofile"

config_files=(/etc/samba/smb.conf /etc/samba/smbinfo.conf)

snapshot() {  # FILE: testparm's view and the bytes of the configuration files
  { testparm -s 2>/dev/null; cat "${config_files[@]}"; } >"$1"
}

# refused_unchanged JSON: set v3 JSON is refused with 2001 and testparm's
# view and the files are exactly as before.
refused_unchanged() {
  fails_with 2001 3 set "$1" || return 1
  snapshot "$SUITE_WORK/after-injection"
  diff -u "$SUITE_WORK/before-injection" "$SUITE_WORK/after-injection"
}

snapshot "$SUITE_WORK/before-injection"

# JSON escapes: \n and \r reach the module as real line breaks.
attempts=(
  '{"enable_samba":true,"workgroup":"EVIL\n[evil]\npath = /"}'
  '{"enable_samba":true,"workgroup":"EVIL\r\n   include = /tmp/evil.conf"}'
  '{"enable_samba":true,"workgroup":"EVIL\rhosts allow = 0.0.0.0/0"}'
  '{"enable_samba":true,"wins":"10.123.0.2\n[evil]\npath = /"}'
  '{"enable_samba":true,"wins":"10.123.0.2\r\n   guest ok = yes"}'
  '{"enable_samba":true,"enable_vetofile":true,"vetofile":"/*.tmp/\n[evil]\npath = /"}'
  '{"enable_samba":true,"enable_vetofile":true,"vetofile":"/*.tmp/\r\n    include = /tmp/evil.conf"}'
)
for attempt in "${attempts[@]}"; do
  check "refused, configuration unchanged: $attempt" refused_unchanged "$attempt"
done
check "testparm accepts the configuration after the attempts" testparm_clean
