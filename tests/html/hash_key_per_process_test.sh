#!/usr/bin/env bash
# Runs the hash key probe (tests/html/hash_key_probe.cc) twice, each in a process of its own, and
# fails unless each run's key is not all zeros and the two runs differ in their key and in the
# hash of a name: the name indexes' key must be a secret of each process, not a constant that a
# page could be built against.
#   bash tests/html/hash_key_per_process_test.sh PROBE [EMULATOR]
# EMULATOR (windows/wine_run.sh for the Windows build) runs PROBE when given.
set -euo pipefail
probe=$1
emulator=${2:-}

run_probe() {
  if [ -n "$emulator" ]; then
    "$emulator" "$probe" </dev/null | tr -d '\r'
  else
    "$probe" </dev/null
  fi
}

first=$(run_probe)
second=$(run_probe)
echo "first run:"
echo "$first"
echo "second run:"
echo "$second"
for run in "$first" "$second"; do
  grep -Eq '^key [0-9a-f]{32}$' <<<"$run" || { echo "FAIL: no key in the probe's output"; exit 1; }
  grep -Eq '^hash of div [0-9a-f]{8}$' <<<"$run" || { echo "FAIL: no hash in the probe's output"; exit 1; }
  ! grep -Eq '^key 0{32}$' <<<"$run" || { echo "FAIL: a key of all zeros"; exit 1; }
done
key_of() { grep '^key ' <<<"$1"; }
hash_of() { grep '^hash of div ' <<<"$1"; }
[ "$(key_of "$first")" != "$(key_of "$second")" ] ||
  { echo "FAIL: two processes drew the same key"; exit 1; }
[ "$(hash_of "$first")" != "$(hash_of "$second")" ] ||
  { echo "FAIL: two processes hash a name alike"; exit 1; }
echo "PASS: each process draws a key of its own"
