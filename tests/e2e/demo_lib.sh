# Sourced by the end-to-end tests that run the real program against the demo sites. It runs the
# program as a throwaway user whose home lies in a temporary directory (the program takes its
# desktop from the user database, so no real desktop is touched), with standard input closed, and
# starts and stops the demo sites around it. Everything it starts is bounded in time and stopped
# on exit.
#
# Set before sourcing: demo_build (the build made by scripts/build_demo.sh), offer_port, card_port,
# ca_dir (the authority's folder that build trusts).

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root to make a throwaway user"; exit 77; }

source "$source_dir/scripts/throwaway_user.sh"
source "$source_dir/scripts/demo_sites.sh"
at_cleanup() { stop_demo_sites; }
make_throwaway_user zabdemo
file="$work/home/Desktop/UdemyCoupons.txt"

fail() {
  echo "FAIL: $*"
  for part in out err sites.log sites.err; do
    [ -f "$work/$part" ] && { echo "--- $part:"; cat "$work/$part"; }
  done
  exit 1
}

# start_sites [demo site options]: starts the demo sites and waits until they listen.
start_sites() {
  start_demo_sites "$work/ready" "$work/sites.err" --ca-dir "$ca_dir" \
    --offer-port "$offer_port" --card-port "$card_port" --max-seconds 180 \
    --log "$work/sites.log" "$@" || fail "$demo_sites_failure"
}

# run_zab: runs the program as the throwaway user; sets status, day_before and day_after.
run_zab() {
  runuser -u "$user" -- test -r "$ca_dir/ca.pem" ||
    fail "$user cannot read $ca_dir/ca.pem: its directories must be world-readable"
  # A copy, so the user needs no way into the folders of the checkout.
  install -m 755 "$demo_build/zab" "$work/zab"
  day_before=$(date +%F)
  status=0
  # No proxy can reach sites on loopback.
  timeout 120 runuser -u "$user" -- env -u http_proxy -u https_proxy -u HTTP_PROXY \
    -u HTTPS_PROXY -u all_proxy -u ALL_PROXY "$work/zab" 0<&- >"$work/out" 2>"$work/err" ||
    status=$?
  day_after=$(date +%F)
  [ "$status" -ne 124 ] || fail "the program did not end in time"
  [ -s "$work/err" ] && fail "unexpected output on standard error"
  [ -f "$file" ] || fail "no coupon file at $file"
}

# expect_output LINE...: the whole console output is the banner and the run's first lines, then
# the given lines.
expect_output() {
  { sed "s|@PATH@|$file|" "$source_dir/tests/e2e/demo_run_head.expected"; printf '%s\n' "$@"; } \
    >"$work/expected"
  cmp -s "$work/expected" "$work/out" || { diff "$work/expected" "$work/out" || true
    fail "output differs"; }
}

# expect_file [LINK...]: the coupon file holds the run's date line, an empty line, and each LINK
# followed by an empty line.
expect_file() {
  local day
  for day in "$day_before" "$day_after"; do
    { printf '%s\n\n' "$day"; [ $# -eq 0 ] || printf '%s\n\n' "$@"; } | cmp -s - "$file" &&
      return 0
  done
  fail "coupon file holds: $(od -An -c "$file" | tr -s ' ' | head -c 2000)"
}
