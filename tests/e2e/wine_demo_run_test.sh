#!/usr/bin/env bash
# Runs zab.exe of a Windows demo build (scripts/build_demo.sh with the MinGW-w64 toolchain) under
# Wine against the demo sites over HTTPS on loopback, in a network namespace of its own where one
# can be made (tests/e2e/demo_lib.sh), and checks its console output, exit status and coupon file.
# Windows writes both in its ANSI code page (windows-1252 in Wine's prefix unless a case chooses
# another locale) with CR LF line ends.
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
source "$(dirname "$0")/demo_lib.sh"
source "$(dirname "$0")/wine_server.sh"
own_loopback "$0" "$@"
read_run_arguments "$@"
program=zab.exe
line_end=$'\r'
file_charset=WINDOWS-1252
# Wine's start would put a file of its own where a closed standard input was.
input=/dev/null
wine_run="$source_dir/windows/wine_run.sh"

# Every run goes through the launcher, as the run's user (nobody else, or the throwaway user), in
# the run's Wine prefix. The cases of this user run in a prefix apart from the unit tests', whose
# Wine server those keep busy outside this test's namespace (the server makes the sockets of every
# program it serves), and one for each demo build, so that the runs of two build trees never share
# a Desktop; a throwaway user has a prefix of its own in its home.
case "$case_name" in
  latin-login) login_letters=zoë ;;
  cyrillic-login) login_letters=дарья ;;
  *) login_letters= ;;
esac
if [ -n "$login_letters" ]; then
  make_work_dir "$login_letters" --badname
  # A copy, so the user needs no way into the folders of the checkout.
  install -m 755 "$wine_run" "$work/wine_run.sh"
  wine_run=$work/wine_run.sh
  wine_dir=$work/home/wine
  # Where a Wine that ignores TMPDIR keeps its server's socket.
  wine_socket_dir=/tmp/.wine-$(id -u "$user")
  login=$user
else
  make_work_dir
  build_id=$(realpath "$demo_build" | md5sum | cut -c 1-12)
  wine_dir=${TMPDIR:-/tmp}/zab-win-wine-demo-$(id -u)-$build_id
fi
launcher=(env ZAB_WINE_DIR="$wine_dir" bash "$wine_run")

# Wine's server lives on for a while after the last program: it must not outlive the test's
# namespace, nor keep the throwaway user from going.
at_end() {
  stop_wine_server || echo "the Wine server of $wine_dir/prefix did not end"
  if [ -n "${user_folder:-}" ] && [ -e "$user_folder.away" ]; then
    mv "$user_folder.away" "$user_folder"
  fi
  [ -z "${wine_socket_dir:-}" ] || rm -rf "$wine_socket_dir"
}
# The server makes every socket of the programs it serves, in the namespace where it started: one
# left by an earlier test, or started outside, would take this run's connections there.
own_wine_server

# Checked again before every run, since the check at the start holds only until that server ends;
# a run that reached no site shows every Wine server on the machine.
before_run() { check_wine_server; }
on_failure() { show_wine_servers; }

# run_wine LOCALE PROGRAM [ARGUMENT...]: runs a Windows program under LOCALE (empty: this
# environment's).
run_wine() {
  user_command ${1:+"LC_ALL=$1"}
  shift
  "${run_command[@]}" "$@"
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
as_windows() { iconv -f UTF-8 -t WINDOWS-1252 | with_line_ends; }

# check_refused_before_any_request: the connection-failure path, with no request at the sites but
# a connection that the program ended in its handshake.
check_refused_before_any_request() {
  check_connection_failure
  if grep -q '"GET ' "$work/sites.log" 2>/dev/null; then fail "a request reached the sites"; fi
  grep -q ': connection from ' "$work/sites.err" || fail "no connection reached the sites"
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
  run_zab LC_ALL="$locale"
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
  expect_same "$work/want" "$work/got" "$locale: coupon links"
  echo "code page $code_page ($locale): console output and file as expected"
}

# run_on_console [--held-page]: a run on a pseudo-terminal under C.UTF-8 (under the C locale
# Wine's console would write letters outside ASCII as "?"), checked by its screen.
run_on_console() {
  install_program
  { ZAB_PATH=$windows_path perl -pe 's/\@PATH\@/$ENV{ZAB_PATH}/g' \
      "$source_dir/tests/e2e/demo_run_head.expected"
    printf '%s\n' "[+] Please check the file named UdemyCoupons.txt" \
      "[+] File Location : $windows_path" "Press any key to continue... "; } >"$work/screen"
  user_command LC_ALL=C.UTF-8
  /usr/bin/python3 "$source_dir/tests/e2e/pty_run.py" "$work/screen" "$@" -- \
    "${run_command[@]}" "$work/$program" || fail "the run in a console"
  [ -f "$file" ] || fail "no coupon file at $file after the run in a console"
}

own_case() {
  case "$1" in
    wrong-authority)
      # A valid authority, but not the one that signed the sites' certificate.
      (cd "$source_dir/demo" && python3 -B -c \
         'import sys, demo_ca; demo_ca.make(sys.argv[1], ["www.offers.localhost"])' "$ca_dir")
      start_sites --ca-dir "$work/other-ca"
      run_zab
      check_refused_before_any_request
      ;;
    wrong-name)
      start_sites --certificate-host www.elsewhere.localhost
      run_zab
      check_refused_before_any_request
      ;;
    desktop-missing)
      start_sites
      # Wine makes the Desktop a link to its home folder; OneDrive's backup, say, moves it away.
      rm -rf "$user_folder/Desktop"
      run_zab
      check_coupons
      if [ ! -d "$user_folder/Desktop" ] || [ -L "$user_folder/Desktop" ]; then
        fail "the Desktop folder was not made"
      fi
      # Without the user's folder, an account whose folder the rule does not name: nothing is
      # made. The folder comes back at the end, on every path.
      mv "$user_folder" "$user_folder.away"
      run_program
      [ "$status" -eq 1 ] || fail "without the user's folder: exit status $status, expected 1"
      [ ! -e "$user_folder" ] || fail "the user's folder was made"
      # The path is the first thing the run needs after its banner.
      { sed '/^\[+\] File Created/,$d' "$source_dir/tests/e2e/demo_run_head.expected"
        printf '%s\n' "[-] Cannot create the folder C:\\Users\\$login\\Desktop: the user's folder" \
          "C:\\Users\\$login does not exist" | paste -sd ' '; } |
        as_windows >"$work/expected"
      printf '%s' "$pause" >>"$work/expected"
      expect_same "$work/expected" "$work/out" "console outputs"
      ;;
    console)
      start_sites --scenario slow-page
      run_on_console --held-page
      ;;
    latin-login | cyrillic-login)
      start_sites --scenario code-page-link
      run_in_code_page 1252 C.UTF-8
      run_in_code_page 932 ja_JP.UTF-8
      run_in_code_page 1251 ru_RU.UTF-8
      # A name outside the ANSI code page, as itself in a console.
      [ "$1" = latin-login ] || run_on_console
      ;;
    *)
      echo "unknown case: $1" >&2
      exit 2
      ;;
  esac
}

run_case "$case_name" \
  "https://www.udemy.com/course/%D1%80%D1%83%D1%81%D1%81%D0%BA%D0%B8%D0%B9-café/?couponCode=ZIMA2026"
echo "Windows demo run ($case_name): output, exit status and coupon file as expected"
