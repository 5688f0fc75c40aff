#!/usr/bin/env bash
# Runs zab.exe of a Windows demo build (scripts/build_demo.sh with the MinGW-w64 toolchain) under
# Wine against the demo sites over HTTPS on loopback, and checks its console output, exit status
# and coupon file. Windows writes both in its ANSI code page (windows-1252 in Wine's prefix unless
# a case chooses another locale) with CR LF line ends.
# Usage: wine_demo_run_test.sh CASE DEMO_BUILD_DIR OFFER_PORT CARD_PORT CA_DIR
#   normal, card-refused, redirect-loop, file-link
#                    as in demo_run_test.sh
#   wide-link        a coupon link with letters outside windows-1252: those are written
#                    percent-encoded as UTF-8, the others as the code page's own bytes
#   wrong-authority  the sites' certificate comes from an authority the build does not trust
#   wrong-name       the sites' certificate names another host
#                    (both: refused before a request, the connection-failure path)
#   desktop-missing  the prefix's Desktop folder is removed: the run makes it and writes the file
#                    there; with the user's folder itself gone, the run fails and makes neither
#   console          on a pseudo-terminal, where Wine gives the program a real console: a status
#                    line while a demo page is held, gone at the end; the final screen shows the
#                    banner, every message and the pause's prompt
#   latin-login      as a throwaway user whose login holds a letter of windows-1252 (zoë...),
#   cyrillic-login   and one whose login holds letters outside it (дарья...), with a coupon
#                    link of Japanese, Cyrillic, é and €: under code pages 1252, 932
#                    (ja_JP.UTF-8) and 1251 (ru_RU.UTF-8) the file lands in that user's Desktop,
#                    the console output and the file hold every character the code page has as
#                    its own bytes (932's double bytes too) and every other one percent-encoded
#                    as UTF-8; the Cyrillic login's name shows as itself in a console
#                    (needs root, skips without it)
set -euo pipefail
case_name=$1
demo_build=$2
offer_port=$3
card_port=$4
ca_dir=$5
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/scripts/demo_sites.sh"
wine_run="$source_dir/cmake/wine_run.sh"

fail() {
  echo "FAIL: $*"
  for part in out err sites.log sites.err; do
    [ -f "$work/$part" ] && { echo "--- $part:"; cat -A "$work/$part" | head -c 20000; }
  done
  exit 1
}

# Every run goes through run_wine, as the run's user (run_as: nobody else, or the throwaway user)
# in the run's Wine prefix. The cases of this user run in a prefix apart from the unit tests',
# whose registry a test of the Internet settings changes for a moment (a proxy there would lead
# these runs astray), and one for each demo build, so that the runs of two build trees never
# share a Desktop; a throwaway user has a prefix of its own in its home.
case "$case_name" in
  latin-login) login_letters=zoë ;;
  cyrillic-login) login_letters=дарья ;;
  *) login_letters= ;;
esac
if [ -n "$login_letters" ]; then
  [ "$(id -u)" -eq 0 ] || { echo "skipped: needs root to make a throwaway user"; exit 77; }
  source "$source_dir/scripts/throwaway_user.sh"
  # Wine's server lives on for a while after the last program; the user can go only without it.
  at_cleanup() {
    stop_demo_sites
    if [ -n "${wine_dir:-}" ] && [ -d "$wine_dir/prefix" ]; then
      runuser -u "$user" -- env WINEPREFIX="$wine_dir/prefix" wineserver -k 2>/dev/null || true
      runuser -u "$user" -- env WINEPREFIX="$wine_dir/prefix" wineserver -w 2>/dev/null || true
    fi
    [ -z "${wine_socket_dir:-}" ] || rm -rf "$wine_socket_dir"
  }
  make_throwaway_user "$login_letters" --badname
  run_as=(runuser -u "$user" --)
  # Copies, so the user needs no way into the folders of the checkout.
  install -m 755 "$wine_run" "$work/wine_run.sh"
  wine_run=$work/wine_run.sh
  wine_dir=$work/home/wine
  wine_socket_dir=/tmp/.wine-$(id -u "$user")
  login=$user
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/zab-wine-demo.XXXXXX")
  trap 'stop_demo_sites; rm -rf "$work"' EXIT
  run_as=()
  build_id=$(realpath "$demo_build" | md5sum | cut -c 1-12)
  wine_dir=${TMPDIR:-/tmp}/zab-win-wine-demo-$(id -u)-$build_id
