#!/usr/bin/env bash
# Compares a published Windows release with a rebuild of it, as release/verify_release.sh does
# once it has rebuilt the release from nothing: each file that SHA256SUMS lists is hashed in the
# rebuild and printed as SAME, SIGNED, DIFFERS or MISSING, and then the unsigned zab.exe whose
# hash the published bill of materials gives.
#   bash release/compare_release.sh SHA256SUMS REBUILT_DIST_DIR REBUILT_BUILD_DIR
# SHA256SUMS is the published release's, in its folder (DIST_DIR/<version>/SHA256SUMS);
# REBUILT_DIST_DIR and REBUILT_BUILD_DIR are the rebuild's release/release_windows.sh folders,
# made with SOURCE_DATE_EPOCH as the release's (it must be set here too).
# When the release's zip lies beside SHA256SUMS and differs, its entries are compared one by one
# and the differing ones named; a signed zab.exe in it is compared with its signature removed, so
# that a signed release checks as the rebuild plus a signature. The bill of materials beside
# SHA256SUMS is compared with the rebuild's written for the published zip: one that differs only
# in the versions of toolchain packages (which built the program and are not in it) is the same,
# with each such package named; the CycloneDX VEX with the rebuild's written for that bill.
# Exits 0 when every file is the same, 1 naming each that differs.
set -euo pipefail
[ $# -eq 3 ] || { sed -n '6p' "$0" >&2; exit 2; }
sums=$(realpath "$1")
release_dir=$(dirname "$sums")
rebuilt_build=$(realpath "$3")
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# The rebuild's release is its version's folder, or (a commit from before releases had one)
# REBUILT_DIST_DIR itself.
rebuilt_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$rebuilt_build/CMakeCache.txt")
rebuilt_dist=$(realpath "$2")
[ ! -d "$rebuilt_dist/$rebuilt_version" ] || rebuilt_dist="$rebuilt_dist/$rebuilt_version"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$0: SOURCE_DATE_EPOCH must be set to the release's" >&2
  exit 2
fi
# The bill is written again by the rebuilt tree's own script.
rebuilt_source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$rebuilt_build/CMakeCache.txt")
bash "$source_dir/scripts/install_deps.sh" osslsigncode
work=$(mktemp -d "${TMPDIR:-/tmp}/zab-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The published zip (the first argument) against the rebuilt one, entry by entry.
compare_zips() {
  python3 "$source_dir/release/compare_release.py" zips "$1" "$2" "$work/entry"
}

# The published bill (the first argument) against the rebuild's: the same but for the toolchain
# packages' versions, each named, or not.
compare_bills() {
  python3 "$source_dir/release/compare_release.py" bills "$1" "$2"
}

status=0
while read -r hash name; do
  name=${name#\*}
  [ -n "$name" ] || continue
  rebuilt="$rebuilt_dist/$name"
  published="$release_dir/$name"
  if [ ! -f "$rebuilt" ]; then
    echo "MISSING  $name: the rebuild has no such file"
    status=1
    continue
  fi
  own_hash=$(sha256sum <"$rebuilt" | cut -d ' ' -f 1)
  if [ "$own_hash" = "$hash" ]; then
    echo "SAME     $name"
    continue
  fi
  if [[ $name == *.vex.cdx.json ]]; then
    # The CycloneDX VEX points into the bill by its serial number, which follows the zipped
    # program's hash: written for the published bill, a signed release's is the release's.
    bill_beside="$release_dir/${name%.vex.cdx.json}.cdx.json"
    if [ -f "$bill_beside" ] && grep -qF " $(basename "$bill_beside")" "$sums" &&
       /usr/bin/python3 "$rebuilt_source/release/release_vex.py" "$rebuilt_build" "$bill_beside" \
         "$work/for-bill.openvex.json" "$work/for-bill.vex.cdx.json" >"$work/vex.log" 2>&1 &&
       [ "$(sha256sum <"$work/for-bill.vex.cdx.json" | cut -d ' ' -f 1)" = "$hash" ]; then
      echo "SAME     $name: the rebuild's, written for the bill of materials beside $sums"
      continue
    fi
    echo "DIFFERS  $name: listed $hash, rebuilt $own_hash"
  elif [[ $name == *.cdx.json ]]; then
    # The bill gives the zipped program's and the zip's hashes: written for the published zip, a
    # signed one's are the release's.
    for_zip=$rebuilt
    zip="$release_dir/${name%.cdx.json}.zip"
    if [ -f "$zip" ] &&
       /usr/bin/python3 "$rebuilt_source/release/release_sbom.py" "$rebuilt_build" "$zip" \
         "$work/for-zip.cdx.json" >"$work/sbom.log" 2>&1; then
      for_zip="$work/for-zip.cdx.json"
      if [ "$(sha256sum <"$for_zip" | cut -d ' ' -f 1)" = "$hash" ]; then
        echo "SIGNED   $name: the rebuild's, written for the zip beside $sums"
        continue
      fi
    fi
    if [ -f "$published" ] && [ "$(sha256sum <"$published" | cut -d ' ' -f 1)" = "$hash" ] &&
       compare_bills "$published" "$for_zip" >"$work/bill.log"; then
      echo "SAME     $name: but for the versions of the toolchain packages that built it:"
      cat "$work/bill.log"
      continue
    fi
    echo "DIFFERS  $name: listed $hash, rebuilt $own_hash"
  elif [[ $name == *.zip ]] && [ -f "$published" ] && [ "$published" != "$rebuilt" ]; then
    if [ "$(sha256sum <"$published" | cut -d ' ' -f 1)" != "$hash" ]; then
      echo "DIFFERS  $name: and the $name beside $sums is not the one it lists either"
    elif compare_zips "$published" "$rebuilt" >"$work/zip.log"; then
      echo "SIGNED   $name: the rebuild's entries, its program with a signature added"
      cat "$work/zip.log"
      continue
    else
      echo "DIFFERS  $name: its entries against the rebuild's:"
      cat "$work/zip.log"
    fi
  else
    echo "DIFFERS  $name: listed $hash, rebuilt $own_hash"
    [[ $name != *.zip ]] ||
      echo "    (with the release's $name beside $sums its entries are compared, a signature allowed for)"
  fi
  status=1
done <"$sums"

# The unsigned program, whose hash the published bill gives.
bill=$(find "$release_dir" -maxdepth 1 -name '*.cdx.json' ! -name '*.vex.cdx.json' | head -n 1)
listed=
if [ -n "$bill" ] && grep -qF " $(basename "$bill")" "$sums"; then
  listed=$(python3 "$source_dir/release/compare_release.py" unsigned-hash "$bill")
fi
if [ -z "$listed" ]; then
  echo "MISSING  zab.exe (unsigned): no bill of materials beside $sums gives its hash"
  status=1
elif [ "$(sha256sum <"$rebuilt_build/zab.exe" | cut -d ' ' -f 1)" = "$listed" ]; then
  echo "SAME     zab.exe (unsigned, as the bill of materials gives it)"
else
  echo "DIFFERS  zab.exe (unsigned): the bill gives $listed, rebuilt" \
    "$(sha256sum <"$rebuilt_build/zab.exe" | cut -d ' ' -f 1)"
  status=1
fi
exit "$status"
