#!/usr/bin/env bash
# Checks every tracked C++ source against .clang-format, changing nothing; lists the files that
# differ and fails if any does. Fix them with: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh clang-format
mapfile -t sources < <(git ls-files '*.cc' '*.h')
clang-format --dry-run -Werror "${sources[@]}"
echo "clang-format: ${#sources[@]} files as .clang-format has them"
