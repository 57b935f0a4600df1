#!/usr/bin/env bash
# Scale of tavol-server with wrk: "fenda/saveProgress" against one instance directly, one behind haproxy
# and two behind haproxy (both on one database), at 16 and 256 connections; then 1,000 connections held
# open at once, counting every error. All in one run, so the rows compare. Measured, never asserted.
#   bench/server_scale.sh [build-dir] [seconds] [database]
# database: "sqlite" (default: one file in WAL mode shared by the instances), "postgresql" (a throwaway
# cluster on loopback, started by the tests' own tool and removed afterwards) or a postgresql:// URL.
# Neither local store waits for an fsync per commit (SQLite: synchronous=NORMAL; the throwaway cluster:
# fsync=off), so the two compare; a production PostgreSQL with synchronous_commit=on adds a disk flush.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-5}
database=${3:-sqlite}
server="$build/backend/tavol-server"
# --threads sizes each instance's request pool; haproxy's maxconn per instance decides how many requests
# wait in haproxy rather than in the instance.
threads=${TAVOL_BENCH_THREADS:-80}
maxconn=${TAVOL_BENCH_MAXCONN:-64}
timeout=5  # seconds an answer may take in the 1,000-connection phase
[ -x "$server" ] || { echo "build $server first" >&2; exit 1; }
for tool in wrk haproxy curl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -f "$work/pg.state" ] && "$build/backend/tests/tavol_pg_cluster" stop "$work/pg.state" >/dev/null 2>&1
  [ -n "${KEEP:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
case $database in
  sqlite) url_db="sqlite:$work/shared.db" ;;
  postgresql)
    cluster="$build/backend/tests/tavol_pg_cluster"
    [ -x "$cluster" ] || { echo "build $cluster first" >&2; exit 1; }
    chmod 755 "$work"  # the cluster's unprivileged user writes beside the state file
    "$cluster" start "$work/pg.state" >/dev/null || { echo "the PostgreSQL cluster did not start" >&2; exit 1; }
    { read -r _; read -r _; read -r pg_port; read -r pg_password; } <"$work/pg.state"
    url_db="postgresql://tavol:$pg_password@127.0.0.1:$pg_port/postgres"
    ;;
  *) url_db=$database ;;
esac

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

start_instance() {  # name threads -> sets $instance_url
  "$server" --port 0 --database "$url_db" --data-dir "$work/$1" --create-project bench --threads "$2" \
    --trusted-proxy 127.0.0.1 >"$work/$1.out" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 200); do grep -q listening "$work/$1.out" 2>/dev/null && break; sleep 0.05; done
  instance_url=$(sed -n 's/^listening on //p' "$work/$1.out")
  [ -n "$instance_url" ] || { echo "instance $1 did not start" >&2; exit 1; }
}

start_haproxy() {  # name port... -> sets $balancer_url
  local name=$1 port
  shift
  port=$(free_port)
  {
    printf 'global\n  maxconn 4000\n'
    printf 'defaults\n  mode http\n  timeout connect 2s\n  timeout client 30s\n  timeout server 30s\n'
    printf '  timeout queue 30s\n  option forwardfor\n  option redispatch\n  retries 3\n  retry-on conn-failure\n'
    printf 'frontend game\n  bind 127.0.0.1:%s\n  maxconn 4000\n  default_backend instances\n' "$port"
    printf 'backend instances\n  balance roundrobin\n  option httpchk GET /\n  http-check expect status 200\n'
    local i=0
    for p in "$@"; do
      i=$((i + 1))
      printf '  server i%s 127.0.0.1:%s check inter 1s maxconn %s\n' "$i" "$p" "$maxconn"
    done
  } >"$work/$name.cfg"
  haproxy -db -f "$work/$name.cfg" >"$work/$name.log" 2>&1 &
  pids+=($!)
  balancer_url="http://127.0.0.1:$port/"
  for _ in $(seq 200); do curl -fs "$balancer_url" >/dev/null 2>&1 && return; sleep 0.05; done
  echo "haproxy $name did not start" >&2
  exit 1
}

port_of() { local u=${1%/}; echo "${u##*:}"; }

stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}

