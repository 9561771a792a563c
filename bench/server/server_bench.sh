#!/usr/bin/env bash
# The server's part of the benchmark: `zevo-api serve` on a copy of the
# sample tree, loaded with wrk over loopback with keep-alive.
#
#   throughput and p50/p99 latency of a logged-in `get` version 3 and of
#   GET /api/health (the floor), at 16 and at 64 connections, the best of
#   three runs of SECONDS each (the server is started with
#   --connections-per-address 128: wrk's connections all come from
#   127.0.0.1);
#   health at 16 connections while 1,000 slow connections (slow_clients.py,
#   from 32 loopback addresses) trickle their requests;
#   the server's resident memory after 1,000 connections opened and closed
#   and after 10,000 more;
#   testparm --parameter-name='max protocol' (one process per query) on the
#   same tree, for the ratio;
#   the server's resident memory after 1,000 and after 100,000 requests;
#   the server's CPU per request (user and system) for get and health at 1,
#   16 and 64 connections;
#   nginx (Debian's, on loopback, a 16-byte static file, four workers like
#   the server's four event loops) at 16 connections: the outside anchor
#   beside health, with its CPU per request;
#   get at 16 connections on an smb.conf of 16 MiB against the sample's;
#   the in-process rows (get against testparm, rewritten files against the
#   floor, the whole zevo-api call process) from the suite, in the same run,
#   when it is built (build/bench/zevo-bench).
# Every figure of one run comes from the same minutes, and the machine's load
# average is printed before and after.
#
# server_bench.sh BUILD_DIR SAMPLE_TREE [SECONDS]
set -euo pipefail

build=$1
sample=$2
seconds=${3:-10}
repetitions=3
host=$build/cli/zevo-api
here=$(cd "$(dirname "$0")" && pwd)
connections=16
threads=4

work=$(mktemp -d /tmp/zevo-server-bench.XXXXXX)
server_pid=""
nginx_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
  if [ -n "$nginx_pid" ]; then kill -QUIT "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work" ${static:+"$static"}
}
trap cleanup EXIT
fail() { echo "server bench: $*" >&2; exit 1; }

# A loopback port nobody listens on.
free_port() {
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 40000))
    [ -z "$(ss -Hltn "sport = :$port")" ] && { echo "$port"; return; }
  done
  fail "no free loopback port"
}

load_before=$(uptime | sed 's/.*load/load/')
tree=$work/tree
mkdir "$tree" && cp -a "$sample/." "$tree"
password=bench-$RANDOM$RANDOM
printf '%s\n' "$password" | "$host" --root "$tree" passwd admin >/dev/null

port=$(free_port)
base=http://127.0.0.1:$port
"$host" --root "$tree" serve --listen "127.0.0.1:$port" --connections-per-address 128 >"$work/server.out" 2>"$work/server.err" &
server_pid=$!
for _ in $(seq 100); do
  grep -q "^listening on " "$work/server.out" && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.err"; fail "the server did not start"; }
  sleep 0.1
done
grep -q "^listening on " "$work/server.out" || fail "the server did not say it listens"
# The process that holds the socket (the one whose memory counts).
listener=$(ss -Hltnp "sport = :$port" | sed -n 's/.*pid=\([0-9]*\).*/\1/p' | head -1)
[ -n "$listener" ] || fail "no process listens on $port"

login=$(curl -sS -D "$work/login.headers" -H 'Content-Type: application/json' \
  --data "{\"user\":\"admin\",\"password\":\"$password\"}" "$base/api/login")
session=$(sed -n 's/^[Ss]et-[Cc]ookie: zevo_session=\([^;]*\).*/\1/p' "$work/login.headers" | tr -d '\r')
csrf=$(printf '%s' "$login" | sed -n 's/.*"csrf_token" *: *"\([^"]*\)".*/\1/p')
[ -n "$session" ] && [ -n "$csrf" ] || fail "login failed: $login"
export ZEVO_SESSION=$session ZEVO_CSRF=$csrf
get_url=$base/api/call/ZEVO.Core.FileServ.SMB/3/get
curl -sS --data "" -H 'Content-Type: application/json' -H "X-CSRF-Token: $csrf" \
  -b "zevo_session=$session" "$get_url" | grep -q '^{"success":true,"data":{' || fail "get does not answer"

