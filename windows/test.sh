#!/usr/bin/env bash
# Builds zab.exe and the unit-test programs for 64-bit Windows (windows/build.sh), with
# every compiler warning an error, and runs under Wine the unit tests and the end-to-end runs of
# the Windows program against the demo sites on loopback.
#   bash windows/test.sh [BUILD_DIR]     # default build-windows
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-windows}
# gpg-agent: the test of the upstream signature check makes keys of its own to sign with.
bash scripts/install_deps.sh gpg-agent
# The runs under other ANSI code pages: Wine takes the code page from the locale.
bash scripts/install_locales.sh ja_JP.UTF-8 ru_RU.UTF-8
# A test run has the machine to itself: the libraries and the program build on every core.
ZAB_DEPS_JOBS=${ZAB_DEPS_JOBS:-$(nproc)} ZAB_BUILD_JOBS=${ZAB_BUILD_JOBS:-$(nproc)} \
  bash windows/build.sh "$build_dir" -DZAB_WARNINGS_AS_ERRORS=ON
# The demo build beside the tests takes one core; the tests under Wine the other.
ctest --test-dir "$build_dir" --output-on-failure -j 2
