#!/usr/bin/env bash
# Load on tavol-server with wrk: "fenda/saveProgress" (form parsing, checks, the write committed with the
# journal row) and "fenda/getAllData" (the player's reads) against the no-op POST handler of the same server
# (--bench-noop), at 1, 16 and 256 connections, on SQLite and on PostgreSQL (a throwaway cluster started by
# the tests' own tool), for two server binaries in one run: the build's ("after") and another one
# ("before"). Prints requests per second and p99 latency of each, the ratio to no-op, and after/before.
# Measured, never asserted.
#   bench/server_load.sh [--before PATH] [--seconds N] [--stores "sqlite postgresql"] [build-dir]
# --before defaults to $TAVOL_BENCH_BEFORE when set; without one only the build's runs.
# Neither local store waits for an fsync per commit (SQLite: synchronous=NORMAL; the throwaway cluster:
# fsync=off), so the two compare.
set -euo pipefail
cd "$(dirname "$0")/.."
before=${TAVOL_BENCH_BEFORE:-}
seconds=5
stores="sqlite postgresql"
build=build
while [ $# -gt 0 ]; do
  case $1 in
    --before) before=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --stores) stores=$2; shift 2 ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) build=$1; shift ;;
  esac
done
after="$build/backend/tavol-server"
threads=${TAVOL_BENCH_THREADS:-16}
[ -x "$after" ] || { echo "build $after first" >&2; exit 1; }
[ -z "$before" ] || [ -x "$before" ] || { echo "no server binary at $before" >&2; exit 1; }
for tool in wrk curl python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  [ -f "$work/pg.state" ] && "$build/backend/tests/tavol_pg_cluster" stop "$work/pg.state" >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

pg_ready=""
start_cluster() {
  [ -n "$pg_ready" ] && return 0
  local cluster="$build/backend/tests/tavol_pg_cluster"
  [ -x "$cluster" ] || { echo "build $cluster first" >&2; exit 1; }
  chmod 755 "$work"  # the cluster's unprivileged user writes beside the state file
  "$cluster" start "$work/pg.state" >/dev/null || { echo "the PostgreSQL cluster did not start" >&2; exit 1; }
  [ -s "$work/pg.state" ] || { echo "PostgreSQL is not installed" >&2; exit 1; }
  { read -r pg_bin; read -r _; read -r pg_port; read -r pg_password; } <"$work/pg.state"
  pg_ready=1
}

database_for() {  # store run-name -> URL (a fresh database per run on PostgreSQL)
  if [ "$1" = sqlite ]; then
    echo "sqlite:$work/$2.db"
  else
    local psql="$pg_bin/psql"
    [ -x "$psql" ] || psql=$(command -v psql)
    PGPASSWORD=$pg_password "$psql" -q -h 127.0.0.1 -p "$pg_port" -U tavol -d postgres \
      -c "CREATE DATABASE $2" >/dev/null
    echo "postgresql://tavol:$pg_password@127.0.0.1:$pg_port/$2"
  fi
}

wrk_run() {  # url connections [lua] -> "rps p99"
  local script=()
  [ -n "${3:-}" ] && script=(-s "$3")
  wrk -t "$(( $2 < 4 ? $2 : 4 ))" -c "$2" -d "${seconds}s" --latency "${script[@]}" "$1" 2>/dev/null |
    awk '/Requests\/sec/ {rps=$2} /^ +99%/ {p99=$2} END {print rps, p99}'
}

declare -A rps p99
measure() {  # side binary store
  local side=$1 binary=$2 store=$3 name="${1}_${3}"
  [ "$store" = postgresql ] && start_cluster
  local db
  db=$(database_for "$store" "$name")
  mkdir -p "$work/$name"
  "$binary" --port 0 --database "$db" --data-dir "$work/$name" --create-project bench --bench-noop \
    --threads "$threads" >"$work/$name.out" 2>/dev/null &
  pid=$!
  for _ in $(seq 200); do grep -q listening "$work/$name.out" 2>/dev/null && break; sleep 0.05; done
  local url
  url=$(sed -n 's/^listening on //p' "$work/$name.out")
  [ -n "$url" ] || { echo "$binary did not start on $store" >&2; exit 1; }
  local player
  player=$(curl -s -d 'email=bench@example.org&password=bench-password&proyectId=bench' \
    "${url}users/registerFromApp" | python3 -c 'import json,sys; print(json.load(sys.stdin)["STUDENTS"][0]["studentId"])')
  cat >"$work/post.lua" <<LUA
counter = 0
request = function()
  counter = counter + 1
  local body = "studentId=$player&proyectId=bench&robPoints=5&success=3&slotId=slot" .. (counter % 500) ..
               "&course=1&comodines=1&lastUpdate=03%2F07%2F2024+09%3A05%3A03"
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
LUA
  local c r
  for c in 1 16 256; do
    read -r rps[$name,save,$c] p99[$name,save,$c] <<<"$(wrk_run "${url}fenda/saveProgress" "$c" "$work/post.lua")"
    read -r rps[$name,all,$c] p99[$name,all,$c] <<<"$(wrk_run "${url}fenda/getAllData/$player/bench" "$c")"
    read -r rps[$name,noop,$c] p99[$name,noop,$c] <<<"$(wrk_run "${url}bench/noop" "$c" "$work/post.lua")"
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

ratio() { python3 -c "import sys; a,b=float(sys.argv[1] or 0),float(sys.argv[2] or 0); print(f'{a/b:.2f}' if b else '-')" "$1" "$2"; }

sides="after"
[ -n "$before" ] && sides="before after"
for store in $stores; do
  for side in $sides; do
    if [ "$side" = before ]; then measure before "$before" "$store"; else measure after "$after" "$store"; fi
  done
done

echo "before: ${before:-none}   after: $after   ${seconds}s per cell, --threads $threads"
printf '%-10s %-6s %5s | %9s %8s %5s | %9s %8s %5s | %9s %8s\n' store side conns "save/s" "p99" "/noop" \
  "alldata/s" "p99" "/noop" "noop/s" "p99"
for store in $stores; do
  for side in $sides; do
    n="${side}_${store}"
    for c in 1 16 256; do
      printf '%-10s %-6s %5s | %9s %8s %5s | %9s %8s %5s | %9s %8s\n' "$store" "$side" "$c" \
        "${rps[$n,save,$c]}" "${p99[$n,save,$c]}" "$(ratio "${rps[$n,save,$c]}" "${rps[$n,noop,$c]}")" \
        "${rps[$n,all,$c]}" "${p99[$n,all,$c]}" "$(ratio "${rps[$n,all,$c]}" "${rps[$n,noop,$c]}")" \
        "${rps[$n,noop,$c]}" "${p99[$n,noop,$c]}"
    done
  done
done
if [ -n "$before" ]; then
  echo
  echo "after/before (requests per second)"
  printf '%-10s %5s | %6s %8s %6s\n' store conns save alldata noop
  for store in $stores; do
    for c in 1 16 256; do
      printf '%-10s %5s | %6s %8s %6s\n' "$store" "$c" \
        "$(ratio "${rps[after_$store,save,$c]}" "${rps[before_$store,save,$c]}")" \
        "$(ratio "${rps[after_$store,all,$c]}" "${rps[before_$store,all,$c]}")" \
        "$(ratio "${rps[after_$store,noop,$c]}" "${rps[before_$store,noop,$c]}")"
    done
  done
fi
