#!/usr/bin/env bash
# Runs the real program as a user would on a machine without network: a throwaway account (so no
# real desktop is touched), no standard input, and a network namespace of its own, made the way
# every end-to-end test gets one (tests/e2e/own_loopback.sh). Its loopback is up, as on any
# machine that is offline, and nothing listens there, so every site is unreachable; a loopback
# down would test no more, since with no name server to reach no site's name resolves. Where no
# namespace can be made, the machine's own lack of network has to do. Needs root; skips (status
# 77) without it.
# Usage: offline_run_test.sh ZAB_BINARY EXPECTED_OUTPUT
set -euo pipefail
binary=$1
expected=$2
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root to make a throwaway user"; exit 77; }
source "$(dirname "$0")/own_loopback.sh"
own_loopback "$0" "$@"

source "$(dirname "$0")/../../shell/throwaway_user.sh"
make_throwaway_user zabtest
install -m 755 "$binary" "$work/zab"

day_before=$(date +%F)
status=0
runuser -u "$user" -- "$work/zab" 0<&- >"$work/out" 2>"$work/err" || status=$?
day_after=$(date +%F)

fail() { echo "FAIL: $*"; echo "--- output:"; cat "$work/out"; echo "--- errors:"; cat "$work/err"; exit 1; }
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
file="$work/home/Desktop/UdemyCoupons.txt"
sed "s|@PATH@|$file|" "$expected" >"$work/expected"
cmp -s "$work/expected" "$work/out" || { diff "$work/expected" "$work/out" || true; fail "output differs"; }
[ -s "$work/err" ] && fail "unexpected output on standard error"
[ -f "$file" ] || fail "no coupon file at $file"
content=$(od -An -c "$file" | tr -s ' ')
printf '%s\n\n' "$day_before" | cmp -s - "$file" || printf '%s\n\n' "$day_after" | cmp -s - "$file" ||
  fail "coupon file holds:$content"
[ "$(stat -c %U "$file")" = "$user" ] || fail "coupon file not owned by the user who ran the program"
echo "offline run: output, exit status and coupon file as expected"
