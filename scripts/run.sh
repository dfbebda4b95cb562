#!/usr/bin/env bash
# Installs, builds and starts Zelquorn.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target zelquorn
exec build/bin/zelquorn
