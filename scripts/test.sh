#!/usr/bin/env bash
# Installs, builds and runs every test. With --sanitize: the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, in its own build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [ "${1:-}" = "--sanitize" ]; then
    build=build-sanitize
    options=(-DZELQUORN_SANITIZE=ON -DZELQUORN_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
else
    build=build
    options=()
fi
# Warnings are errors here, so that none creeps in.
cmake -S . -B "$build" -G Ninja -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "${options[@]}" >/dev/null
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
