#!/usr/bin/env bash
# A flood of registrations from one address: how many the server accepts, how long the flood takes and the
# server's peak memory (VmHWM). Given a second tavol-server executable (e.g. one built from an older
# commit), runs the same flood against it in the same run and prints both rows and the ratios. Measured,
# never asserted.
#   bench/registration_flood.sh [tavol-server] [other tavol-server] [registrations] [parallel]
set -euo pipefail
cd "$(dirname "$0")/.."
server=${1:-build/backend/tavol-server}
other=${2:-}
count=${3:-200}
parallel=${4:-8}
for tool in curl python3 xargs; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# One flood against one executable: prints "accepted refused other seconds peak_MB".
flood() {
  local exe=$1 name=$2
  mkdir -p "$work/$name"
  "$exe" --port 0 --data-dir "$work/$name" --create-project bench >"$work/$name/out" 2>"$work/$name/err" &
  pid=$!
  local url=
  for _ in $(seq 100); do
    url=$(grep -o 'http://[^ ]*' "$work/$name/out" 2>/dev/null || true)
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || { echo "$exe did not start" >&2; exit 1; }
  local start end
  start=$(date +%s.%N)
  seq "$count" | xargs -P "$parallel" -I{} curl -s -d "email=flood{}@example.org&password=secreto123&proyectId=bench" \
    "${url}users/registerFromApp" -o "$work/$name/answer.{}"
  end=$(date +%s.%N)
  local peak
  peak=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  python3 - "$work/$name" "$count" "$start" "$end" "$peak" <<'PY'
import json, sys
folder, count, start, end, peak = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4]), int(sys.argv[5])
codes = []
for i in range(1, count + 1):
    try:
        codes.append(json.load(open(f"{folder}/answer.{i}")).get("CODE"))
    except Exception:
        codes.append(None)
print(codes.count(1), codes.count(-11), count - codes.count(1) - codes.count(-11), f"{end - start:.2f}", f"{peak / 1024:.0f}")
PY
}

printf '%-10s %9s %8s %6s %9s %8s\n' server accepted refused other seconds peak_MB
read -r a r o s m < <(flood "$server" this)
printf '%-10s %9s %8s %6s %9s %8s\n' this "$a" "$r" "$o" "$s" "$m"
if [ -n "$other" ]; then
  read -r a2 r2 o2 s2 m2 < <(flood "$other" other)
  printf '%-10s %9s %8s %6s %9s %8s\n' other "$a2" "$r2" "$o2" "$s2" "$m2"
  python3 -c "print(f'this/other: accepted {int($a)/max(int($a2),1):.2f}x, time {float($s)/float($s2):.2f}x, peak memory {int($m)/max(int($m2),1):.2f}x')"
fi
