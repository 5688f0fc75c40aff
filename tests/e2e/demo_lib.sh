# Sourced by the end-to-end tests that run a demo build of the real program (scripts/build_demo.sh)
# against the demo sites: tests/e2e/demo_run_test.sh (the POSIX program, as a throwaway user) and
# tests/e2e/wine_demo_run_test.sh (zab.exe under Wine). It gives each test a loopback of its own,
# a folder of its own (and a throwaway user where asked), starts and stops the sites, runs the
# program with no standard input and no proxy, and checks its console output, exit status and
# coupon file. Everything it starts is bounded in time and stopped on exit, on every path.
#
# own_loopback "$0" "$@"
#   First thing in a test: runs the test again in a network namespace of its own, with only its
#   loopback device, up, or says that it is not isolated where none can be made
#   (tests/e2e/own_loopback.sh).
# read_run_arguments "$@"
#   Next: reads the arguments every demo run takes, CASE DEMO_BUILD_DIR OFFER_PORT CARD_PORT
#   CA_DIR, into case_name, demo_build, offer_port, card_port and ca_dir; any other number stops
#   the test with its usage.
# make_work_dir [USER_PREFIX [USERADD_OPTION...]]
#   Makes $work, the test's folder; with USER_PREFIX, a throwaway user $user too, whose home is
#   $work/home (shell/throwaway_user.sh; skips the test, status 77, without root), and run_as
#   the command prefix that runs a command as that user, with $work/tmp as its TMPDIR. Both go at
#   exit, after the demo sites and after the test's own at_end function where it defines one.
#
# A test may define before_run (called before each run of the program, to check what the run
# relies on) and on_failure (called by fail, after the run's files, to show more of what it saw).
#
# The differences between the programs are parameters, set by the test before it runs anything:
#   demo_build, offer_port, card_port, ca_dir  the demo build and what it was built for
#                (read_run_arguments sets them)
#   program      the program's file name in demo_build (zab, zab.exe)
#   launcher     what starts a program of the build, as an array (empty: run it directly)
#   line_end     what the program writes before each line feed ("" or CR)
#   file_charset the charset of the links in the coupon file and the console (iconv's name)
#   file         the coupon file, where this machine sees it
#   console_path the coupon file's path as the console output shows it, in its bytes
#   pause        the pause's prompt as the redirected output holds it, line end included if any
#   input        the program's standard input: empty, closed; or a file to read it from

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$source_dir/shell/demo_sites.sh"
source "$source_dir/shell/proxy_variables.sh"
source "$source_dir/tests/e2e/own_loopback.sh"
run_as=()
launcher=()
line_end=
file_charset=UTF-8
input=

