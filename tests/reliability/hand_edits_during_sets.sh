#!/bin/bash
# Hand edits of smb.conf while 16 processes set: 50 edits of the workgroup,
# 30 ms apart, renamed into place as an editor saves, while 16 `zevo-api
# call` processes run 6 sets each (the service off, sorted listings
# toggled: only smbinfo.conf is written). Prints how many edits a change made outside recorded
# and how many were taken in silently (a later change made outside starts
# from a workgroup that none recorded: a set took it in as its own).
# A measurement, not a test: edits that follow each other before any look
# are never seen one by one, and that count depends on the machine.
#   tests/reliability/hand_edits_during_sets.sh build/cli/zevo-api sample/tree
set -u
api=$1; sample=$2
tree=$(mktemp -d /tmp/zevo-hand-edits.XXXXXX) && cp -a "$sample/." "$tree" && chmod 0640 "$tree/etc/shadow"
"$api" --root "$tree" call ZEVO.Core.FileServ.SMB 3 set '{"enable_samba":false}' >/dev/null
"$api" --root "$tree" exec -- /bin/bash -c '
api=$0
setter() { for r in 1 2 3 4 5 6; do if [ $(( (r + $1) % 2 )) = 1 ]; then b=true; else b=false; fi
  "$api" call ZEVO.Core.FileServ.SMB 3 set "{\"enable_samba\":false,\"enable_dirsort\":$b}" >/dev/null 2>&1; done; }
for s in $(seq 1 16); do setter $s & done
for i in $(seq 1 50); do
  sed "s/^\([[:space:]]*workgroup = \).*/\1HAND$i/" /etc/samba/smb.conf > /etc/samba/smb.conf.hand &&
    mv /etc/samba/smb.conf.hand /etc/samba/smb.conf
  sleep 0.03
done
wait
"$api" call ZEVO.Core.FileServ.SMB 3 set "{\"enable_samba\":false}" >/dev/null 2>&1
' "$api"
/usr/bin/python3 - "$tree/var/lib/zevo/admin-history.sqlite" "$tree/etc/samba/smb.conf" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
diffs = [r[0] or '' for r in db.execute("SELECT files FROM entries WHERE method='outside_change'")]
sets = db.execute("SELECT count(*) FROM entries WHERE method='set'").fetchone()[0]
seen = sum(1 for i in range(1, 51) if any('+   workgroup = HAND%d\\n' % i in d for d in diffs))
import json, re
# An edit taken in with a set: the next change made outside starts from a
# workgroup that no earlier one recorded (sets never change the workgroup).
plus, taken = 'WORKGROUP', 0
for d in diffs:
    text = ''.join(f['diff'] for f in json.loads(d))
    minus = re.search(r'\n-   workgroup = (\S+)', text)
    if minus and minus.group(1) != plus:
        taken += 1
    added = re.search(r'\n\+   workgroup = (\S+)', text)
    if added:
        plus = added.group(1)
final = open(sys.argv[2]).read()
last = re.search(r'workgroup = (\S+)', final).group(1)
print('sets %d, outside entries %d, edits recorded %d of 50, taken in silently %d, final %s %s' % (
    sets, len(diffs), seen, taken + (last != plus), last, 'recorded' if last == plus else 'unrecorded'))
PY
rm -rf "$tree"
