#!/usr/bin/env bash
# Rebuilds a Windows release from nothing and compares it with the release's SHA256SUMS: the
# commit is exported from this repository into a folder of its own and released there by its own
# release/release_windows.sh, with a library cache, home and temporary folder of their own (the
# libraries are downloaded and built anew: some minutes); then each file that SHA256SUMS lists is
# compared with the rebuilt one by release/compare_release.sh, and so is the unsigned zab.exe whose
# hash the release's bill of materials gives.
#   bash release/verify_release.sh [--pinned-files FOLDER] SHA256SUMS [COMMIT [extra cmake arguments]]
# --pinned-files: a folder of the files that the commit's windows/pins.txt pins (kept from the
# release's build, or fetched from Debian's snapshot archive once the pool has dropped them): each
# one there is checked against its pin (windows/debian_archive.py take-pinned) and used instead
# of a download; one off its pin stops the verification before the rebuild. The others are
# fetched from apt's mirrors as ever.
# COMMIT defaults to this checkout's HEAD; the extra cmake arguments are those the release was
# built with (its sites). What is compared, and how a signed release or a toolchain package of
# another version shows: release/compare_release.sh. Exits 0 when every file is the same, 1
# naming each one that differs, 2 when the rebuild fails.
# The folder is removed when all is the same and kept (its path printed) otherwise.
# ZAB_DEPS_JOBS and ZAB_BUILD_JOBS as for release/release_windows.sh.
set -euo pipefail
pinned_files=
if [ "${1:-}" = --pinned-files ]; then
  [ $# -ge 2 ] && [ -d "$2" ] || { echo "$0: --pinned-files takes a folder" >&2; exit 2; }
  pinned_files=$(realpath "$2")
  shift 2
fi
[ $# -ge 1 ] || { sed -n '8p' "$0" >&2; exit 2; }
sums=$(realpath "$1")
commit=${2:-HEAD}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)

[ -f "$sums" ] || { echo "$0: no file $1" >&2; exit 2; }
commit_id=$(git -C "$source_dir" rev-parse --verify --quiet "$commit^{commit}") ||
  { echo "$0: this repository has no commit $commit" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/zab-verify.XXXXXX")
keep_work() { echo "The rebuild and its log are in $work"; }
mkdir -p "$work/source" "$work/home" "$work/cache" "$work/tmp"
git -C "$source_dir" archive "$commit_id" | tar -xf - -C "$work/source"
# Into the downloads folder of the rebuild's own library cache (windows/build.sh's).
# A commit from before windows/ existed keeps its pins in release/.
pins=$work/source/windows/pins.txt
[ -f "$pins" ] || pins=$work/source/release/pins.txt
if [ -n "$pinned_files" ]; then
  [ -f "$pins" ] ||
    { echo "$0: $commit_id has no windows/pins.txt to check $pinned_files against" >&2; exit 2; }
  bash "$source_dir/scripts/install_deps.sh" python3-apt python3-debian
  /usr/bin/python3 "$source_dir/windows/debian_archive.py" take-pinned \
    "$pins" "$pinned_files" "$work/cache/zab-windows-deps/downloads" || {
    echo "FAILED: $pinned_files holds a file that is not the pinned one; nothing was rebuilt"
    rm -rf "$work"
    exit 2
  }
fi
# A commit from before release/ existed keeps its release script in scripts/.
release_script=$work/source/release/release_windows.sh
[ -f "$release_script" ] || release_script=$work/source/scripts/release_windows.sh
echo "Rebuilding the release of $commit_id in $work (log: $work/release.log)"
started=$SECONDS
env -u ZAB_SIGN_PKCS12 -u ZAB_SIGN_PASSWORD_FILE -u ZAB_SIGN_TIMESTAMP_URL -u ZAB_WINE_DIR \
  -u ZAB_SIGN_WITHOUT_TIMESTAMP -u ZAB_SUMS_SIGNING_KEY -u ZAB_SUMS_ALLOWED_SIGNERS \
  -u ZAB_RELEASE_REPLACE \
  HOME="$work/home" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp" \
  SOURCE_DATE_EPOCH="$(git -C "$source_dir" log -1 --format=%ct "$commit_id")" \
  bash "$release_script" "$work/dist" "$work/build" "$@" \
  </dev/null >"$work/release.log" 2>&1 || {
  tail -n 30 "$work/release.log"
  echo "FAILED: the rebuild did not finish"
  keep_work
  exit 2
}
echo "Rebuilt in $((SECONDS - started)) s"

status=0
SOURCE_DATE_EPOCH="$(git -C "$source_dir" log -1 --format=%ct "$commit_id")" TMPDIR="$work/tmp" \
  bash "$source_dir/release/compare_release.sh" "$sums" "$work/dist" "$work/build" || status=$?
if [ "$status" -eq 0 ]; then
  echo "The release of $commit_id is reproduced: every file of $sums is the same"
  rm -rf "$work"
else
  echo "FAILED: the rebuild of $commit_id differs from $sums"
  keep_work
fi
exit "$status"
