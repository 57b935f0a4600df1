#!/usr/bin/env bash
# Installs the Debian packages this project builds, runs and tests with, by purpose:
#   install-deps.sh play     building the game and its catalogue, and playing it (./run.sh)
#   install-deps.sh server   that, and building and running the server (./server.sh)
#   install-deps.sh test     everything: the test suite, benchmarks and packaging checks (./test.sh, CI)
# With no argument: test. Idempotent: only packages that are missing are installed; nothing else is touched.
set -euo pipefail

purpose="${1:-test}"

play=(
  # toolchain
  cmake g++ ninja-build ccache pkg-config git python3
  # engine and app libraries
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libspng-dev libdeflate-dev
  libsqlite3-dev libsqlitecpp-dev nlohmann-json3-dev libcurl4-openssl-dev
  libsodium-dev libgcrypt20-dev libsecret-1-dev
  # the server's libraries: the build configures both programs (Boost.Beast over Asio, the PostgreSQL client)
  libboost1.81-dev libpqxx-dev
  # the test and benchmark libraries the build configures (headers and static libraries only)
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libcpp-httplib-dev
  # content pipeline: font, dictionary, narration, pictures
  fonts-sil-andika hunspell hunspell-es espeak-ng sox librsvg2-bin
)
server=(
  # the administration's backups and checks
  sqlite3 curl
)
test=(
  clang-format
  # the PostgreSQL store's tests start the server binaries of a throwaway cluster
  postgresql
  # server: load benchmark, web pages in a headless browser (screenshots; forms driven through WebDriver)
  wrk chromium chromium-driver python3-selenium
  # server: two instances behind a load balancer (tests, deployment example, scale benchmark)
  haproxy
  # a real X display for the windowed end-to-end run
  xvfb xauth
  # the Debian packages: their checks, and the clean install into a fresh Debian root
  lintian appstream help2man debootstrap
)

case "$purpose" in
  play) packages=("${play[@]}") ;;
  server) packages=("${play[@]}" "${server[@]}") ;;
  test) packages=("${play[@]}" "${server[@]}" "${test[@]}") ;;
  *)
    echo "usage: $0 [play|server|test]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages ($purpose): ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
