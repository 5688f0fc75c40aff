#!/usr/bin/env bash
# Starts zab.exe from a release zip under Wine as a user would, unpacked into a Downloads folder
# of its own with standard input closed, and attacks it there with planted DLLs:
# - a whole run against the demo sites over HTTPS, the release's own site names given loopback
#   by a hosts file of this test's own: first a clean run traced by Wine (+loaddll), whose DLLs
#   that Windows does not take from its known DLLs are then planted beside zab.exe, each leaving
#   a mark when loaded, with Wine told to prefer them to its own (as Windows always does); a
#   control program shows for each that a plain LoadLibraryA from that folder takes the planted
#   file; the run must then give the demo's links, console output and exit status 0, and load
#   none of them;
# - the same folder with no site to reach: the banner, the messages, the connection-failure line,
#   the pause, exit status 0 and the date line in the file; again no planted DLL loaded;
# - a copy of zab.exe beside the same planted DLLs, its bytes changed so that it finds no
#   SetDefaultDllDirectories, as on a Windows without it: the refusal line alone, the pause, exit
#   status 1, no file, and no planted DLL loaded.
# Runs in network and mount namespaces of its own (tests/e2e/own_loopback.sh: the sites take port
# 443 of its own loopback; the hosts file is bind-mounted for it alone), so it needs root, and
# fails without. Its Wine prefix is one for each folder a release zip is tested in, so that the
# tests of two build trees share neither a Desktop nor a Wine server; that server is started in
# the test's network namespace and checked to be working there before every program
# (tests/e2e/wine_server.sh), and ended, and the prefix removed, at the end.
#   wine_release_test.sh RELEASE_ZIP [CA_DIR]
# CA_DIR: for a release built with -DZAB_CA_BUNDLE=<CA_DIR>/ca.pem as a Windows path, where the
# demo sites write their authority. Such a build checks the sites' certificate itself, through
# the certificate context that Windows' TLS layer gives, which is when that layer loads crypt32.
# The default release (no CA_DIR) passes the whole-run attack even without the program's
# preloading of its delay-loaded DLLs from the system folder: Wine's TLS layer accepts the
# sites' certificate without checking it, so it never loads crypt32 for its own needs there, and
# the search restriction alone keeps every planted DLL out. Only the run with CA_DIR, on the
# rebuild that trusts the demo authority (the last step of release/test.sh), fails when
# the preloading is missing; that rebuild must stay.
set -euo pipefail
source "$(dirname "$0")/../../tests/e2e/own_loopback.sh"
own_loopback --mount "$0" "$@"
zip=$(realpath "$1")
ca_dir=${2:+$(realpath -m "$2")}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
source "$source_dir/shell/demo_sites.sh"
source "$source_dir/tests/e2e/wine_server.sh"
source "$source_dir/shell/proxy_variables.sh"
wine_run="$source_dir/windows/wine_run.sh"
triplet=x86_64-w64-mingw32
# The release's sites, as release/release_windows.sh builds them by default.
offer_domain=offer-site.example
card_host=www.card-site.example
# Windows' known DLLs, which Windows maps with what they import, and the DLLs that zab.exe
# delay-loads, each read from its one list, as release/check_binary.py and the build read them.
windows_dlls=(python3 "$source_dir/windows/windows_dlls.py")
windows_known_dlls=$("${windows_dlls[@]}" known)
delay_loaded_dlls=$("${windows_dlls[@]}" delay-loaded)

work=$(mktemp -d "${TMPDIR:-/tmp}/zab-wine-release.XXXXXX")
[ -n "$ca_dir" ] || ca_dir=$work/ca
run_as=()
zip_folder_id=$(dirname "$zip" | md5sum | cut -c 1-12)
wine_dir=${TMPDIR:-/tmp}/zab-win-wine-release-$(id -u)-$zip_folder_id
export ZAB_WINE_DIR=$wine_dir

fail() {
  echo "FAIL: $*"
  for part in out err sites.err; do
    [ -f "$work/$part" ] && { echo "--- $part:"; cat -A "$work/$part" | head -c 20000; }
  done
  show_wine_servers
  exit 1
}

# Wine's server lives on for a while after the last program: it must not outlive the namespace.
# The prefix goes too, since the folders that release/test.sh tests zips in are temporary
# and a prefix is hundreds of megabytes; one still served is left to its server.
at_end() {
  stop_demo_sites
  if stop_wine_server; then
    rm -rf "$wine_dir"
  else
    echo "the Wine server of $wine_dir/prefix did not end"
  fi
  rm -rf "$work"
}
trap at_end EXIT
trap 'exit 1' INT TERM HUP
# One left by an earlier run of this test, or started outside, would take this test's
# connections out of its namespace.
own_wine_server

login=$(bash "$wine_run" cmd /c "echo %USERNAME%" </dev/null | tr -d '\r\n')
[ -n "$login" ] || fail "Wine gives no user name"
file="$wine_dir/prefix/drive_c/users/$login/Desktop/UdemyCoupons.txt"
windows_path="C:\\Users\\$login\\Desktop\\UdemyCoupons.txt"
system32="$wine_dir/prefix/drive_c/windows/system32"