rss_kib() { awk '$1 == "VmRSS:" { print $2 }' "/proc/$listener/status"; }

# Exactly `count` gets through one curl (keep-alive, `parallel` at once);
# every reply must be 200.
count_run() {
  local count=$1 parallel=$2
  awk -v n="$count" -v url="$get_url" 'BEGIN { for (i = 0; i < n; i++) printf "url = \"%s\"\noutput = \"/dev/null\"\n", url }' \
    >"$work/urls"
  curl -s --no-progress-meter -K "$work/urls" -Z --parallel-max "$parallel" -w '%{http_code}\n' --data "" \
    -H 'Content-Type: application/json' -H "X-CSRF-Token: $csrf" -b "zevo_session=$session" \
    >"$work/codes" 2>"$work/curl.err"
  [ "$(grep -c '^200$' "$work/codes")" -eq "$count" ] || { sort "$work/codes" | uniq -c; fail "get refused during the count"; }
  echo "$count"
}
first=$(count_run 1000 "$connections")
rss_first=$(rss_kib)
rest=$(count_run 99000 "$connections")
rss_last=$(rss_kib)
total=$((first + rest))

# Throughput and latency: "Requests/sec", and the 50 % and 99 % rows of
# wrk's latency distribution converted to milliseconds.
# The CPU time so far (user and system) of the server, or of nginx's master
# and workers, in clock ticks.
cpu_ticks() {
  local pids=$listener
  [ "${measure:-server}" = nginx ] && pids="$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"
  for pid in $pids; do awk '{ print $14 + $15 }' "/proc/$pid/stat"; done | awk '{ t += $1 } END { print t }'
}
timed_run() {
  local url=$1 out=$2 c=${3:-$connections} t=${4:-$threads} before
  [ "$c" -lt "$t" ] && t=$c
  before=$(cpu_ticks)
  wrk -t "$t" -c "$c" -d "${seconds}s" --latency -s "$here/call.lua" "$url" >"$out"
  echo "cpu_ticks $(( $(cpu_ticks) - before ))" >>"$out"
  grep -q "Non-2xx" "$out" && { cat "$out"; fail "refusals during the run of $url"; }
  return 0
}
to_ms() {
  awk -v v="$1" 'BEGIN { n = v + 0; u = v; sub(/^[0-9.]+/, "", u);
    if (u == "us") n /= 1000; else if (u == "s") n *= 1000; printf "%.3f", n }'
}
column() { awk -v key="$2" '$1 == key { print $2 }' "$1"; }

# Each endpoint `repetitions` times, get and health taking turns; the run of
# the most requests per second counts for each (on a shared machine other
# work only ever takes some away).
best_run() {
  local name=$1 best="" rps best_rps=0
  for out in "$work/$name".*.out; do
    rps=$(column "$out" Requests/sec:)
    if awk -v a="$rps" -v b="$best_rps" 'BEGIN { exit !(a > b) }'; then best=$out; best_rps=$rps; fi
  done
  echo "$best"
}

# nginx on loopback with a configuration of its own (no file of the
# machine's is read or written), serving a 16-byte file.
# Its workers run as an unprivileged user: the file lies in a folder of its
# own that they may read, apart from the work folder (which holds the session).
mkdir "$work/nginx"
static=$(mktemp -d /tmp/zevo-server-bench-static.XXXXXX)
chmod 755 "$static"
printf '{"success":true}' >"$static/health"
chmod 644 "$static/health"
nginx_port=$(free_port)
cat >"$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 4;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$nginx_port;
    root $static;
    default_type application/json;
  }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/start.err" &
nginx_pid=$!
for _ in $(seq 100); do
  [ -n "$(ss -Hltn "sport = :$nginx_port")" ] && break
  kill -0 "$nginx_pid" 2>/dev/null || { cat "$work/nginx/start.err"; fail "nginx did not start"; }
  sleep 0.1
done
curl -sS "http://127.0.0.1:$nginx_port/health" | grep -q success || fail "nginx does not answer"

