#!/usr/bin/env bash
# Installs what is needed, builds zab and runs it in the foreground, as a user would.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DZAB_BUILD_TESTS=OFF >/dev/null
cmake --build build-release --target zab -j "$(nproc)" >/dev/null
status=0
./build-release/zab || status=$?
echo "zab exited with status $status"
exit "$status"