read_run_arguments() {
  if [ $# -ne 5 ]; then
    echo "usage: $0 CASE DEMO_BUILD_DIR OFFER_PORT CARD_PORT CA_DIR" >&2
    exit 2
  fi
  case_name=$1
  demo_build=$2
  offer_port=$3
  card_port=$4
  ca_dir=$5
}

at_cleanup() {
  stop_demo_sites
  if declare -F at_end >/dev/null; then at_end; fi
}

make_work_dir() {
  if [ $# -gt 0 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "skipped: needs root to make a throwaway user"; exit 77; }
    source "$source_dir/shell/throwaway_user.sh"
    make_throwaway_user "$@"
    # The caller's temporary folder need not admit the user, and Wine keeps its server's socket
    # there.
    mkdir "$work/tmp"
    chown "$user" "$work/tmp"
    run_as=(runuser -u "$user" -- env TMPDIR="$work/tmp")
  else
    work=$(mktemp -d "${TMPDIR:-/tmp}/zab-demo-run.XXXXXX")
    trap 'at_cleanup; rm -rf "$work"' EXIT
    trap 'exit 1' INT TERM HUP
  fi
}

fail() {
  echo "FAIL: $*"
  for part in out err sites.log sites.err; do
    [ -f "$work/$part" ] && { echo "--- $part:"; cat -A "$work/$part" | head -c 20000; }
  done
  if declare -F on_failure >/dev/null; then on_failure; fi
  exit 1
}

# start_sites [demo site option...]: starts the demo sites, trusted by the build unless the
# options give another --ca-dir, and waits until they listen.
start_sites() {
  start_demo_sites "$work/ready" "$work/sites.err" --ca-dir "$ca_dir" \
    --offer-port "$offer_port" --card-port "$card_port" --max-seconds 180 \
    --log "$work/sites.log" "$@" || fail "$demo_sites_failure"
}

# user_command [VARIABLE=VALUE...]: sets run_command to what runs a program of the build as the
# run's user, with the VARIABLEs set and no proxy, which could not reach sites on loopback anyway.
user_command() {
  local no_proxy_arguments
  zab_without_proxy_arguments no_proxy_arguments || fail "cannot read the proxy variables"
  run_command=("${run_as[@]}" env "${no_proxy_arguments[@]}" "$@" "${launcher[@]}")
}

# install_program: a copy of the program in $work, so the user needs no way into the checkout.
install_program() {
  install -m 755 "$demo_build/$program" "$work/$program"
  rm -f "$file"
}

# run_program [VARIABLE=VALUE...]: runs the program, its output redirected, bounded in time; sets
# status.
run_program() {
  user_command "$@"
  if declare -F before_run >/dev/null; then before_run; fi
  status=0
  if [ -z "$input" ]; then
    timeout 120 "${run_command[@]}" "$work/$program" 0<&- >"$work/out" 2>"$work/err" || status=$?
  else
    timeout 120 "${run_command[@]}" "$work/$program" <"$input" >"$work/out" 2>"$work/err" ||
      status=$?
  fi
  [ "$status" -ne 124 ] || fail "the program did not end in time"
}

# run_zab [VARIABLE=VALUE...]: a run of the program as its user would start it, which must write
# the coupon file and nothing on standard error; sets status, day_before and day_after.
run_zab() {
  [ ${#run_as[@]} -eq 0 ] || "${run_as[@]}" test -r "$ca_dir/ca.pem" ||
    fail "the run's user cannot read $ca_dir/ca.pem: its directories must be world-readable"
  install_program
  day_before=$(date +%F)
  run_program "$@"
  day_after=$(date +%F)
  [ -s "$work/err" ] && fail "unexpected output on standard error"
  [ -f "$file" ] || fail "no coupon file at $file"
}

# with_line_ends: the lines of standard input, each with the program's line end.
with_line_ends() { LC_ALL=C sed "s/\$/$line_end/"; }

# expect_same WANT GOT WHAT: fails, showing the difference, unless the files are equal.
expect_same() {
  cmp -s "$1" "$2" || { diff <(cat -A "$1") <(cat -A "$2") || true; fail "$3 differ"; }
}

# expect_output [LINE...]: the whole console output is the banner and the run's first lines, then
# the LINEs (bytes as the console writes them), then the pause's prompt.
expect_output() {
  # perl, not sed: a Windows path's backslashes would be read as escapes.
  { { ZAB_PATH=$console_path perl -pe 's/\@PATH\@/$ENV{ZAB_PATH}/g' \
        "$source_dir/tests/e2e/demo_run_head.expected"
      [ $# -eq 0 ] || printf '%s\n' "$@"; } | with_line_ends
    printf '%s' "$pause"; } >"$work/expected"
  expect_same "$work/expected" "$work/out" "console outputs"
}

# expect_file [LINK...]: the coupon file holds the run's date line, an empty line, and each LINK
# (bytes as the file holds them) followed by an empty line.
expect_file() {
  local day
  for day in "$day_before" "$day_after"; do
    { printf '%s\n\n' "$day"; [ $# -eq 0 ] || printf '%s\n\n' "$@"; } | with_line_ends |
      cmp -s - "$file" && return 0
  done
  fail "coupon file holds: $(od -An -c "$file" | tr -s ' ' | head -c 2000)"
}

# file_links: the links of the coupon file, one a line, as it holds them.
file_links() { LC_ALL=C tr -d '\r' <"$file" | LC_ALL=C sed -n '3~2p'; }

# check_coupons [LINK...]: the run ended normally, and the file holds the demo's coupon links and
# the LINKs (in UTF-8), each once.
check_coupons() {
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  expect_output "[+] Please check the file named UdemyCoupons.txt" \
    "[+] File Location : $console_path"
  # Links come in no defined order: the layout is checked in the file's own order, the links
  # as a sorted list (so a duplicate still shows).
  file_links >"$work/links"
  mapfile -t links <"$work/links"
  expect_file "${links[@]}"
  iconv -f "$file_charset" -t UTF-8 "$work/links" >"$work/links.utf-8" ||
    fail "the file's links are not in $file_charset"
  LC_ALL=C sort "$work/links.utf-8" >"$work/got"
  { cat "$source_dir/tests/e2e/demo_run_coupons.expected"; [ $# -eq 0 ] || printf '%s\n' "$@"; } |
    LC_ALL=C sort >"$work/want"
  expect_same "$work/want" "$work/got" "coupon links"
}

# check_failure LINK DETAIL_PATTERN: the run stopped with one failure line naming LINK and a
# detail matching DETAIL_PATTERN, exit status 1, the file holding only its date line, and nothing
# of a local file read.
check_failure() {
  local line
  [ "$status" -eq 1 ] || fail "exit status $status, expected 1"
  line=$(LC_ALL=C tr -d '\r' <"$work/out" | tail -n 2 | head -n 1)
  # shellcheck disable=SC2254
  case "$line" in
    "[-] Failed to fetch $1: "$2) ;;
    *) fail "unexpected failure line: $line" ;;
  esac
  expect_output "$line"
  expect_file
  if grep -q "root:" "$work/out" "$file"; then fail "local file contents were read"; fi
}

# check_connection_failure: the run ended normally on the connection-failure path, the file
# holding only its date line.
check_connection_failure() {
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
  expect_output "[-] Please check your internet connection and try again!"
  expect_file
}

# run_case CASE WIDE_LINK: runs CASE, one of the cases that both programs pass alike (WIDE_LINK:
# the wide-link scenario's coupon link as the program writes it, in UTF-8) or else one of the
# test's own, through its function own_case CASE; then stops the sites.
run_case() {
  case "$1" in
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
      check_connection_failure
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
      check_coupons "$2"
      ;;
    *) own_case "$1" ;;
  esac
  stop_demo_sites
}
