#!/usr/bin/env bash
# Runs zab.exe of a Windows demo build (scripts/build_demo.sh with the MinGW-w64 toolchain) under
# Wine against the demo sites over HTTPS on loopback, and checks its console output, exit status
# and coupon file. Windows writes both in its ANSI code page (windows-1252 in Wine's prefix) with
# CR LF line ends.
# Usage: wine_demo_run_test.sh CASE DEMO_BUILD_DIR OFFER_PORT CARD_PORT CA_DIR
#   normal, card-refused, redirect-loop, file-link
#                    as in demo_run_test.sh
#   wide-link        a coupon link with letters outside windows-1252: those are written
#                    percent-encoded as UTF-8, the others as the code page's own bytes
#   wrong-authority  the sites' certificate comes from an authority the build does not trust
#   wrong-name       the sites' certificate names another host
#                    (both: refused before a request, the connection-failure path)
set -euo pipefail
case_name=$1
demo_build=$2
offer_port=$3
card_port=$4
ca_dir=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/scripts/demo_sites.sh"
wine_run="$source_dir/cmake/wine_run.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zab-wine-demo.XXXXXX")
trap 'stop_demo_sites; rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  for part in out err sites.log sites.err; do
    [ -f "$work/$part" ] && { echo "--- $part:"; cat -A "$work/$part" | head -c 20000; }
  done
  exit 1
}

# A Wine prefix apart from the unit tests', whose registry a test of the Internet settings
# changes for a moment (a proxy there would lead these runs astray). The program puts the file
# where its login name leads.
wine_dir=${TMPDIR:-/tmp}/zab-win-wine-demo-$(id -u)
export ZAB_WINE_DIR=$wine_dir
login=$(bash "$wine_run" cmd /c "echo %USERNAME%" </dev/null | tr -d '\r\n')
[ -n "$login" ] || fail "Wine gives no user name"
windows_path="C:\\Users\\$login\\Desktop\\UdemyCoupons.txt"
file="$wine_dir/prefix/drive_c/users/$login/Desktop/UdemyCoupons.txt"
pause="Press any key to continue... "

# Lines of UTF-8 text as Windows writes them here.
as_windows() { iconv -f UTF-8 -t WINDOWS-1252 | sed 's/$/\r/'; }

start_sites() {
  start_demo_sites "$work/ready" "$work/sites.err" --offer-port "$offer_port" \
    --card-port "$card_port" --max-seconds 180 --log "$work/sites.log" "$@" ||
    fail "$demo_sites_failure"
}

run_zab() {
  cp "$demo_build/zab.exe" "$work/zab.exe"
  rm -f "$file"
  day_before=$(date +%F)
  status=0
  timeout 120 env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy \
    -u ALL_PROXY bash "$wine_run" "$work/zab.exe" </dev/null >"$work/out" 2>"$work/err" ||
    status=$?
  day_after=$(date +%F)
  [ "$status" -ne 124 ] || fail "the program did not end in time"
  [ -s "$work/err" ] && fail "unexpected output on standard error"
  [ -f "$file" ] || fail "no coupon file at $file"
}

# expect_output LINE...: the banner and the run's first lines, then the LINEs, then the pause's
# prompt, which ends no line.
expect_output() {
  # perl, not sed: a Windows path's backslashes would be read as escapes.
  { { ZAB_PATH=$windows_path perl -pe 's/\@PATH\@/$ENV{ZAB_PATH}/g' \
        "$source_dir/tests/e2e/demo_run_head.expected"
      [ $# -eq 0 ] || printf '%s\n' "$@"; } | as_windows
    printf '%s' "$pause"; } >"$work/expected"
  cmp -s "$work/expected" "$work/out" || { diff <(cat -A "$work/expected") <(cat -A "$work/out") ||
    true; fail "output differs"; }
}

# expect_file [LINK...]: the date line, an empty line, and each LINK (UTF-8, written as Windows
# writes it) followed by an empty line.
expect_file() {
  local day
  for day in "$day_before" "$day_after"; do
    { printf '%s\n\n' "$day"; [ $# -eq 0 ] || printf '%s\n\n' "$@"; } | as_windows |
      cmp -s - "$file" && return 0
  done
  fail "coupon file holds: $(od -An -c "$file" | tr -s ' ' | head -c 2000)"
}

# check_coupons [LINK...]: a normal end, with the demo's coupon links and the LINKs in the file,
# each once, in no defined order.
check_coupons() {
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  expect_output "[+] Please check the file named UdemyCoupons.txt" \
    "[+] File Location : $windows_path"
  tr -d '\r' <"$file" | sed -n '3~2p' | iconv -f WINDOWS-1252 -t UTF-8 >"$work/links"
  mapfile -t links <"$work/links"
  expect_file "${links[@]}"
  { cat "$source_dir/tests/e2e/demo_run_coupons.expected"; [ $# -eq 0 ] || printf '%s\n' "$@"; } |
    LC_ALL=C sort >"$work/want"
  LC_ALL=C sort "$work/links" >"$work/got"
  cmp -s "$work/want" "$work/got" || { diff "$work/want" "$work/got" || true
    fail "coupon links differ"; }
}

check_failure() {
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  local line
  line=$(tr -d '\r' <"$work/out" | tail -n 2 | head -n 1)
  # shellcheck disable=SC2254
  case "$line" in
    "[-] Failed to fetch $1: "$2) ;;
    *) fail "unexpected failure line: $line" ;;
  esac
  expect_output "$line"
  expect_file
}

check_refused_before_any_request() {
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  expect_output "[-] Please check your internet connection and try again!"
  expect_file
  if grep -q '"GET ' "$work/sites.log" 2>/dev/null; then fail "a request reached the sites"; fi
}

case "$case_name" in
  normal)
    start_sites --ca-dir "$ca_dir"
    run_zab
    check_coupons
    ;;
  wide-link)
    start_sites --ca-dir "$ca_dir" --scenario wide-link
    run_zab
    check_coupons "https://www.udemy.com/course/%D1%80%D1%83%D1%81%D1%81%D0%BA%D0%B8%D0%B9-café/?couponCode=ZIMA2026"
    ;;
  card-refused)
    start_sites --ca-dir "$ca_dir" --card-site refuse
    run_zab
    [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
    expect_output "[-] Please check your internet connection and try again!"
    expect_file
    ;;
  redirect-loop)
    start_sites --ca-dir "$ca_dir" --scenario redirect-loop
    run_zab
    check_failure "https://www.offers.localhost:$offer_port/offer/limited-time-deal" \
      "Maximum (30) redirects followed*"
    ;;
  file-link)
    start_sites --ca-dir "$ca_dir" --scenario file-link
    run_zab
    check_failure "file:///etc/passwd" 'not an absolute http or https link'
    ;;
  wrong-authority)
    # A valid authority, but not the one that signed the sites' certificate.
    (cd "$source_dir/demo" && python3 -B -c \
       'import sys, demo_ca; demo_ca.make(sys.argv[1], ["www.offers.localhost"])' "$ca_dir")
    start_sites --ca-dir "$work/other-ca"
    run_zab
    check_refused_before_any_request
    ;;
  wrong-name)
    start_sites --ca-dir "$ca_dir" --certificate-host www.elsewhere.localhost
    run_zab
    check_refused_before_any_request
    ;;
  *)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac
stop_demo_sites
echo "Windows demo run ($case_name): output, exit status and coupon file as expected"
