#!/usr/bin/env bash
# The Debian packages on a fresh Debian 12: builds tavol and tavol-server (cpack), installs them with apt
# into a new root made by debootstrap (its default package source), runs the installed game headless to
# Home and the installed server to its status probe, administers the installed data folder, and removes
# both packages again (purged: nothing of theirs is left).
#   scripts/clean-install-test.sh [BUILD_DIR]     (default: build)
# Exit 0 when it passed, 77 when it cannot run here (no root, no debootstrap, no package source), with the
# reason; anything else is a failure. The base system's packages are kept in BUILD_DIR/clean-install/ so
# the next run downloads nothing again; every run still starts from a new root.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${1:-build}"
suite=bookworm

skip() {
  echo "clean-install-test: SKIPPED: $*"
  exit 77
}
step() { echo "clean-install-test: $*"; }

[ "$(id -u)" -eq 0 ] || skip "needs root (debootstrap and chroot)"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (scripts/install-deps.sh test)"
command -v cpack >/dev/null || skip "cpack is not installed"
[ -f "$build_dir/build.ninja" ] || skip "no configured build in $build_dir"

# The packages from this build.
step "building the packages in $build_dir/packages"
cmake --build "$build_dir" -j "$(nproc)" --target tavol tavol-server tavol_catalogue tavol_package_files >/dev/null
rm -rf "$build_dir/packages"
(cd "$build_dir" && cpack -G DEB -B packages >/dev/null)
debs=("$build_dir"/packages/tavol_*.deb "$build_dir"/packages/tavol-server_*.deb)
for deb in "${debs[@]}"; do [ -f "$deb" ] || { echo "clean-install-test: no package $deb" >&2; exit 1; }; done
if command -v lintian >/dev/null; then
  step "lintian"
  report="$(lintian "${debs[@]}" 2>/dev/null || true)"
  [ -z "$report" ] || echo "$report"
  if grep -q '^E: ' <<<"$report"; then
    echo "clean-install-test: lintian reports errors" >&2
    exit 1
  fi
fi

# A new root from the kept base packages (downloaded the first time).
cache="$(cd "$build_dir" && pwd)/clean-install"
mkdir -p "$cache"
base="$cache/$suite-minbase.tgz"
if [ ! -f "$base" ]; then
  step "downloading Debian 12's base packages (once)"
  debootstrap --variant=minbase --make-tarball="$base.part" "$suite" "$cache/make" >"$cache/make.log" 2>&1 ||
    { rm -rf "$cache/make" "$base.part"; tail -5 "$cache/make.log"; skip "debootstrap could not reach its package source"; }
  rm -rf "$cache/make"
  mv "$base.part" "$base"
fi
root="$(mktemp -d /var/tmp/tavol-clean-root.XXXXXX)"
chmod 755 "$root"
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
step "making a fresh Debian 12 root in $root"
debootstrap --variant=minbase --unpack-tarball="$base" "$suite" "$root" >"$cache/root.log" 2>&1 ||
  { tail -20 "$cache/root.log"; echo "clean-install-test: debootstrap failed" >&2; exit 1; }
mount -t proc proc "$root/proc"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
# No service starts inside the root (there is no systemd running in it).
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

step "installing both packages with apt"
mkdir -p "$root/tmp/debs"
cp "${debs[@]}" "$root/tmp/debs/"
in_root apt-get update -qq
before="$(in_root dpkg-query -W -f='${Status}\n' | grep -c ' ok installed$')"
in_debs=()
for deb in "${debs[@]}"; do in_debs+=("/tmp/debs/$(basename "$deb")"); done
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${in_debs[@]}" \
  >"$cache/install.log" 2>&1 ||
  { tail -30 "$cache/install.log"; echo "clean-install-test: apt could not install the packages" >&2; exit 1; }
in_root dpkg-query -W -f='${Package} ${Version} ${Status}\n' tavol tavol-server
after="$(in_root dpkg-query -W -f='${Status}\n' | grep -c ' ok installed$')"
step "  $((after - before)) packages installed in all (both and their dependencies, from apt)"

fail() {
  echo "clean-install-test: FAILED: $*" >&2
  exit 1
}
for f in /usr/bin/tavol /usr/bin/tavol-server /usr/share/tavol/catalogue/manifest.json \
  /usr/share/applications/es.tavol.Tavol.desktop /usr/share/metainfo/es.tavol.Tavol.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/es.tavol.Tavol.svg /usr/share/man/man1/tavol.1.gz \
  /usr/share/man/man1/tavol-server.1.gz /lib/systemd/system/tavol-server.service /etc/tavol/tavol-server.conf; do
  [ -e "$root$f" ] || fail "$f is not installed"