# The players the rows write for: 200 school students, so that writes spread over many rows as a real
# school's do (one player alone would queue every write on that player's row).
start_instance setup "$threads"
stop_all
school=$("$server" admin --database "$url_db" create-school bench Escuela)
"$server" admin --database "$url_db" create-students "$school" $(seq -f 'alumno%g' 200) |
  awk -F '\t' '{printf "\"%s\",", $2}' >"$work/players"
cat >"$work/post.lua" <<LUA
local players = {$(cat "$work/players")}
local counter = 0
local thread_id = 0
setup = function(thread)
  thread_id = thread_id + 1
  thread:set("tid", thread_id)
end
request = function()
  counter = counter + 1
  local player = players[(counter * 7 + tid) % #players + 1]
  local body = "studentId=" .. player .. "&proyectId=bench&robPoints=5&success=3&slotId=t" .. tid .. "_" ..
               (counter % 2000) .. "&course=1&comodines=1&lastUpdate=03%2F07%2F2024+09%3A05%3A03"
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("RESULT %.0f %.1f %d %d\n", summary.requests / (summary.duration / 1e6),
                         latency:percentile(99) / 1000, e.connect + e.read + e.write + e.timeout, e.status))
end
LUA
run() {  # url connections [seconds [time-out]] -> "rps p99ms socket-errors non-2xx"
  local t=$(($2 < 4 ? $2 : 4))
  wrk -t "$t" -c "$2" -d "${3:-$seconds}s" --timeout "${4:-10}s" --latency -s "$work/post.lua" \
    "${1}fenda/saveProgress" 2>/dev/null | tee -a "$work/wrk.log" |
    awk '/^RESULT/ {print $2, $3, $4, $5}'
}

# Each row starts its own instances (and haproxy), so no row inherits another's open connections.
target() {  # kind threads -> sets $target_url
  case $1 in
    direct)
      start_instance a "$2"
      target_url=$instance_url
      ;;
    one)
      start_instance a "$2"
      start_haproxy one "$(port_of "$instance_url")"
      target_url=$balancer_url
      ;;
    two)
      start_instance a "$2"
      local first=$instance_url
      start_instance b "$2"
      start_haproxy two "$(port_of "$first")" "$(port_of "$instance_url")"
      target_url=$balancer_url
      ;;
  esac
}

echo "tavol-server saveProgress, database: ${database%%://*}, ${seconds} s per figure, $threads threads per" \
  "instance, haproxy maxconn $maxconn per instance"
printf '%-26s %10s %10s %10s %10s %7s %11s\n' target "16 req/s" "16 p99" "256 req/s" "256 p99" errors \
  "vs direct"
base16=0
base256=0
for row in "direct|one instance, direct" "one|one instance, haproxy" "two|two instances, haproxy"; do
  target "${row%%|*}" "$threads"
  read -r r16 p16 s16 n16 <<<"$(run "$target_url" 16)"
  read -r r256 p256 s256 n256 <<<"$(run "$target_url" 256)"
  stop_all
  if [ "$base16" = 0 ]; then
    base16=$r16
    base256=$r256
  fi
  growth=$(python3 -c "print(f'{$r16/$base16:.2f} {$r256/$base256:.2f}')")
  printf '%-26s %10s %8sms %10s %8sms %7s %11s\n' "${row#*|}" "$r16" "$p16" "$r256" "$p256" \
    "$((s16 + n16 + s256 + n256))" "$growth"
done

echo
# A connection the server leaves waiting longer than the time-out counts as an error, so this phase runs for
# longer than the time-out: a connection that is never served cannot hide at the end of the run.
held=$((seconds > 3 * timeout ? seconds : 3 * timeout))
echo "1,000 connections held open at once (${held} s, an answer later than ${timeout} s is an error)"
printf '%-40s %10s %10s %14s %8s\n' target "req/s" "p99" "socket errors" "non-2xx"
for row in "direct|1100|one instance, direct, 1100 threads" "direct|$threads|one instance, direct, $threads threads" \
  "two|$threads|two instances, haproxy"; do
  IFS='|' read -r kind n name <<<"$row"
  target "$kind" "$n"
  read -r rate p99 socket status <<<"$(run "$target_url" 1000 "$held" "$timeout")"
  stop_all
  printf '%-40s %10s %8sms %14s %8s\n' "$name" "$rate" "$p99" "$socket" "$status"
done
