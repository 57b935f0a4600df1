#!/usr/bin/env bash
# The server's web pages in headless Chromium: each page is rendered (screenshot) and its DOM read back to
# check what a screen reader needs (Spanish language, a label for every input, one heading) and that the
# reset link's page works once. Screenshots go to the folder given (docs/screenshots/ when refreshed by hand).
#   pages_chromium.sh SERVER_EXECUTABLE SCREENSHOT_DIR
set -euo pipefail
server=$1
shots=$2
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "chromium is not installed"; exit 77; }
mkdir -p "$shots"
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
"$server" --port 0 --data-dir "$work/data" --create-project tavol >"$work/out" 2>"$work/err" &
pid=$!
for _ in $(seq 100); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/out")
[ -n "$url" ] || { echo "server did not start"; cat "$work/err"; exit 1; }

curl -sf -d 'email=familia@example.org&password=secreto123&proyectId=tavol' "${url}users/registerFromApp" >/dev/null
curl -sf -d 'email=familia@example.org' "${url}users/newPass" | grep -q '"CODE":1'
link=$(grep -ho 'http://[^ ]*/web/restablecer?clave=[0-9a-f]*' "$work/data/mail/"*.eml | head -1)
[ -n "$link" ] || { echo "no reset link in the mail"; exit 1; }

chrome() {  # chrome OUTPUT_OPTION URL
  "$browser" --headless=new --no-sandbox --disable-gpu --disable-dev-shm-usage --hide-scrollbars \
    --user-data-dir="$work/profile" --window-size=1024,900 "$@" 2>/dev/null
}
fail=0
check() {  # check NAME URL TEXT...
  local name=$1 page=$2
  shift 2
  chrome --screenshot="$shots/server_$name.png" "$page" >/dev/null
  [ -s "$shots/server_$name.png" ] || { echo "$name: no screenshot"; fail=1; }
  local dom
  dom=$(chrome --dump-dom "$page")
  grep -q '<html lang="es">' <<<"$dom" || { echo "$name: no lang=es"; fail=1; }
  [ "$(grep -o '<h1>' <<<"$dom" | wc -l)" -eq 1 ] || { echo "$name: not one h1"; fail=1; }
  # Every visible input has a label pointing at it.
  for id in $(grep -o '<input id="[^"]*"' <<<"$dom" | sed 's/.*id="//;s/"//'); do
    grep -q "<label for=\"$id\"" <<<"$dom" || { echo "$name: input $id has no label"; fail=1; }
  done
  for text in "$@"; do
    grep -q "$text" <<<"$dom" || { echo "$name: missing '$text'"; fail=1; }
  done
}
check privacy "${url}web/privacidad" "Política de privacidad" "argon2id"
check change_password "${url}web/cambiar-contrasena" 'name="actual"' 'name="nueva"'
check reset_link "$link" 'name="clave"' "una sola vez"
# The link is used once (by curl, as a browser's form would post it), then the page says so.
secret=${link##*clave=}
curl -sf -d "clave=$secret&nueva=nuevaclave1&repite=nuevaclave1" "${url}web/restablecer" | grep -q 'Contraseña guardada'
check reset_link_used "$link" "ya se ha usado"
curl -sf -d 'email=familia@example.org&password=nuevaclave1&proyectId=tavol&deviceId=d' "${url}users/loginFromApp" |
  grep -q '"CODE":1' || { echo "new password does not log in"; fail=1; }
# The signed-in pages: fetched with the session cookie, then rendered from the saved HTML (the style is inline).
school=$("$server" admin --data-dir "$work/data" create-school tavol "CEIP Las Flores")
echo 'clave-profe' | "$server" admin --data-dir "$work/data" create-teacher "$school" "Pilar Gómez" pilar@example.org >/dev/null
"$server" admin --data-dir "$work/data" create-students "$school" "Marta Ruiz" "Iker Sanz" "Lucía Pérez" >"$work/codes"
first=$(head -1 "$work/codes" | cut -f2)
"$server" admin --data-dir "$work/data" set-reinforcement "$first" slot_pri_ort_01:1 slot_pri_gra_02:1 >/dev/null
curl -sf -c "$work/jar" -d 'email=pilar@example.org&password=clave-profe' "${url}web/profesorado/entrar" >/dev/null
curl -sf -b "$work/jar" "${url}web/profesorado" >"$work/teacher.html"
check teacher "file://$work/teacher.html" "$(head -1 "$work/codes" | cut -f1)" "Unidades completadas"
player=$(curl -sf -d 'email=familia@example.org&password=nuevaclave1&proyectId=tavol&deviceId=d' "${url}users/loginFromApp" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["STUDENTS"][0]["studentId"])')
for slot in slot_pri_ort_01 slot_pri_ort_02 slot_pri_gra_01; do
  curl -sf -d "studentId=$player&proyectId=tavol&robPoints=12&success=6&slotId=$slot&course=1&comodines=2&lastUpdate=03%2F15%2F2026+10%3A20%3A30" \
    "${url}fenda/saveProgress" >/dev/null
done
curl -sf -c "$work/jar2" -d 'email=familia@example.org&password=nuevaclave1' "${url}web/familia/entrar" >/dev/null
curl -sf -b "$work/jar2" "${url}web/familia" >"$work/family.html"
check family "file://$work/family.html" "«mp» y «mb»" "12 puntos"
[ "$fail" -eq 0 ] && echo "pages ok: $(ls "$shots"/server_*.png | wc -l) screenshots in $shots"
exit "$fail"
