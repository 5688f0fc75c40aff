#!/usr/bin/env bash
# Runs the real program, built by scripts/build_demo.sh, against the demo sites over HTTPS on
# loopback, as a user would run it, and checks its console output, exit status and coupon file.
# Needs root; skips (status 77) without it.
# Usage: demo_run_test.sh CASE DEMO_BUILD_DIR OFFER_PORT CARD_PORT CA_DIR
#   normal         both sites whole: every coupon once, whatever way its page delivers it; the
#                  offer of a listing line that names two offers is the first one's
#   card-refused   the card site refuses connections: the connection-failure path
#   redirect-loop  an offer page redirects without end: the run fails on that link
#   file-link      a card links to file:///etc/passwd: the run fails on that link, reads nothing
#   wide-link      one more card, whose coupon link holds letters outside windows-1252: written
#                  as the page gives it, in UTF-8
#   progress-line  an offer page is held for 4 seconds: redirected, the output is unchanged; on a
#                  pseudo-terminal, a status line with growing seconds, gone at the end
set -euo pipefail
case_name=$1
demo_build=$2
offer_port=$3
card_port=$4
ca_dir=$5
source "$(dirname "$0")/demo_lib.sh"

pause="Press any key to continue . . . "

# check_failure LINK DETAIL_PATTERN: the run stopped with one failure line naming LINK and a
# detail matching DETAIL_PATTERN, exit status 1, and the file holding only its date line.
check_failure() {
  local line
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  line=$(tail -n 2 "$work/out" | head -n 1)
  # shellcheck disable=SC2254
  case "$line" in
    "[-] Failed to fetch $1: "$2) ;;
    *) fail "unexpected failure line: $line" ;;
  esac
  expect_output "$line" "$pause"
  expect_file
  if grep -q "root:" "$work/out" "$file"; then fail "local file contents were read"; fi
}

# check_coupons [LINK...]: the run ended normally, and the file holds the demo's coupon links and
# the LINKs, each once.
check_coupons() {
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  expect_output "[+] Please check the file named UdemyCoupons.txt" "[+] File Location : $file" \
    "$pause"
  # Links come in no defined order: the layout is checked in the file's own order, the links
  # as a sorted list (so a duplicate still shows).
  sed -n '3~2p' "$file" >"$work/links"
  mapfile -t links <"$work/links"
  expect_file "${links[@]}"
  { cat "$source_dir/tests/e2e/demo_run_coupons.expected"; [ $# -eq 0 ] || printf '%s\n' "$@"; } |
    LC_ALL=C sort >"$work/want"
  LC_ALL=C sort "$work/links" >"$work/got"
  cmp -s "$work/want" "$work/got" || { diff "$work/want" "$work/got" || true
    fail "coupon links differ"; }
}

case "$case_name" in
  normal)
    start_sites
    run_zab
    check_coupons
    # The listing lines whose offer path runs past its href reach the site percent-encoded,
    # exactly as a browser sends them; the site's redirect then leads to the offer.
    for target in \
      "/offer/graphic-design-with-inkscape%22%20title=%22Graphic%20Design%20with%20Inkscape" \
      "/offer/machine-learning-a-to-z%22%3EMachine%20Learning%20A%20to%20Z%3C/a%3E%20&middot;%20%3Ca%20rel=%22bookmark%22%20href=%22/offer/react-hooks-in-depth"
    do
      grep -qxF "offer \"GET $target HTTP/1.1\" 301 -" "$work/sites.log" ||
        fail "the site never received GET $target"
    done
    ;;
  card-refused)
    start_sites --card-site refuse
    run_zab
    [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
    expect_output "[-] Please check your internet connection and try again!" "$pause"
    expect_file
    ;;
  redirect-loop)
    start_sites --scenario redirect-loop
    run_zab
    check_failure "https://www.offers.localhost:$offer_port/offer/limited-time-deal" \
      "Maximum (30) redirects followed*"
    ;;
  file-link)
    start_sites --scenario file-link
    run_zab
    check_failure "file:///etc/passwd" 'not an absolute http or https link'
    ;;
  wide-link)
    start_sites --scenario wide-link
    run_zab
    check_coupons "https://www.udemy.com/course/русский-café/?couponCode=ZIMA2026"
    ;;
  progress-line)
    # Redirected, the output is the same as ever; on a terminal, a status line shows while the
    # slow page is held and is gone when the run ends.
    start_sites --scenario slow-page
    run_zab
    check_coupons
    /usr/bin/python3 "$source_dir/tests/e2e/pty_run.py" "$work/out" --held-page -- \
      runuser -u "$user" -- env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY \
      -u all_proxy -u ALL_PROXY TERM=xterm "$work/zab" || fail "the run on a terminal"
    ;;
  *)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac
stop_demo_sites
echo "demo run ($case_name): output, exit status and coupon file as expected"