fi

# wine_under LOCALE: sets wine to the command that runs a Windows program under LOCALE (empty:
# this environment's), with no proxy, which could not reach sites on loopback anyway.
wine_under() {
  wine=("${run_as[@]}" env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy
        -u ALL_PROXY ZAB_WINE_DIR="$wine_dir")
  [ -z "$1" ] || wine+=(LC_ALL="$1")
  wine+=(bash "$wine_run")
}
# run_wine LOCALE PROGRAM [ARGUMENT...]
run_wine() {
  wine_under "$1"
  shift
  "${wine[@]}" "$@"
}

[ -n "${login:-}" ] || login=$(run_wine "" cmd /c "echo %USERNAME%" </dev/null | tr -d '\r\n')
[ -n "$login" ] || fail "Wine gives no user name"
user_folder="$wine_dir/prefix/drive_c/users/$login"
windows_path="C:\\Users\\$login\\Desktop\\UdemyCoupons.txt"
file="$user_folder/Desktop/UdemyCoupons.txt"
# What the redirected console shows of the file's path, and the pause's prompt (the command
# interpreter's own), as the runs write them: in windows-1252, unless a run under another code
# page sets them.
if [ ${#run_as[@]} -eq 0 ]; then
  console_path=$(printf '%s' "$windows_path" | iconv -f UTF-8 -t WINDOWS-1252)
fi
pause="Press any key to continue... "

# Lines of UTF-8 text as Windows writes them here.
as_windows() { iconv -f UTF-8 -t WINDOWS-1252 | sed 's/$/\r/'; }

start_sites() {
  start_demo_sites "$work/ready" "$work/sites.err" --offer-port "$offer_port" \
    --card-port "$card_port" --max-seconds 180 --log "$work/sites.log" "$@" ||
    fail "$demo_sites_failure"
}

# run_zab [LOCALE]: a run of the program with standard input closed, its output redirected.
run_zab() {
  [ ${#run_as[@]} -eq 0 ] || "${run_as[@]}" test -r "$ca_dir/ca.pem" ||
    fail "$login cannot read $ca_dir/ca.pem: its directories must be world-readable"
  install -m 755 "$demo_build/zab.exe" "$work/zab.exe"
  rm -f "$file"
  day_before=$(date +%F)
  status=0
  wine_under "${1:-}"
  timeout 120 "${wine[@]}" "$work/zab.exe" </dev/null >"$work/out" 2>"$work/err" || status=$?
  day_after=$(date +%F)
  [ "$status" -ne 124 ] || fail "the program did not end in time"
  [ -s "$work/err" ] && fail "unexpected output on standard error"
  [ -f "$file" ] || fail "no coupon file at $file"
}

# expect_output LINE...: the banner and the run's first lines, then the LINEs (bytes as the
# console writes them), then the pause's prompt, which ends no line.
expect_output() {
  # perl, not sed: a Windows path's backslashes would be read as escapes.
  { { ZAB_PATH=$console_path perl -pe 's/\@PATH\@/$ENV{ZAB_PATH}/g' \
        "$source_dir/tests/e2e/demo_run_head.expected"
      [ $# -eq 0 ] || printf '%s\n' "$@"; } | LC_ALL=C sed 's/$/\r/'
    printf '%s' "$pause"; } >"$work/expected"
  cmp -s "$work/expected" "$work/out" || { diff <(cat -A "$work/expected") <(cat -A "$work/out") ||
    true; fail "output differs"; }
}

# expect_file [LINK...]: the date line, an empty line, and each LINK (bytes as the file holds
# them) followed by an empty line, every line ended by CR LF.
expect_file() {
  local day
  for day in "$day_before" "$day_after"; do
    { printf '%s\n\n' "$day"; [ $# -eq 0 ] || printf '%s\n\n' "$@"; } | LC_ALL=C sed 's/$/\r/' |
      cmp -s - "$file" && return 0
  done
  fail "coupon file holds: $(od -An -c "$file" | tr -s ' ' | head -c 2000)"
}

# The links of the file, one a line, as it holds them.
file_links() { LC_ALL=C tr -d '\r' <"$file" | LC_ALL=C sed -n '3~2p'; }

# check_coupons [LINK...]: a normal end, with the demo's coupon links and the LINKs in the file,
# each once, in no defined order.
check_coupons() {
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  expect_output "[+] Please check the file named UdemyCoupons.txt" \
    "[+] File Location : $console_path"
  file_links >"$work/links"
  mapfile -t links <"$work/links"
  expect_file "${links[@]}"
  iconv -f WINDOWS-1252 -t UTF-8 "$work/links" | LC_ALL=C sort >"$work/got"
  { cat "$source_dir/tests/e2e/demo_run_coupons.expected"; [ $# -eq 0 ] || printf '%s\n' "$@"; } |
    LC_ALL=C sort >"$work/want"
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

# The code-page-link scenario's coupon link, and the demo's one link outside ASCII.
code_page_link="https://www.udemy.com/course/日本語-русский-café/?couponCode=€2026"
french_link="https://www.udemy.com/course/le-français-facile/?couponCode=ÉTÉ€5"

# in_code_page CODE_PAGE TEXT: TEXT as these runs must write it under CODE_PAGE, byte for byte:
# the code page's own bytes where it has the character (never a look-alike), the character's
# UTF-8 bytes percent-encoded where it has not. Given whole, for the texts these runs write.
in_code_page() {
  # Percent-encoded UTF-8 of 日本語, русский, ç, É, é, €, ë.
  local ja=%E6%97%A5%E6%9C%AC%E8%AA%9E ru=%D1%80%D1%83%D1%81%D1%81%D0%BA%D0%B8%D0%B9
  local c_cedilla=%C3%A7 e_acute_upper=%C3%89 e_acute=%C3%A9 euro=%E2%82%AC e_diaeresis=%C3%AB
  local course=https://www.udemy.com/course
  case "$1:$2" in
    *:*[![:ascii:]]*) ;;
    *) printf '%s' "$2"; return ;;
  esac
  case "$1:$2" in
    1252:zoë) printf '%s' $'zo\xeb' ;;
    932:zoë | 1251:zoë) printf '%s' "zo$e_diaeresis" ;;
    1252:дарья) printf '%s' %D0%B4%D0%B0%D1%80%D1%8C%D1%8F ;;
    932:дарья) printf '%s' $'\x84\x74\x84\x70\x84\x82\x84\x8e\x84\x91' ;;
    1251:дарья) printf '%s' $'\xe4\xe0\xf0\xfc\xff' ;;
    1252:"$french_link")
      printf '%s' "$course/le-fran"$'\xe7'"ais-facile/?couponCode="$'\xc9T\xc9\x80'5 ;;
    932:"$french_link")
      printf '%s' "$course/le-fran${c_cedilla}ais-facile/?couponCode="
      printf '%s' "${e_acute_upper}T${e_acute_upper}${euro}5" ;;
    1251:"$french_link")
      printf '%s' "$course/le-fran${c_cedilla}ais-facile/?couponCode="
      printf '%s' "${e_acute_upper}T${e_acute_upper}"$'\x88'5 ;;
    1252:"$code_page_link") printf '%s' "$course/$ja-$ru-caf"$'\xe9'"/?couponCode="$'\x80'2026 ;;
    932:"$code_page_link")
      printf '%s' "$course/"$'\x93\xfa\x96\x7b\x8c\xea'-
      printf '%s' $'\x84\x82\x84\x85\x84\x83\x84\x83\x84\x7b\x84\x79\x84\x7a'
      printf '%s' "-caf$e_acute/?couponCode=${euro}2026" ;;
    1251:"$code_page_link")
      printf '%s' "$course/$ja-"$'\xf0\xf3\xf1\xf1\xea\xe8\xe9'
      printf '%s' "-caf$e_acute/?couponCode="$'\x88'2026 ;;
    *) fail "no bytes given for \"$2\" in code page $1" ;;
  esac
}

