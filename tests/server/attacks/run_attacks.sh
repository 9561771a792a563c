#!/usr/bin/env bash
# Runs the crowd attacks of crowd_attacks.py against ZEVO_API serving a copy
# of the sample tree on loopback, one fresh server (and tree) per attack;
# prints their figures. Needs root (the tree's mounts). Test tooling, never
# part of the suite: each attack is bounded (about a minute).
#
#   run_attacks.sh ZEVO_API [ATTACK...]   (default: all of them)
#   ZEVO_MODULE=PATH: the module (default: the build's)
#   ZEVO_GUESS_SECONDS, ZEVO_GUESS_NETWORKS: the restart attack's time (45)
#   and the guessers' /24s (1)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../../.." && pwd)
api=$(readlink -f "$1"); shift
attacks=("$@")
[ ${#attacks[@]} -gt 0 ] || attacks=(slow-http slow-tls slow-spread restart expired flood)
work=$(mktemp -d /tmp/zevo-attacks.XXXXXX)
server=
cleanup() { [ -z "$server" ] || kill "$server" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
ulimit -n 8192
password=attack-test-password
module=${ZEVO_MODULE:-$repo/build/module/libzevo-fileserv-smb.so}
port=$((20000 + RANDOM % 20000))

fresh_tree() {
  rm -rf "$work/tree" && mkdir "$work/tree"
  cp -a "$repo/sample/tree/." "$work/tree/"
  chmod 0640 "$work/tree/etc/shadow"
  printf '%s\n' "$password" | "$api" --root "$work/tree" passwd admin >/dev/null
}
start() {  # start [--tls]
  local extra=()
  if [ "${1:-}" = --tls ]; then
    [ -f "$work/cert.pem" ] || openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 \
      -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 -subj /CN=127.0.0.1 \
      -addext subjectAltName=IP:127.0.0.1 2>/dev/null
    extra=(--tls-cert "$work/cert.pem" --tls-key "$work/key.pem")
  fi
  "$api" --root "$work/tree" --module "$module" --log-stderr serve --page-dir "$repo/page" --listen "127.0.0.1:$port" "${extra[@]}" \
    >"$work/out" 2>>"$work/log" &
  server=$!
  for _ in $(seq 100); do
    out=$(cat "$work/out")
    [[ $out == *"listening on"* ]] && return
    sleep 0.1
  done
  echo "the server did not start: $(cat "$work/log")" >&2; exit 1
}
stop() { kill "$server"; wait "$server" || true; server=; }
attack() { python3 "$here/crowd_attacks.py" "$port" "$password" "$@"; }

for name in "${attacks[@]}"; do
  fresh_tree; : >"$work/log"
  case $name in
    slow-http) start; attack slow-bodies ;;
    slow-tls) start --tls; attack slow-bodies --tls ;;
    slow-spread) start; attack slow-bodies --networks 9 ;;
    restart)
      start
      curl -s -o /dev/null --interface 127.0.0.1 -H 'Content-Type: application/json' \
        -d "{\"user\":\"admin\",\"password\":\"$password\"}" "http://127.0.0.1:$port/api/login"
      stop; start; attack guess-name "${ZEVO_GUESS_SECONDS:-45}" "${ZEVO_GUESS_NETWORKS:-1}" ;;
    expired)
      start
      cookie=$(curl -s -D - -o /dev/null -H 'Content-Type: application/json' \
        -d "{\"user\":\"admin\",\"password\":\"$password\"}" "http://127.0.0.1:$port/api/login" |
        sed -n 's/^Set-Cookie: \([^;]*\).*/\1/p')
      "$api" --root "$work/tree" exec -- /usr/sbin/usermod -e 1970-01-02 admin
      code=$(curl -s -o /dev/null -w '%{http_code}' -H "Cookie: $cookie" "http://127.0.0.1:$port/api/session")
      fresh=$(curl -s -o /dev/null -w '%{http_code}' -H 'Content-Type: application/json' \
        -d "{\"user\":\"admin\",\"password\":\"$password\"}" "http://127.0.0.1:$port/api/login")
      echo "expired account (usermod -e): the live session's next read $code, a new login $fresh" ;;
    flood) start; attack flood "$work/log" ;;
  esac
  stop
done