for i in $(seq "$repetitions"); do
  timed_run "$get_url" "$work/get.$i.out"
  timed_run "$get_url" "$work/single.$i.out" 1 1
  (unset ZEVO_SESSION ZEVO_CSRF; timed_run "$base/api/health" "$work/health.$i.out")
  (unset ZEVO_SESSION ZEVO_CSRF; measure=nginx timed_run "http://127.0.0.1:$nginx_port/health" "$work/nginx.$i.out")
  timed_run "$get_url" "$work/get64.$i.out" 64
  (unset ZEVO_SESSION ZEVO_CSRF; timed_run "$base/api/health" "$work/health64.$i.out" 64)
  (unset ZEVO_SESSION ZEVO_CSRF; timed_run "$base/api/health" "$work/health1.$i.out" 1 1)
done
kill -QUIT "$nginx_pid" && wait "$nginx_pid" || true
nginx_pid=""
get_out=$(best_run get)
health_out=$(best_run health)
single_out=$(best_run single)
get64_out=$(best_run get64)
health64_out=$(best_run health64)
get64_rps=$(column "$get64_out" Requests/sec:)
health64_rps=$(column "$health64_out" Requests/sec:)
get64_p50=$(to_ms "$(column "$get64_out" 50%)")
get64_p99=$(to_ms "$(column "$get64_out" 99%)")
health64_p50=$(to_ms "$(column "$health64_out" 50%)")
health64_p99=$(to_ms "$(column "$health64_out" 99%)")

# Health while 1,000 slow connections are open (they live 10 s each, their
# deadline, and are opened again at once; the run is shorter than that).
slow_seconds=$(( seconds < 8 ? seconds : 8 ))
"$here/slow_clients.py" hold "$port" 1000 $((slow_seconds + 4)) >"$work/slow.out" &
slow_pid=$!
for _ in $(seq 300); do grep -q '^open ' "$work/slow.out" && break; sleep 0.1; done
grep -q '^open 1000' "$work/slow.out" || fail "the slow connections did not open"
(unset ZEVO_SESSION ZEVO_CSRF; seconds=$slow_seconds timed_run "$base/api/health" "$work/health_slow.out")
wait "$slow_pid" || true
health_slow_p50=$(to_ms "$(column "$work/health_slow.out" 50%)")
health_slow_p99=$(to_ms "$(column "$work/health_slow.out" 99%)")
health_slow_max=$(to_ms "$(awk '$1 == "Latency" { print $4; exit }' "$work/health_slow.out")")

# Resident memory over connections opened and closed.
"$here/slow_clients.py" cycle "$port" 1000 1 || fail "the connection cycle failed"
rss_conn_first=$(rss_kib)
"$here/slow_clients.py" cycle "$port" 1000 10 || fail "the connection cycle failed"
rss_conn_last=$(rss_kib)
single_p50=$(to_ms "$(column "$single_out" 50%)")
get_rps=$(column "$get_out" Requests/sec:)
health_rps=$(column "$health_out" Requests/sec:)
get_p50=$(to_ms "$(column "$get_out" 50%)")
get_p99=$(to_ms "$(column "$get_out" 99%)")
health_p50=$(to_ms "$(column "$health_out" 50%)")
health_p99=$(to_ms "$(column "$health_out" 99%)")
# The server's CPU time per request in the counted run, in microseconds.
cpu_us() {
  awk -v hz="$(getconf CLK_TCK)" '$1 == "cpu_ticks" { t = $2 } / requests in / { n = $1 }
    END { printf "%.0f", t * 1e6 / hz / n }' "$1"
}
get_cpu=$(cpu_us "$get_out")
health_cpu=$(cpu_us "$health_out")
single_cpu=$(cpu_us "$single_out")
get64_cpu=$(cpu_us "$get64_out")
health64_cpu=$(cpu_us "$health64_out")
health1_out=$(best_run health1)
health1_cpu=$(cpu_us "$health1_out")
nginx_out=$(best_run nginx)
nginx_rps=$(column "$nginx_out" Requests/sec:)
nginx_p50=$(to_ms "$(column "$nginx_out" 50%)")
nginx_p99=$(to_ms "$(column "$nginx_out" 99%)")
nginx_cpu=$(cpu_us "$nginx_out")

