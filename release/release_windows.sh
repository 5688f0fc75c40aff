#!/usr/bin/env bash
# Builds the Windows release from this checkout: zab.exe cross-built for the sites it is given
# (windows/build.sh, with the cached libraries), its release properties checked
# (release/check_binary.py), and the release folder DIST_DIR/<version>/: the zip
# zab-<version>-windows-x64.zip, holding zab.exe, a README.txt for Windows users, LICENSE.txt and
# THIRD-PARTY-NOTICES.txt (release/release_notices.py), the bill of materials
# zab-<version>-windows-x64.cdx.json (release/release_sbom.py), its VEX documents
# zab-<version>-windows-x64.openvex.json and zab-<version>-windows-x64.vex.cdx.json
# (release/release_vex.py), and SHA256SUMS, listing every other file of the folder; all checked
# (release/check_release_documents.sh) before the folder, made whole beside DIST_DIR, takes its
# place by one rename (release/publish_release.py). The bill of materials also gives the hash of
# the unsigned zab.exe. With a code-signing certificate named by
# ZAB_SIGN_PKCS12 and ZAB_SIGN_PASSWORD_FILE, and a time-stamp server by ZAB_SIGN_TIMESTAMP_URL,
# the zipped zab.exe is signed (release/sign_windows.sh); without one it is the unsigned program.
# With an OpenSSH key named by ZAB_SUMS_SIGNING_KEY, SHA256SUMS is signed as SHA256SUMS.sig
# (release/sign_sums.sh). A version already in DIST_DIR is refused (exit 3) unless
# ZAB_RELEASE_REPLACE=1; the replacement too leaves the old release or the new one, whole.
#   bash release/release_windows.sh [DIST_DIR [BUILD_DIR [extra cmake arguments]]]
# Defaults: dist/ and build-release-windows/ in the checkout. The same commit built anywhere, by
# the same toolchain and libraries, gives the same bytes. The zip's entries carry the time of the
# checkout's last commit, or SOURCE_DATE_EPOCH when that is set (a tree without git needs it).
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dist_dir=$(realpath -m "${1:-$source_dir/dist}")
build_dir=$(realpath -m "${2:-$source_dir/build-release-windows}")
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift

bash "$source_dir/release/sign_windows.sh" --check
bash "$source_dir/release/sign_sums.sh" --check
bash "$source_dir/scripts/install_deps.sh" python3-pefile python3-apt python3-debian
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct 2>/dev/null) || {
    echo "$0: not a git checkout; set SOURCE_DATE_EPOCH" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH

ZAB_DEPS_JOBS=${ZAB_DEPS_JOBS:-$(nproc)} ZAB_BUILD_JOBS=${ZAB_BUILD_JOBS:-$(nproc)} \
  bash "$source_dir/windows/build.sh" \
  "$build_dir" -DZAB_BUILD_TESTS=OFF -DZAB_WARNINGS_AS_ERRORS=ON "$@"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
exe="$build_dir/zab.exe"
/usr/bin/python3 "$source_dir/release/check_binary.py" windows "$exe" "$version" "$build_dir"

zip_name="zab-$version-windows-x64.zip"
sbom_name="zab-$version-windows-x64.cdx.json"
openvex_name="zab-$version-windows-x64.openvex.json"
vex_name="zab-$version-windows-x64.vex.cdx.json"
# The release is made and checked whole in a folder of its own beside DIST_DIR, and only then
# takes its place as DIST_DIR/<version> by one rename (release/publish_release.py): whatever fails
# or stops the script, DIST_DIR holds this version's release whole or not at all.
mkdir -p "$(dirname "$dist_dir")"
stage=$(mktemp -d "$(dirname "$dist_dir")/.zab-release-$version.XXXXXX")
release=$stage/$version
mkdir "$release"
published() {
  [ "$(stat -c %d:%i "$dist_dir/$version" 2>/dev/null)" = "$staged_id" ]
}
staged_id=$(stat -c %d:%i "$release")
# A signal waits for the step under way (the rename among them) to end, so that the message
# below tells what DIST_DIR holds.
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP
trap 'status=$?; rm -rf "$stage"
      if [ $status -ne 0 ] && published; then
        echo "$0: stopped after publishing; $dist_dir/$version is the new release, whole" >&2
      elif [ $status -ne 0 ]; then
        echo "$0: no release made; $dist_dir is as it was" >&2
      fi' EXIT
replace=()
case ${ZAB_RELEASE_REPLACE:-0} in
  0) [ ! -e "$dist_dir/$version" ] || {
       echo "$0: $dist_dir/$version is published already; ZAB_RELEASE_REPLACE=1 replaces it" >&2
       exit 3
     } ;;
  1) replace=(--replace) ;;
  *) echo "$0: ZAB_RELEASE_REPLACE is '$ZAB_RELEASE_REPLACE', not 0 or 1" >&2; exit 3 ;;
esac
sed "s/@PROJECT_VERSION@/$version/g; s/\$/\r/" "$source_dir/release/README.txt.in" \
  >"$build_dir/README.txt"
sed 's/$/\r/' "$source_dir/LICENSE" >"$build_dir/LICENSE.txt"
/usr/bin/python3 "$source_dir/release/release_notices.py" write "$build_dir" \
  "$build_dir/THIRD-PARTY-NOTICES.txt"
member=$exe
if [ -n "${ZAB_SIGN_PKCS12:-}" ]; then
  member="$build_dir/signed/zab.exe"
  rm -f "$member"
  bash "$source_dir/release/sign_windows.sh" "$exe" "$member"
fi
python3 "$source_dir/release/release_zip.py" write "$release/$zip_name" "$member" \
  "$build_dir"/{README,LICENSE,THIRD-PARTY-NOTICES}.txt
/usr/bin/python3 "$source_dir/release/release_sbom.py" "$build_dir" "$release/$zip_name" \
  "$release/$sbom_name"
/usr/bin/python3 "$source_dir/release/release_vex.py" "$build_dir" "$release/$sbom_name" \
  "$release/$openvex_name" "$release/$vex_name"
# Every file of the download, so that sha256sum -c SHA256SUMS passes beside them; the unsigned
# program's hash is in the bill of materials. The signature of SHA256SUMS cannot be in it.
(cd "$release" && find . -maxdepth 1 -type f ! -name SHA256SUMS ! -name SHA256SUMS.sig \
  -printf '%f\n' | LC_ALL=C sort | xargs -d '\n' sha256sum >SHA256SUMS)
[ -z "${ZAB_SUMS_SIGNING_KEY:-}" ] ||
  bash "$source_dir/release/sign_sums.sh" "$ZAB_SUMS_SIGNING_KEY" "$release/SHA256SUMS"
bash "$source_dir/release/check_release_documents.sh" "$release" "$build_dir"
/usr/bin/python3 "$source_dir/release/publish_release.py" "${replace[@]}" "$release" "$dist_dir"
echo "Release: $dist_dir/$version/$zip_name"
cat "$dist_dir/$version/SHA256SUMS"
