#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs the whole test suite.
#   ./test.sh                 normal build in build/
#   ./test.sh --sanitize      AddressSanitizer + UBSan build in build-asan/
#   extra arguments after -- go to ctest (for example: ./test.sh -- -R Tween)
set -euo pipefail
cd "$(dirname "$0")"

build_dir=build
cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) build_dir=build-asan; cmake_args=(-DCMAKE_BUILD_TYPE=Debug -DTAVOL_SANITIZE=ON -DTAVOL_BUILD_BENCHMARKS=OFF) ;;
    --) shift; ctest_args+=("$@"); break ;;
    *) ctest_args+=("$1") ;;
  esac
  shift
done
if [ "${CI:-}" = "true" ]; then cmake_args+=(-DTAVOL_WARNINGS_AS_ERRORS=ON); fi

bash scripts/install-deps.sh test
jobs=$(nproc)
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja "${cmake_args[@]}"
else
  cmake "$build_dir" "${cmake_args[@]}" >/dev/null
fi
cmake --build "$build_dir" -j "$jobs"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${ctest_args[@]}"
