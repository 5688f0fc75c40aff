#!/usr/bin/env bash
# Installs what is needed, checks the sources' format, the layers' includes and that what has one
# home is not written again elsewhere (scripts/check_format.sh, scripts/check_layers.sh,
# scripts/check_one_home.py), builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs all tests; then runs the tests of the threaded parts (the
# worker pool, the collection run and the whole run) once more under ThreadSanitizer, where any
# report fails them; then cross-builds the Windows program and runs its tests under Wine
# (windows/test.sh), unless ZAB_SKIP_WINDOWS=1 leaves that out of a quick local round;
# last, checks the release builds (release/test.sh: the Linux Release program's hardening,
# and, with Windows, the release zip built twice to the same bytes and started under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
bash scripts/check_format.sh
bash scripts/check_layers.sh
python3 scripts/check_one_home.py
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DZAB_SANITIZE=ON >/dev/null
# The schemas of the bill of materials' test, from the npm registry, before any test runs.
bash release/cyclonedx_schemas.sh build-test/cyclonedx >/dev/null
cmake --build build-test -j "$(nproc)"
ctest --test-dir build-test --output-on-failure -j "$(nproc)"

threaded_tests=(worker_pool_test collection_run_test driver_test)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DZAB_SANITIZE_THREAD=ON >/dev/null
cmake --build build-tsan -j "$(nproc)" --target "${threaded_tests[@]}" tsan_race_probe
# tests/tsan_suppressions.txt: what ThreadSanitizer cannot see through in the C++ runtime.
for test in "${threaded_tests[@]}"; do
  TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$PWD/tests/tsan_suppressions.txt" \
    "build-tsan/tests/$test" --gtest_brief=1
done
# The suppressions hide the pool's own hand-over of an exception and no race planted elsewhere.
bash tests/pool/tsan_suppressions_test.sh build-tsan/tests/tsan_race_probe \
  "$PWD/tests/tsan_suppressions.txt"

if [ "${ZAB_SKIP_WINDOWS:-0}" != 1 ]; then
  bash windows/test.sh
fi

bash release/test.sh
