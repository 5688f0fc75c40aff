#!/usr/bin/env bash
# Starts zab.exe from a release zip under Wine as a user would: unpacked into a folder of its
# own, no network (its sites cannot be reached), no standard input. Checks the banner, the
# messages, the connection-failure line, the pause and exit status 0, and that DLLs planted
# beside it under the names of the system DLLs it uses are not loaded, while a control program
# that imports one of them the ordinary way does load it there.
#   wine_release_test.sh RELEASE_ZIP
set -euo pipefail
zip=$(realpath "$1")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
wine_run="$source_dir/cmake/wine_run.sh"
triplet=x86_64-w64-mingw32
work=$(mktemp -d "${TMPDIR:-/tmp}/zab-wine-release.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  for part in out err; do
    [ -f "$work/$part" ] && { echo "--- $part:"; cat -A "$work/$part" | head -c 20000; }
  done
  exit 1
}

export ZAB_WINE_DIR=${TMPDIR:-/tmp}/zab-win-wine-release-$(id -u)
login=$(bash "$wine_run" cmd /c "echo %USERNAME%" </dev/null | tr -d '\r\n')
[ -n "$login" ] || fail "Wine gives no user name"
file="$ZAB_WINE_DIR/prefix/drive_c/users/$login/Desktop/UdemyCoupons.txt"

folder="$work/Downloads/zab"
mkdir -p "$folder"
python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' \
  "$zip" "$folder"
[ -f "$folder/zab.exe" ] || fail "no zab.exe in $zip"
[ -f "$folder/README.txt" ] || fail "no README.txt in $zip"
grep -q $'\r$' "$folder/README.txt" || fail "README.txt has no CR LF line ends"

planted=(winhttp crypt32 secur32 bcrypt iphlpapi)
for dll in "${planted[@]}"; do
  $triplet-g++-posix -shared -O2 -static -o "$folder/$dll.dll" \
    "$source_dir/tests/e2e/planted_dll/planted_dll.cc"
done
$triplet-g++-posix -O2 -static -o "$work/control.exe" \
  "$source_dir/tests/e2e/planted_dll/control.cc" -lwinhttp
# Wine loads its own copy of a system DLL unless told to prefer one found on the search path, as
# Windows always does.
overrides="$(IFS=,; echo "${planted[*]}")=n,b"

cp "$work/control.exe" "$folder/control.exe"
WINEDLLOVERRIDES=$overrides bash "$wine_run" "$folder/control.exe" </dev/null >/dev/null 2>&1 ||
  fail "the control program did not run"
# The mark takes the name as the importer spells it (WINHTTP.dll).
marked() { find "$folder" -maxdepth 1 -iname "$1.dll.loaded" | grep -q .; }
marked winhttp ||
  fail "the control program did not load the planted winhttp.dll: this loader proves nothing"
rm -f "$folder/control.exe" "$folder"/*.loaded

isolate=(unshare -n)
"${isolate[@]}" true 2>/dev/null || isolate=()
rm -f "$file"
day_before=$(date +%F)
status=0
(cd "$folder" && WINEDLLOVERRIDES=$overrides timeout 120 "${isolate[@]}" env -u http_proxy \
   -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
   bash "$wine_run" "$folder/zab.exe" </dev/null >"$work/out" 2>"$work/err") || status=$?
day_after=$(date +%F)
[ "$status" -ne 124 ] || fail "the program did not end in time"
[ "$status" -eq 0 ] || fail "exit status $status, expected 0"
[ -s "$work/err" ] && fail "unexpected output on standard error"

windows_path="C:\\Users\\$login\\Desktop\\UdemyCoupons.txt"
{ ZAB_PATH=$windows_path perl -pe 's/\@PATH\@/$ENV{ZAB_PATH}/g' \
    "$source_dir/tests/e2e/offline_run.expected" | sed '$d' | iconv -f UTF-8 -t WINDOWS-1252 |
    sed 's/$/\r/'
  printf '%s' "Press any key to continue... "; } >"$work/expected"
cmp -s "$work/expected" "$work/out" || {
  diff <(cat -A "$work/expected") <(cat -A "$work/out") || true
  fail "output differs"
}
printf '%s\r\n\r\n' "$day_before" | cmp -s - "$file" ||
  printf '%s\r\n\r\n' "$day_after" | cmp -s - "$file" ||
  fail "coupon file holds: $(od -An -c "$file" 2>/dev/null | tr -s ' ')"
for dll in "${planted[@]}"; do
  ! marked "$dll" || fail "zab.exe loaded the planted $dll.dll"
done
echo "release zab.exe under Wine: output, exit status and file as expected; no planted DLL loaded"
