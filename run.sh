#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game. Extra arguments go to tavol (see ./run.sh --help).
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh play
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j "$(nproc)" --target tavol tavol_catalogue >/dev/null
exec build/app/tavol "$@"