folder="$work/Downloads/zab"
clean="$work/clean"
mkdir -p "$folder" "$clean"
python3 "$source_dir/release/release_zip.py" extract "$zip" "$folder"
[ -f "$folder/zab.exe" ] || fail "no zab.exe in $zip"
[ -f "$folder/README.txt" ] || fail "no README.txt in $zip"
grep -q $'\r$' "$folder/README.txt" || fail "README.txt has no CR LF line ends"
cp "$folder/zab.exe" "$clean/zab.exe"

# run_zab PROGRAM [VARIABLE=VALUE...]: PROGRAM (a zab.exe) started in its folder, with no proxy
# (none could reach these sites); sets status, day_before and day_after.
run_zab() {
  local program=$1 no_proxy_arguments
  shift
  rm -f "$file"
  check_wine_server
  zab_without_proxy_arguments no_proxy_arguments || fail "cannot read the proxy variables"
  day_before=$(date +%F)
  status=0
  (cd "$(dirname "$program")" && timeout 120 env "${no_proxy_arguments[@]}" "$@" \
     bash "$wine_run" "$program" </dev/null >"$work/out" 2>"$work/err") || status=$?
  day_after=$(date +%F)
  [ "$status" -ne 124 ] || fail "the program did not end in time"
}

expect_success() {
  [ "$status" -eq 0 ] || fail "exit status $status, expected 0"
}

