#!/usr/bin/env bash
# Runs the real program, built by scripts/build_demo.sh, against the demo sites over HTTPS on
# loopback, in a network namespace of its own (tests/e2e/demo_lib.sh), as a user would run it, and
# checks its console output, exit status and coupon file. Needs root; skips (status 77) without it.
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
source "$(dirname "$0")/demo_lib.sh"
own_loopback "$0" "$@"
read_run_arguments "$@"
program=zab
make_work_dir zabdemo
file="$work/home/Desktop/UdemyCoupons.txt"
console_path=$file
pause=$'Press any key to continue . . . \n'

own_case() {
  case "$1" in
    progress-line)
      # Redirected, the output is the same as ever; on a terminal, a status line shows while the
      # slow page is held and is gone when the run ends.
      start_sites --scenario slow-page
      run_zab
      check_coupons
      user_command TERM=xterm
      /usr/bin/python3 "$source_dir/tests/e2e/pty_run.py" "$work/out" --held-page -- \
        "${run_command[@]}" "$work/$program" || fail "the run on a terminal"
      ;;
    *)
      echo "unknown case: $1" >&2
      exit 2
      ;;
  esac
}

run_case "$case_name" "https://www.udemy.com/course/русский-café/?couponCode=ZIMA2026"
echo "demo run ($case_name): output, exit status and coupon file as expected"