# run_in_code_page CODE_PAGE LOCALE: a run as the throwaway user under LOCALE, whose ANSI code page
# is CODE_PAGE, checked byte for byte: the console's path lines and the file.
run_in_code_page() {
  local code_page=$1 locale=$2 link
  locale -a 2>/dev/null | grep -qixF "${locale%%.*}.utf8" ||
    fail "no locale $locale here: bash scripts/install_locales.sh $locale makes it"
  pause=$(run_wine "$locale" cmd /c pause </dev/null)
  run_zab "$locale"
  [ "$status" -eq 0 ] || fail "$locale: exit status $status, expected 0"
  console_path="C:\\Users\\$(in_code_page "$code_page" "$login_letters")${login#"$login_letters"}"
  console_path+="\\Desktop\\UdemyCoupons.txt"
  expect_output "[+] Please check the file named UdemyCoupons.txt" \
    "[+] File Location : $console_path"
  file_links >"$work/links"
  mapfile -t links <"$work/links"
  expect_file "${links[@]}"
  { cat "$source_dir/tests/e2e/demo_run_coupons.expected"; echo "$code_page_link"; } |
    while IFS= read -r link; do in_code_page "$code_page" "$link"; echo; done |
    LC_ALL=C sort >"$work/want"
  LC_ALL=C sort "$work/links" >"$work/got"
  cmp -s "$work/want" "$work/got" || { diff <(cat -A "$work/want") <(cat -A "$work/got") || true
    fail "$locale: coupon links differ"; }
  echo "code page $code_page ($locale): console output and file as expected"
}

