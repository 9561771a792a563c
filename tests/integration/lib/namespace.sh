#!/usr/bin/env bash
# The first process of the suite's namespaces (started by run-suite): brings
# up the namespace's network, then runs the cases inside the sandbox of the
# tree copy. Staying the first process, it reaps the daemons that detach.
set -euo pipefail

readlink /proc/self/ns/pid >"$SUITE_WORK/pid-namespace"
hostname zevo-nas

ip link set lo up
ip link add zevo0 type veth peer name zevo1
ip addr add "$SUITE_SERVER_ADDRESS/24" dev zevo0
ip addr add "$SUITE_PEER_ADDRESS/24" dev zevo1
ip link set zevo0 up
ip link set zevo1 up

status=0
timeout --kill-after=10 "$SUITE_TIME_LIMIT" \
  "$ZEVO_API" --root "$SUITE_TREE" exec -- bash "$SUITE_DIR/lib/cases.sh" || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "namespace.sh: the cases did not finish within $SUITE_TIME_LIMIT s" >&2
fi
exit "$status"
