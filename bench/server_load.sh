#!/usr/bin/env bash
# Load on tavol-server with wrk: "fenda/saveProgress" (form parsing, checks, one SQLite transaction with the
# journal row) against a no-op POST handler of the same server, in the same run, at 1, 16 and 256 connections.
# Prints requests per second and p99 latency of each, and the ratio. Measured, never asserted.
#   bench/server_load.sh [build-dir] [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-5}
server="$build/backend/tavol-server"
[ -x "$server" ] || { echo "build $server first" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (scripts/install-deps.sh)" >&2; exit 1; }
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$server" --port 0 --data-dir "$work" --create-project bench --bench-noop --threads 16 \
  >"$work/out" 2>/dev/null &
pid=$!
for _ in $(seq 100); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/out")
player=$(curl -s -d 'email=bench@example.org&password=bench-password&proyectId=bench' "${url}users/registerFromApp" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["STUDENTS"][0]["studentId"])')
cat >"$work/post.lua" <<LUA
counter = 0
request = function()
  counter = counter + 1
  local body = "studentId=$player&proyectId=bench&robPoints=5&success=3&slotId=slot" .. (counter % 500) ..
               "&course=1&comodines=1&lastUpdate=03%2F07%2F2024+09%3A05%3A03"
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end
LUA
run() {  # path connections -> "rps p99"
  wrk -t "$(( $2 < 4 ? $2 : 4 ))" -c "$2" -d "${seconds}s" --latency -s "$work/post.lua" "${url}$1" 2>/dev/null |
    awk '/Requests\/sec/ {rps=$2} /^ +99%/ {p99=$2} END {print rps, p99}'
}
printf '%-12s %14s %10s %14s %10s %8s\n' connections "save req/s" "save p99" "noop req/s" "noop p99" ratio
for c in 1 16 256; do
  read -r srps sp99 <<<"$(run fenda/saveProgress "$c")"
  read -r nrps np99 <<<"$(run bench/noop "$c")"
  ratio=$(python3 -c "print(f'{$srps/$nrps:.2f}')")
  printf '%-12s %14s %10s %14s %10s %8s\n' "$c" "$srps" "$sp99" "$nrps" "$np99" "$ratio"
done
