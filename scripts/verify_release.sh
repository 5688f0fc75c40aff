#!/usr/bin/env bash
# Rebuilds a Windows release from nothing and compares it with the release's SHA256SUMS: the
# commit is exported from this repository into a folder of its own and released there by its own
# scripts/release_windows.sh, with a library cache, home and temporary folder of their own (the
# libraries are downloaded and built anew: some minutes); then each file that SHA256SUMS lists is
# compared with the rebuilt one by its hash (zab-unsigned.exe with the rebuilt, unsigned zab.exe).
#   bash scripts/verify_release.sh SHA256SUMS [COMMIT [extra cmake arguments]]
# COMMIT defaults to this checkout's HEAD; the extra cmake arguments are those the release was
# built with (its sites). When the release's zip lies beside SHA256SUMS and differs, its entries
# are compared one by one and the differing ones named; a signed zab.exe in it is compared with
# its signature removed, so a signed release checks as the rebuild plus a signature; its bill of
# materials, which gives the signed program's hashes, is the rebuild's written for that zip.
# Exits 0 when every file is the same, 1 naming each one that differs, 2 when the rebuild fails.
# The folder is removed when all is the same and kept (its path printed) otherwise.
# ZAB_DEPS_JOBS and ZAB_BUILD_JOBS as for scripts/release_windows.sh.
set -euo pipefail
[ $# -ge 1 ] || { sed -n '7p' "$0" >&2; exit 2; }
sums=$(realpath "$1")
release_dir=$(dirname "$sums")
commit=${2:-HEAD}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)

# Debian's MinGW-w64 toolchain as the releases are built with it (docs/windows.md); another
# version may give other bytes.
pinned_toolchain=(
  "gcc-mingw-w64-x86-64-posix 12.2.0-14+deb12u1+25.2+b1"
  "g++-mingw-w64-x86-64-posix 12.2.0-14+deb12u1+25.2+b1"
  "binutils-mingw-w64-x86-64 2.40-2+10.4"
  "mingw-w64-x86-64-dev 10.0.0-3"
  "libz-mingw-w64-dev 1.2.13+dfsg-1"
)

[ -f "$sums" ] || { echo "$0: no file $1" >&2; exit 2; }
commit_id=$(git -C "$source_dir" rev-parse --verify --quiet "$commit^{commit}") ||
  { echo "$0: this repository has no commit $commit" >&2; exit 2; }
bash "$source_dir/scripts/install_deps.sh" osslsigncode

work=$(mktemp -d "${TMPDIR:-/tmp}/zab-verify.XXXXXX")
keep_work() { echo "The rebuild and its log are in $work"; }
mkdir -p "$work/source" "$work/home" "$work/cache" "$work/tmp"
git -C "$source_dir" archive "$commit_id" | tar -xf - -C "$work/source"
echo "Rebuilding the release of $commit_id in $work (log: $work/release.log)"
started=$SECONDS
env -u ZAB_SIGN_PKCS12 -u ZAB_SIGN_PASSWORD_FILE -u ZAB_SIGN_TIMESTAMP_URL -u ZAB_WINE_DIR \
  HOME="$work/home" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp" \
  SOURCE_DATE_EPOCH="$(git -C "$source_dir" log -1 --format=%ct "$commit_id")" \
  bash "$work/source/scripts/release_windows.sh" "$work/dist" "$work/build" "$@" \
  </dev/null >"$work/release.log" 2>&1 || {
  tail -n 30 "$work/release.log"
  echo "FAILED: the rebuild did not finish"
  keep_work
  exit 2
}
echo "Rebuilt in $((SECONDS - started)) s"

for entry in "${pinned_toolchain[@]}"; do
  read -r package version <<<"$entry"
  installed=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || true)
  [ "$installed" = "$version" ] ||
    echo "Note: $package is ${installed:-not installed} here, the releases' is $version"
done

# The published zip (the first argument) against the rebuilt one, entry by entry.
compare_zips() {
  python3 - "$1" "$2" "$work/entry" <<'PY'
import pathlib, subprocess, sys, zipfile
published, rebuilt, scratch = sys.argv[1:]
scratch = pathlib.Path(scratch)
ours = {entry.filename: entry for entry in zipfile.ZipFile(rebuilt).infolist()}
same, signed = True, False

def differs(name, why):
    global same
    same = False
    print(f"    {name}: {why}")

def unsigned(data):
    scratch.mkdir(exist_ok=True)
    (scratch / "signed.exe").write_bytes(data)
    (scratch / "removed.exe").unlink(missing_ok=True)
    done = subprocess.run(["osslsigncode", "remove-signature", "-in", str(scratch / "signed.exe"),
                           "-out", str(scratch / "removed.exe")], capture_output=True)
    return (scratch / "removed.exe").read_bytes() if done.returncode == 0 else None

with zipfile.ZipFile(published) as archive, zipfile.ZipFile(rebuilt) as own:
    theirs = archive.infolist()
    if [entry.filename for entry in theirs] != list(ours):
        differs("the entries", f"{[e.filename for e in theirs]}, rebuilt {list(ours)}")
    for entry in theirs:
        mine = ours.get(entry.filename)
        if mine is None:
            continue
        for field in ("date_time", "create_system", "external_attr", "compress_type"):
            if getattr(entry, field) != getattr(mine, field):
                differs(entry.filename, f"{field} {getattr(entry, field)}, rebuilt {getattr(mine, field)}")
        data, own_data = archive.read(entry), own.read(mine)
        if data == own_data:
            continue
        if entry.filename.endswith(".exe") and unsigned(data) == own_data:
            print(f"    {entry.filename}: signed; without its signature the rebuilt one")
            signed = True
            continue
        differs(entry.filename, "other bytes")
if same and not signed:
    differs("the zip itself", "the same entries, written otherwise")
sys.exit(0 if same else 1)
PY
}

status=0
while read -r hash name; do
  name=${name#\*}
  [ -n "$name" ] || continue
  rebuilt="$work/dist/$name"
  [ "$name" = zab-unsigned.exe ] && rebuilt="$work/build/zab.exe"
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
  published="$release_dir/$name"
  # A signed release's bill of materials gives the signed program's hashes: the rebuild's own
  # bill, written for the release's zip, must be it.
  if [[ $name == *.cdx.json ]] && [ -f "$release_dir/${name%.cdx.json}.zip" ]; then
    env HOME="$work/home" XDG_CACHE_HOME="$work/cache" TMPDIR="$work/tmp" \
      SOURCE_DATE_EPOCH="$(git -C "$source_dir" log -1 --format=%ct "$commit_id")" \
      /usr/bin/python3 "$work/source/scripts/release_sbom.py" "$work/build" \
      "$release_dir/${name%.cdx.json}.zip" "$work/published.cdx.json" >>"$work/release.log" 2>&1 &&
      [ "$(sha256sum <"$work/published.cdx.json" | cut -d ' ' -f 1)" = "$hash" ] && {
        echo "SIGNED   $name: the rebuild's, written for the zip beside $sums"
        continue
      }
  fi
  if [[ $name == *.zip ]] && [ -f "$published" ] && [ "$published" != "$rebuilt" ]; then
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

if [ "$status" -eq 0 ]; then
  echo "The release of $commit_id is reproduced: every file of $sums is the same"
  rm -rf "$work"
else
  echo "FAILED: the rebuild of $commit_id differs from $sums"
  keep_work
fi
exit "$status"
