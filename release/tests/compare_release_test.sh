#!/usr/bin/env bash
# release/compare_release.sh on releases built here, with no library rebuild: a release against a
# second build of the same tree (SAME, every file, the VEX documents among them, and the unsigned
# program), and against copies
# of it spoilt on purpose: a zip entry with other bytes (DIFFERS, naming the entry), a file that
# the rebuild lacks (MISSING), a bill of materials whose toolchain package has another version
# (SAME but for that package, named, and exit 0), and one that differs otherwise (DIFFERS).
# The signed release's outcome (SIGNED) is checked by release/tests/signed_release_test.sh.
#   compare_release_test.sh RELEASE_DIST_DIR REBUILT_DIST_DIR REBUILT_BUILD_DIR
# SOURCE_DATE_EPOCH must be the builds' own.
set -euo pipefail
release=$(realpath "$1")
rebuilt_dist=$(realpath "$2")
rebuilt_build=$(realpath "$3")
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
compare=(bash "$source_dir/release/compare_release.sh")
tools=(python3 "$source_dir/release/tests/release_test_tools.py")
work=$(mktemp -d "${TMPDIR:-/tmp}/zab-compare-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# compare CASE EXPECTED_STATUS: the comparison of $work/CASE/SHA256SUMS, its output in CASE.out.
compare() {
  local status=0
  "${compare[@]}" "$work/$1/SHA256SUMS" "$rebuilt_dist" "$rebuilt_build" >"$work/$1.out" 2>&1 ||
    status=$?
  [ "$status" -eq "$2" ] || { cat "$work/$1.out"; fail "$1: exit status $status, not $2"; }
}

expect_line() {
  grep -qE "$2" "$work/$1.out" || { cat "$work/$1.out"; fail "$1: no line matching '$2'"; }
}

copy_release() {
  cp -r "$release" "$work/$1"
}

resum() {
  (cd "$work/$1" && sha256sum zab-*-windows-x64.zip zab-*-windows-x64.cdx.json >SHA256SUMS)
}

copy_release same
compare same 0
[ "$(grep -c '^SAME ' "$work/same.out")" -eq 5 ] ||
  { cat "$work/same.out"; fail "same: not 5 SAME"; }
expect_line same '^SAME     zab\.exe \(unsigned'

copy_release other-entry
"${tools[@]}" change-zip-entry "$work/other-entry" README.txt
resum other-entry
compare other-entry 1
expect_line other-entry '^DIFFERS  zab-.*\.zip: its entries'
expect_line other-entry '^    README\.txt: other bytes'

copy_release missing
echo "$(printf '0%.0s' {1..64})  zab-extra.txt" >>"$work/missing/SHA256SUMS"
compare missing 1
expect_line missing '^MISSING  zab-extra\.txt'

for case in toolchain other-bill; do
  copy_release "$case"
  "${tools[@]}" spoil-bill "$work/$case" "$case"
  resum "$case"
done
compare toolchain 0
expect_line toolchain '^SAME     zab-.*\.cdx\.json: but for the versions of the toolchain'
expect_line toolchain "^    librsvg2-bin: the release's 2\.54\.7\+dfsg-1~deb12u9, the rebuild's "
[ "$(grep -c '^    ' "$work/toolchain.out")" -eq 1 ] ||
  { cat "$work/toolchain.out"; fail "toolchain: other packages named than librsvg2-bin"; }
compare other-bill 1
expect_line other-bill '^DIFFERS  zab-.*\.cdx\.json'
echo "compare_release.sh: SAME, DIFFERS, MISSING and a toolchain package of another version each" \
  "shown and given their exit status"