# run_on_console [--held-page]: a run on a pseudo-terminal under C.UTF-8 (under the C locale
# Wine's console would write letters outside ASCII as "?"), checked by its screen.
run_on_console() {
  install -m 755 "$demo_build/zab.exe" "$work/zab.exe"
  rm -f "$file"
  { ZAB_PATH=$windows_path perl -pe 's/\@PATH\@/$ENV{ZAB_PATH}/g' \
      "$source_dir/tests/e2e/demo_run_head.expected"
    printf '%s\n' "[+] Please check the file named UdemyCoupons.txt" \
      "[+] File Location : $windows_path" "Press any key to continue... "; } >"$work/screen"
  wine_under C.UTF-8
  /usr/bin/python3 "$source_dir/tests/e2e/pty_run.py" "$work/screen" "$@" -- \
    "${wine[@]}" "$work/zab.exe" || fail "the run in a console"
  [ -f "$file" ] || fail "no coupon file at $file after the run in a console"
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
  desktop-missing)
    start_sites --ca-dir "$ca_dir"
    # Wine makes the Desktop a link to its home folder; OneDrive's backup, say, moves it away.
    rm -rf "$user_folder/Desktop"
    run_zab
    check_coupons
    if [ ! -d "$user_folder/Desktop" ] || [ -L "$user_folder/Desktop" ]; then
      fail "the Desktop folder was not made"
    fi
    # Without the user's folder, an account whose folder the rule does not name: nothing is made.
    mv "$user_folder" "$user_folder.away"
    trap 'mv "$user_folder.away" "$user_folder"; stop_demo_sites; rm -rf "$work"' EXIT
    status=0
    wine_under ""
    timeout 120 "${wine[@]}" "$work/zab.exe" </dev/null >"$work/out" 2>"$work/err" || status=$?
    [ "$status" -eq 1 ] || fail "without the user's folder: exit status $status, expected 1"
    [ ! -e "$user_folder" ] || fail "the user's folder was made"
    # The path is the first thing the run needs after its banner.
    { sed '/^\[+\] File Created/,$d' "$source_dir/tests/e2e/demo_run_head.expected"
      printf '%s\n' "[-] Cannot create the folder C:\\Users\\$login\\Desktop: the user's folder" \
        "C:\\Users\\$login does not exist" | paste -sd ' '; } |
      as_windows >"$work/expected"
    printf '%s' "$pause" >>"$work/expected"
    cmp -s "$work/expected" "$work/out" ||
      { diff <(cat -A "$work/expected") <(cat -A "$work/out") || true; fail "output differs"; }
    ;;
  console)
    start_sites --ca-dir "$ca_dir" --scenario slow-page
    run_on_console --held-page
    ;;
  latin-login | cyrillic-login)
    start_sites --ca-dir "$ca_dir" --scenario code-page-link
    run_in_code_page 1252 C.UTF-8
    run_in_code_page 932 ja_JP.UTF-8
    run_in_code_page 1251 ru_RU.UTF-8
    # A name outside the ANSI code page, as itself in a console.
    [ "$case_name" = latin-login ] || run_on_console
    ;;
  *)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac
stop_demo_sites
echo "Windows demo run ($case_name): output, exit status and coupon file as expected"