done
grep -qx /etc/tavol/tavol-server.conf "$root/var/lib/dpkg/info/tavol-server.conffiles" || fail "the configuration is no conffile"
if command -v systemd-analyze >/dev/null; then
  # Checked with this machine's systemd (the root runs none), on the installed unit with its program.
  step "the installed unit: systemd-analyze verify and security"
  mkdir -p "$root/tmp/unit"
  sed "s|^ExecStart=/usr/bin/tavol-server|ExecStart=$root/usr/bin/tavol-server|" \
    "$root/lib/systemd/system/tavol-server.service" >"$root/tmp/unit/tavol-server.service"
  systemd-analyze verify --man=no "$root/tmp/unit/tavol-server.service" || fail "systemd-analyze verify"
  systemd-analyze security --offline=yes "$root/tmp/unit/tavol-server.service" 2>&1 | tail -1
fi

# The game, headless, from its first screen to Home, on the installed catalogue with no options but the
# headless ones; the player's data in the XDG data folder.
step "the installed game, headless, to Home"
mkdir -p "$root/tmp/player"
cat >"$root/tmp/home.script" <<'SCRIPT'
wait-scene Home 60
wait-object BtnRobot 10
expect-active BtnCurso1
wait-text BtnLogin "INICIAR SESIÓN" 10
wait 2
screenshot /tmp/home.png
quit
SCRIPT
in_root env HOME=/tmp/player SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
  tavol --headless --time fast --script /tmp/home.script >"$cache/game.log" 2>&1 ||
  { tail -20 "$cache/game.log"; fail "the game did not reach Home"; }
[ -s "$root/tmp/home.png" ] || fail "no screenshot of Home"
cp "$root/tmp/home.png" "$cache/home.png"
[ -d "$root/tmp/player/.local/share/tavol" ] || fail "no player data in ~/.local/share/tavol"
step "  Home reached; player data in ~/.local/share/tavol: $(ls "$root/tmp/player/.local/share/tavol" | tr '\n' ' ')"

# The server with the installed configuration (on loopback and a free port here), its status probe and
# its catalogue, then the administration against the installed data folder.
step "the installed server, to its status probe"
# exec all the way down: the background job's process is the server, which the SIGTERM below reaches.
(exec chroot "$root" env -i PATH=/usr/bin:/bin LANG=C.UTF-8 tavol-server --config /etc/tavol/tavol-server.conf \
  --host 127.0.0.1 --port 0 >"$root/tmp/server.out" 2>"$root/tmp/server.err") &
server=$!
url=""
for _ in $(seq 1 100); do
  url="$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$root/tmp/server.out")"
  [ -n "$url" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[ -n "$url" ] || { cat "$root/tmp/server.err"; fail "the server did not start"; }
# The root shares this machine's network: the probe is sent from outside it.
probe="$(curl -s -o /dev/null -w '%{http_code}' "$url" || true)"
[ "$probe" = 200 ] || fail "status probe answered '$probe'"
manifest="$(curl -s -o /dev/null -w '%{http_code}' "${url}content/manifest.json" || true)"
[ "$manifest" = 200 ] || fail "the game package's catalogue is not served (${url}content/manifest.json: $manifest)"
kill -TERM "$server"
wait "$server" || { cat "$root/tmp/server.err"; fail "the server did not stop cleanly on SIGTERM"; }
step "  status probe 200 at $url, catalogue served from /usr/share/tavol/catalogue"
# Under systemd the folder belongs to the user the service is given (DynamicUser): root's admin commands
# work as that user, so the files stay the service's.
chown -R 61234:61234 "$root/var/lib/tavol"
school="$(in_root tavol-server admin create-school tavol "CEIP de prueba")" || fail "admin create-school"
in_root tavol-server admin create-students "$school" Ana Luis >/dev/null || fail "admin create-students"
[ "$(in_root tavol-server admin list-students "$school" | wc -l)" = 2 ] || fail "admin list-students"
[ -f "$root/var/lib/tavol/tavol.db" ] || fail "no database in /var/lib/tavol"
owners="$(stat -c '%u:%g' "$root"/var/lib/tavol/tavol.db* | sort -u | tr '\n' ' ')"
[ "$owners" = "61234:61234 " ] || fail "admin left files of another owner in /var/lib/tavol: $owners"
step "  admin works on /var/lib/tavol (school $school, 2 students)"

step "removing both packages"
in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq tavol tavol-server >"$cache/remove.log" 2>&1 ||
  { tail -20 "$cache/remove.log"; fail "apt could not remove the packages"; }
for f in /usr/bin/tavol /usr/bin/tavol-server /usr/share/tavol /etc/tavol /var/lib/tavol \
  /lib/systemd/system/tavol-server.service /usr/share/doc/tavol /usr/share/doc/tavol-server; do
  [ ! -e "$root$f" ] || fail "$f is left after the purge"
done
if in_root dpkg-query -W -f='${Package} ${Status}\n' tavol tavol-server 2>/dev/null | grep ' ok installed$'; then
  fail "still installed"
fi
echo "clean-install-test: PASSED"
