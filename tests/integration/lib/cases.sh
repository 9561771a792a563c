#!/usr/bin/env bash
# Runs the case files in order inside the sandbox of the tree copy
# (`zevo-api --root TREE exec`), where /etc/samba, /var/lib/samba, /run/samba,
# ... are the copy's. Later cases build on the daemons that earlier ones
# started. SUITE_ONLY, a pattern, runs only the case files it matches.
set -u

. "$SUITE_DIR/lib/checks.sh"
. "$SUITE_DIR/lib/samba.sh"

# Never run the daemons or the module on the machine's own files.
if [ "$(stat -c %d:%i /etc/samba/smb.conf)" != "$(stat -c %d:%i "$SUITE_TREE/etc/samba/smb.conf")" ] ||
   ! ip link show zevo0 >/dev/null 2>&1; then
  echo "cases.sh: not inside the suite's namespace and sandbox; refusing to run" >&2
  exit 1
fi

testparm_sections >"$SUITE_WORK/sections.sample"
check "testparm accepts the sample configuration" testparm_clean

for case_file in "$SUITE_DIR"/cases/*.sh; do
  case "$(basename "$case_file")" in
    ${SUITE_ONLY:-*}) . "$case_file" ;;
  esac
done

finish
