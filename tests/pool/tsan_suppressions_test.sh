#!/usr/bin/env bash
# Runs the race probe's cases (tests/pool/tsan_race_probe.cc, a ThreadSanitizer build) with the
# options scripts/test.sh gives the threaded tests and fails unless the suppressions file hides
# the pool's hand-over of a job's exception and nothing else the probe plants: the real races,
# one through an exception's release outside the pool and one inside a pool's job, must still be
# reported. The hand-over case is also run without the file, where it must be reported, so that
# its silence under the file is the suppression's doing.
#   bash tests/pool/tsan_suppressions_test.sh PROBE SUPPRESSIONS
set -euo pipefail
probe=$1
suppressions=$2

# case, suppressions file ("none": no file), what ThreadSanitizer must do
checks=(
  "pool-exception-hand-over $suppressions quiet"
  "pool-exception-hand-over none reported"
  "exception-read-after-release $suppressions reported"
  "pool-job-races-its-caller $suppressions reported"
)

failures=0
for check in "${checks[@]}"; do
  read -r name file expected <<<"$check"
  options="halt_on_error=1 exitcode=66"
  if [ "$file" != none ]; then options+=" suppressions=$file"; fi
  status=0
  log=$(TSAN_OPTIONS=$options "$probe" "$name" 2>&1) || status=$?
  reports=$(grep -c '^WARNING: ThreadSanitizer: ' <<<"$log" || true)
  case "$expected:$status:$reports" in
    quiet:0:0 | reported:66:1) echo "PASS: $name, suppressions $file: $expected" ;;
    *)
      echo "FAIL: $name, suppressions $file: expected $expected, got status $status and" \
        "$reports reports; its output:"
      echo "$log"
      failures=$((failures + 1))
      ;;
  esac
done
exit $((failures > 0))
