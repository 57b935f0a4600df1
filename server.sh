#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game's server. Extra arguments go to tavol-server
# (see ./server.sh --help), for example: ./server.sh --create-project tavol --port 8080
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh server
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j "$(nproc)" --target tavol-server tavol_catalogue >/dev/null
exec build/backend/tavol-server "$@"