# get on an smb.conf of 16 MiB (the sample's and about 130,000 shares),
# written inside the tree's namespace, where the server reads it; after the
# parse cache's racy window the same runs as above.
"$host" --root "$tree" exec -- sh -c '
  conf=/etc/samba/smb.conf
  cp "$conf" "$conf.sample" && cp "$conf" "$conf.bench" && i=0
  while [ "$(stat -c %s "$conf.bench")" -lt 16777216 ]; do
    awk -v from="$i" '"'"'BEGIN { for (n = from; n < from + 10000; n++)
      printf "\n[share%d]\n   path = /var/lib/zevo/shares/s%d\n   read only = no\n   guest ok = yes\n", n, n }'"'"' >>"$conf.bench"
    i=$((i + 10000))
  done
  mv "$conf.bench" "$conf"' || fail "cannot write the large smb.conf"
big_size=$("$host" --root "$tree" exec -- stat -c %s /etc/samba/smb.conf)
sleep 0.2
curl -sS --data "" -H 'Content-Type: application/json' -H "X-CSRF-Token: $csrf" \
  -b "zevo_session=$session" "$get_url" | grep -q '^{"success":true,"data":{' || fail "get does not answer on the large smb.conf"
for i in $(seq "$repetitions"); do timed_run "$get_url" "$work/big.$i.out"; done
# The sample's smb.conf back, for testparm below.
"$host" --root "$tree" exec -- mv /etc/samba/smb.conf.sample /etc/samba/smb.conf || fail "cannot put smb.conf back"
big_out=$(best_run big)
big_rps=$(column "$big_out" Requests/sec:)
big_p99=$(to_ms "$(column "$big_out" 99%)")
big_cpu=$(cpu_us "$big_out")

