# Counting checks and bounded waits, for the case files (sourced).
#
# A check runs one command; what the command prints is kept and shown only
# when the check fails. Nothing sleeps blindly: whatever depends on a daemon
# is polled with `eventually` up to a bound.

passed=0
failed=0
skipped=0

check_out="$SUITE_WORK/check.out"    # output of the running check
attempt_out="$SUITE_WORK/attempt.out"
suite_log="$SUITE_WORK/suite.log"    # every check's output, for a look afterwards

begin_case() {
  echo "# $1"
  echo "=== $1" >>"$suite_log"
}

# check DESCRIPTION COMMAND...: passes when COMMAND succeeds.
check() {
  local what=$1
  shift
  if "$@" >"$check_out" 2>&1; then
    passed=$((passed + 1))
    echo "ok - $what"
  else
    failed=$((failed + 1))
    echo "FAIL - $what"
    tail -n 20 "$check_out" | sed 's/^/    | /'
  fi
  { echo "--- $what"; cat "$check_out"; } >>"$suite_log"
}

# known_gap DESCRIPTION REASON COMMAND...: a check that the real Samba is
# known to fail for REASON. Reported and counted as skipped; once it passes,
# it says so, so that it can become a plain check.
known_gap() {
  local what=$1 reason=$2
  shift 2
  if "$@" >"$check_out" 2>&1; then
    passed=$((passed + 1))
    echo "ok - $what (a known gap no longer shows: make it a plain check)"
  else
    skipped=$((skipped + 1))
    echo "KNOWN GAP - $what: $reason"
  fi
  { echo "--- $what (known gap)"; cat "$check_out"; } >>"$suite_log"
}

# eventually SECONDS COMMAND...: runs COMMAND until it succeeds, every 0.2 s,
# for at most SECONDS. Prints the output of the last attempt only.
eventually() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  while :; do
    if "$@" >"$attempt_out" 2>&1; then
      cat "$attempt_out"
      return 0
    fi
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "(still failing after $limit s; last attempt:)"
      cat "$attempt_out"
      return 1
    fi
    sleep 0.2
  done
}

# The closing line, and the exit status of the suite.
finish() {
  echo "$passed passed, $failed failed, $skipped skipped"
  [ "$failed" -eq 0 ]
}
