#!/usr/bin/env bash
# Installs the Debian packages this project builds, tests and runs with.
# Idempotent: only packages that are missing are installed; nothing else is touched.
set -euo pipefail

packages=(
  # toolchain
  cmake g++ ninja-build ccache pkg-config clang-format git
  # engine and app libraries
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libspng-dev libdeflate-dev
  libsqlite3-dev libsqlitecpp-dev sqlite3 nlohmann-json3-dev libcurl4-openssl-dev curl
  libsodium-dev libgcrypt20-dev libsecret-1-dev
  # server: HTTP (Boost.Beast over Asio; httplib for the test clients); the PostgreSQL store (client library, and the server binaries its tests start)
  libboost1.81-dev libcpp-httplib-dev libpqxx-dev postgresql
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev
  # server: load benchmark, web pages in a headless browser (screenshots; forms driven through WebDriver)
  wrk chromium chromium-driver python3-selenium
  # server: two instances behind a load balancer (tests, deployment example, scale benchmark)
  haproxy
  # a real X display for the windowed end-to-end run
  xvfb xauth
  # content pipeline: font, dictionary, narration, pictures
  python3 fonts-sil-andika hunspell hunspell-es espeak-ng sox librsvg2-bin
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