# testparm on the same tree, in one namespace, one process per query.
queries=50
testparm_ms=$("$host" --root "$tree" exec -- bash -c '
  start=$(date +%s%N)
  for _ in $(seq '"$queries"'); do
    testparm -s --parameter-name="max protocol" >/dev/null 2>&1 || exit 1
  done
  echo $(( ($(date +%s%N) - start) / '"$queries"' ))' | awk '{ printf "%.3f", $1 / 1e6 }')

kill -TERM "$server_pid"
wait "$server_pid" || fail "the server did not stop cleanly"
server_pid=""

# The suite's in-process rows, in the same run (five interleaved repetitions).
suite=$build/bench/zevo-bench
if [ -x "$suite" ]; then
  echo "In process (the suite's rows of the goal table):"
  "$suite" --benchmark_filter='^(get/v3|get/v3/rewritten|floor/rewritten|peer/testparm|peer/zevo_api_get|growth/get_unchanged/shares:(10|135636))/' \
    --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_display_aggregates_only=true 2>&1 | awk '/manual_time_min / { print } /^Ratio/ { on = 1 } /^shares/ { on = 0 } on'
fi
load_after=$(uptime | sed 's/.*load/load/')

awk -v grps="$get_rps" -v hrps="$health_rps" -v gp50="$get_p50" -v gp99="$get_p99" \
    -v hp50="$health_p50" -v hp99="$health_p99" -v tp="$testparm_ms" -v sp50="$single_p50" -v gcpu="$get_cpu" -v hcpu="$health_cpu" \
    -v g64rps="$get64_rps" -v h64rps="$health64_rps" -v g64p50="$get64_p50" -v g64p99="$get64_p99" \
    -v h64p50="$health64_p50" -v h64p99="$health64_p99" -v hsp50="$health_slow_p50" -v hsp99="$health_slow_p99" \
    -v hsmax="$health_slow_max" -v c1="$rss_conn_first" -v c2="$rss_conn_last" \
    -v scpu="$single_cpu" -v g64cpu="$get64_cpu" -v h64cpu="$health64_cpu" -v h1cpu="$health1_cpu" \
    -v nrps="$nginx_rps" -v np50="$nginx_p50" -v np99="$nginx_p99" -v ncpu="$nginx_cpu" \
    -v brps="$big_rps" -v bp99="$big_p99" -v bcpu="$big_cpu" -v bsize="$big_size" \
    -v load1="$load_before" -v load2="$load_after" -v r1="$rss_first" -v r2="$rss_last" -v n1="$first" -v n2="$total" -v c="$connections" '
function verdict(ok) { return ok ? "met" : "missed" }
function max3(a, b, c) { return a > b ? (a > c ? a : c) : (b > c ? b : c) }
function min3(a, b, c) { return a < b ? (a < c ? a : c) : (b < c ? b : c) }
BEGIN {
  printf "\nServer (loopback, keep-alive, %d connections)\n", c
  printf "%-34s %12s %10s %10s %12s\n", "", "requests/s", "p50 ms", "p99 ms", "CPU/request"
  printf "%-34s %12.0f %10.3f %10.3f %9d us\n", "POST .../3/get (logged in)", grps, gp50, gp99, gcpu
  printf "%-34s %12.0f %10.3f %10.3f %9d us\n", "GET /api/health (floor)", hrps, hp50, hp99, hcpu
  printf "%-34s %12.0f %10.3f %10.3f %9d us\n", "nginx, 16-byte file (anchor)", nrps, np50, np99, ncpu
  printf "%-34s %12s %10.3f %10s %9d us\n", "get, one connection", "", sp50, "", scpu
  printf "%-34s %12s %10s %10s %9d us\n", "health, one connection", "", "", "", h1cpu
  printf "%-34s %12.0f %10.3f %10.3f %9d us\n", "get, 64 connections", g64rps, g64p50, g64p99, g64cpu
  printf "%-34s %12.0f %10.3f %10.3f %9d us\n", "health, 64 connections", h64rps, h64p50, h64p99, h64cpu
  printf "%-34s %12.0f %10s %10.3f %9d us\n", sprintf("get, smb.conf of %.1f MiB", bsize / 1048576), brps, "", bp99, bcpu
  printf "%-34s %12s %10.3f %10.3f   (max %.3f ms)\n", "health, 1,000 slow connections open", "", hsp50, hsp99, hsmax
  printf "%-34s %12.1f %10.3f\n", "testparm (one process a query)", 1000 / tp, tp
  printf "(best of the runs; the machine before: %s; after: %s)\n", load1, load2
  printf "\n"
  printf "get / health throughput:        %6.2f   goal >= 0.6    %s\n", grps / hrps, verdict(grps / hrps >= 0.6)
  printf "health / nginx throughput:      %6.2f   (CPU per request %d us against %d us)\n", hrps / nrps, hcpu, ncpu
  printf "server CPU per get / health:   %6.2f   at 1, %.2f at 16, %.2f at 64 connections   goal <= 3, flat   %s\n",
    scpu / h1cpu, gcpu / hcpu, g64cpu / h64cpu, verdict(max3(scpu / h1cpu, gcpu / hcpu, g64cpu / h64cpu) <= 3)
  printf "get CPU at 1 / 16 / 64:         %d / %d / %d us (spread %.2f)\n", scpu, gcpu, g64cpu, max3(scpu, gcpu, g64cpu) / min3(scpu, gcpu, g64cpu)
  printf "get p99, 16 connections:        %6.3f ms goal < 2 ms   %s\n", gp99, verdict(gp99 < 2)
  printf "get p99, 64 connections:        %6.3f ms goal < 5 ms   %s\n", g64p99, verdict(g64p99 < 5)
  printf "get CPU, 16 MiB smb.conf / sample: %5.2f goal <= 2    %s (throughput %.2f of the sample)\n", bcpu / gcpu, verdict(bcpu / gcpu <= 2), brps / grps
  printf "health p99 beside 1,000 slow:   %6.3f ms goal < 10 ms  %s\n", hsp99, verdict(hsp99 < 10)
  printf "resident memory: %d KiB after 1,000 connections opened and closed, %d KiB after 10,000 more: %+.1f %%   goal within 5 %%   %s\n",
    c1, c2, (c2 - c1) * 100 / c1, verdict((c2 - c1) * 100 / c1 <= 5 && (c1 - c2) * 100 / c1 <= 5)
  printf "testparm time / one get (p50):  %6.0f   goal >= 1,000  %s\n", tp / sp50, verdict(tp / sp50 >= 1000)
  printf "gets answered in one testparm:  %6.0f   (16 connections: get throughput x testparm time)\n", grps * tp / 1000
  printf "resident memory: %d KiB after %d requests, %d KiB after %d: %+.1f %%   goal within 5 %%   %s\n",
    r1, n1, r2, n2, (r2 - r1) * 100 / r1, verdict((r2 - r1) * 100 / r1 <= 5 && (r1 - r2) * 100 / r1 <= 5)
}'