# expect_output EXPECTED_HEAD [LINE...]: the console output, byte for byte: the head (UTF-8,
# @PATH@ for the file's path), the LINEs, then the pause's prompt, in windows-1252 with CR LF.
expect_output() {
  local head=$1
  shift
  { { ZAB_PATH=$windows_path perl -pe 's/\@PATH\@/$ENV{ZAB_PATH}/g' "$head"
      [ $# -eq 0 ] || printf '%s\n' "$@"; } | iconv -f UTF-8 -t WINDOWS-1252 | sed 's/$/\r/'
    printf '%s' "Press any key to continue... "; } >"$work/expected"
  cmp -s "$work/expected" "$work/out" || {
    diff <(cat -A "$work/expected") <(cat -A "$work/out") || true
    fail "output differs"
  }
}

# expect_demo_links: the file holds the date line, then the demo's coupon links, each once and
# followed by an empty line, in windows-1252 with CR LF.
expect_demo_links() {
  local day laid_out=
  [ -f "$file" ] || fail "no coupon file at $file"
  LC_ALL=C tr -d '\r' <"$file" | LC_ALL=C sed -n '3~2p' >"$work/links"
  for day in "$day_before" "$day_after"; do
    { printf '%s\n\n' "$day"; LC_ALL=C sed 's/$/\n/' "$work/links"; } | LC_ALL=C sed 's/$/\r/' |
      cmp -s - "$file" && laid_out=yes
  done
  [ -n "$laid_out" ] || fail "coupon file holds: $(od -An -c "$file" | head -c 2000)"
  iconv -f WINDOWS-1252 -t UTF-8 "$work/links" | LC_ALL=C sort >"$work/got"
  LC_ALL=C sort "$source_dir/tests/e2e/demo_run_coupons.expected" >"$work/want"
  cmp -s "$work/want" "$work/got" || { diff "$work/want" "$work/got" || true
    fail "coupon links differ"; }
}

# The demo sites on port 443 under the release's names, which this namespace's hosts file gives
# loopback. Wine does not check certificates against its store at all (see "Tested under Wine" in
# windows/README.md), so a build that trusts the system's store needs no authority added to it.
printf '%s\n' "127.0.0.1 localhost www.$offer_domain $card_host" \
  "::1 localhost www.$offer_domain $card_host" >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
start_demo_sites "$work/ready" "$work/sites.err" --ca-dir "$ca_dir" --offer-port 443 \
  --card-port 443 --offer-domain "$offer_domain" --card-host "$card_host" --max-seconds 300 ||
  fail "$demo_sites_failure"

# The clean run, traced: every DLL of every process of a whole run.
run_zab "$clean/zab.exe" ZAB_WINEDEBUG=+loaddll
expect_success
expect_demo_links
sed -n 's/.*:loaddll:build_module Loaded L"\(.*\)" at .*/\1/p' "$work/err" | sed 's/.*\\//' |
  tr '[:upper:]' '[:lower:]' | sed -n 's/\.dll$//p' | sort -u >"$work/loaded"
grep -qx crypt32 "$work/loaded" || fail "no DLL names in Wine's trace: $(head -c 500 "$work/err")"

# Known: Windows' known DLLs that the run loads, and what they import, as Wine's builtins do.
declare -A known=()
mapfile -t queue < <(grep -xFf <(printf '%s\n' $windows_known_dlls) "$work/loaded")
while [ ${#queue[@]} -gt 0 ]; do
  dll=${queue[0]}
  queue=("${queue[@]:1}")
  [ -z "${known[$dll]:-}" ] || continue
  known[$dll]=1
  [ -f "$system32/$dll.dll" ] || continue
  mapfile -t -O "${#queue[@]}" queue < <($triplet-objdump -p "$system32/$dll.dll" |
    awk '/DLL Name:/ { print tolower($3) }' | sed -n 's/\.dll$//p')
done
planted=()
while IFS= read -r dll; do
  [ -n "${known[$dll]:-}" ] || planted+=("$dll")
done <"$work/loaded"
for dll in $delay_loaded_dlls; do
  [[ " ${planted[*]} " == *" $dll "* ]] || fail "the run loads no $dll.dll: ${planted[*]}"
done
echo "planted beside zab.exe: ${planted[*]}"

$triplet-g++-posix -shared -O2 -static -o "$work/planted.dll" \
  "$source_dir/release/tests/planted_dll/planted_dll.cc"
for dll in "${planted[@]}"; do cp "$work/planted.dll" "$folder/$dll.dll"; done
$triplet-g++-posix -O2 -static -o "$folder/control.exe" \
  "$source_dir/release/tests/planted_dll/control.cc"
# Wine loads its own copy of a system DLL unless told to prefer one found on the search path, as
# Windows always does.
overrides="$(IFS=,; echo "${planted[*]}")=n,b"
marked() { find "$folder" -maxdepth 1 -iname "$1.dll.loaded" | grep -q .; }

check_wine_server
(cd "$folder" && WINEDLLOVERRIDES=$overrides bash "$wine_run" "$folder/control.exe" \
   "${planted[@]/%/.dll}" </dev/null >/dev/null 2>&1) || fail "the control program failed"
for dll in "${planted[@]}"; do
  marked "$dll" ||
    fail "the control program did not load the planted $dll.dll: this loader proves nothing"
done
rm -f "$folder/control.exe" "$folder"/*.loaded

# The marks first: a planted DLL that lacks what its importer wants can end the run early.
no_planted_dll_loaded() {
  local dll taken=()
  for dll in "${planted[@]}"; do
    ! marked "$dll" || taken+=("$dll.dll")
  done
  [ ${#taken[@]} -eq 0 ] || fail "zab.exe loaded the planted ${taken[*]} ($1)"
  if [ -s "$work/err" ]; then fail "unexpected output on standard error"; fi
}

run_zab "$folder/zab.exe" WINEDLLOVERRIDES="$overrides"
no_planted_dll_loaded "whole run"
expect_success
expect_output "$source_dir/tests/e2e/demo_run_head.expected" \
  "[+] Please check the file named UdemyCoupons.txt" "[+] File Location : $windows_path"
expect_demo_links

# No site to reach: neither name is known any more, and nothing listens.
stop_demo_sites
umount /etc/hosts
run_zab "$folder/zab.exe" WINEDLLOVERRIDES="$overrides"
no_planted_dll_loaded "offline run"
expect_success
expect_output <(sed '$d' "$source_dir/tests/e2e/offline_run.expected")
printf '%s\r\n\r\n' "$day_before" | cmp -s - "$file" ||
  printf '%s\r\n\r\n' "$day_after" | cmp -s - "$file" ||
  fail "coupon file holds: $(od -An -c "$file" 2>/dev/null | tr -s ' ')"

# A Windows that has no SetDefaultDllDirectories, as zab.exe sees it: a copy in which the name it
# looks up in kernel32, a string of its own, is another name of the same length, one that kernel32
# does not export, so that nothing else of the image moves (its messages may name the function).
wanted=SetDefaultDllDirectories
unfindable=NotDefaultDllDirectories
$triplet-objdump -p "$system32/kernel32.dll" | awk '{ print $NF }' >"$work/kernel32-exports"
grep -qx "$wanted" "$work/kernel32-exports" || fail "Wine's kernel32 exports no $wanted"
! grep -qx "$unfindable" "$work/kernel32-exports" || fail "Wine's kernel32 exports $unfindable"
renamed=$(python3 "$source_dir/release/tests/release_test_tools.py" rename-string \
  "$folder/zab.exe" "$folder/zab-unprotected.exe" "$wanted" "$unfindable")
[ "$renamed" = 1 ] || fail "zab.exe holds the string $wanted $renamed times, expected once"
run_zab "$folder/zab-unprotected.exe" WINEDLLOVERRIDES="$overrides"
no_planted_dll_loaded "run without $wanted"
[ "$status" -eq 1 ] || fail "exit status $status without $wanted, expected 1"
refusal="[-] Cannot keep the program's folder out of the DLL search:"
expect_output /dev/null "$refusal Windows has no $wanted (Windows 8 and later have it)"
[ ! -e "$file" ] || fail "the run without $wanted made the coupon file"
echo "release zab.exe under Wine: a whole run over HTTPS and one offline, output, exit status and" \
  "file as expected; none of ${#planted[@]} planted DLLs loaded; without $wanted it refuses to" \
  "run and loads none either"
