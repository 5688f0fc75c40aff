#!/usr/bin/env bash
# release/verify_release.sh --pinned-files on a repository of its own, offline (a network
# namespace with only its loopback): a commit whose pins name a small library and a toolchain
# package, and whose release script fetches its pinned files the way the Windows build does
# (windows/debian_archive.py, from a mirror that holds none of them, as once the pool has moved
# on) and makes a release of them. With a folder of every pinned file, the rebuild takes them and
# reproduces the release; with one missing, the rebuild stops naming the snapshot archive and the
# folder option; with one off its pin, nothing is rebuilt and the file is named.
#   verify_release_test.sh
set -euo pipefail
source "$(dirname "$0")/../../tests/e2e/own_loopback.sh"
own_loopback "$0" "$@"
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/zab-verify-test.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}

# The pinned files, small and made up.
files=$work/files
mkdir -p "$files" "$work/orig/demo-lib-1.0"
echo "the library's source" >"$work/orig/demo-lib-1.0/source.txt"
tar -czf "$files/demo-lib_1.0.orig.tar.gz" -C "$work/orig" demo-lib-1.0
sha() { sha256sum <"$files/$1" | cut -d ' ' -f 1; }
printf 'Source: demo-lib\nVersion: 1.0-1\nChecksums-Sha256:\n %s %s %s\n' \
  "$(sha demo-lib_1.0.orig.tar.gz)" "$(stat -c %s "$files/demo-lib_1.0.orig.tar.gz")" \
  demo-lib_1.0.orig.tar.gz >"$files/demo-lib_1.0-1.dsc"
printf 'Source: demo-tool\nVersion: 2.0-1\n' >"$files/demo-tool_2.0-1.dsc"

repo=$work/repo
mkdir -p "$repo/release" "$repo/windows" "$repo/scripts"
for name in release/verify_release.sh release/compare_release.sh release/compare_release.py \
  windows/debian_archive.py windows/pins_file.py scripts/install_deps.sh; do
  cp "$source_dir/$name" "$repo/$name"
done
cat >"$repo/windows/pins.txt" <<EOF_PINS
source demo-lib 1.0-1 libdemo-dev
file demo-lib demo-lib_1.0.orig.tar.gz $(sha demo-lib_1.0.orig.tar.gz)
file demo-lib demo-lib_1.0-1.dsc $(sha demo-lib_1.0-1.dsc)
toolchain demo-tool 2.0-1 demo-tool
file demo-tool demo-tool_2.0-1.dsc $(sha demo-tool_2.0-1.dsc)
EOF_PINS
# The commit's release: its program made of the pinned files, fetched as the build fetches them,
# with the bill of materials that gives its hash and SHA256SUMS.
cat >"$repo/release/release_windows.sh" <<'EOF_RELEASE'
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dist=$1 build=$2
downloads="${XDG_CACHE_HOME:-$HOME/.cache}/zab-windows-deps/downloads"
mkdir -p "$downloads" "$dist/1.0" "$build" "$source_dir/empty-mirror"
mirror="file://$source_dir/empty-mirror"
/usr/bin/python3 "$source_dir/windows/debian_archive.py" fetch-source \
  "$source_dir/windows/pins.txt" demo-lib "$downloads" "$mirror"
/usr/bin/python3 "$source_dir/windows/debian_archive.py" fetch-pinned \
  "$source_dir/windows/pins.txt" demo-tool demo-tool_2.0-1.dsc "$downloads" "$mirror"
printf 'CMAKE_PROJECT_VERSION:STATIC=1.0\nCMAKE_HOME_DIRECTORY:INTERNAL=%s\n' "$source_dir" \
  >"$build/CMakeCache.txt"
(cd "$downloads" && sha256sum demo-lib_1.0.orig.tar.gz demo-tool_2.0-1.dsc) >"$build/zab.exe"
printf '{"metadata": {"component": {"properties": [{"name": "zab:unsigned-program:sha256", "value": "%s"}]}}}\n' \
  "$(sha256sum <"$build/zab.exe" | cut -d ' ' -f 1)" >"$dist/1.0/zab-1.0-windows-x64.cdx.json"
(cd "$dist/1.0" && sha256sum zab-1.0-windows-x64.cdx.json >SHA256SUMS)
EOF_RELEASE
git -C "$repo" init -q
git -C "$repo" add -A
git -C "$repo" -c user.name=ZAB -c user.email=zab@example.invalid commit -qm "A release"

# The release as published, built with the pinned files at hand.
mkdir -p "$work/published-cache/zab-windows-deps"
cp -r "$files" "$work/published-cache/zab-windows-deps/downloads"
XDG_CACHE_HOME="$work/published-cache" bash "$repo/release/release_windows.sh" \
  "$work/published" "$work/published-build" >"$work/published.log" 2>&1 ||
  { cat "$work/published.log"; fail "the fixture's release"; }
sums=$work/published/1.0/SHA256SUMS

cp -r "$files" "$work/missing"
rm "$work/missing/demo-lib_1.0.orig.tar.gz"
cp -r "$files" "$work/spoilt"
echo "not the pinned bytes" >>"$work/spoilt/demo-tool_2.0-1.dsc"
# Each case: what it is, the folder, the exit status, then lines the output must hold.
cases=(
  "every pinned file|$files|0|Took 3 pinned files from $files, each checked against|is reproduced"
  "the orig tarball missing|$work/missing|2|not there, so fetched from the mirrors if needed: demo-lib_1.0.orig.tar.gz|It can still be had from Debian's snapshot archive, https://snapshot.debian.org/package/demo-lib/1.0-1/; fetched from there into a folder, it is checked against its pin and used: release/verify_release.sh --pinned-files FOLDER takes the folder"
  "a file off its pin|$work/spoilt|2|$work/spoilt/demo-tool_2.0-1.dsc has the SHA-256|nothing was rebuilt"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what folder expected lines <<<"$entry"
  status=0
  TMPDIR=$work bash "$repo/release/verify_release.sh" --pinned-files "$folder" "$sums" \
    >"$work/out" 2>&1 || status=$?
  [ "$status" -eq "$expected" ] || { cat "$work/out"; fail "$what: status $status, not $expected"; }
  IFS='|' read -r -a lines <<<"$lines"
  for line in "${lines[@]}"; do
    grep -qF "$line" "$work/out" || { cat "$work/out"; fail "$what: no line '$line'"; }
  done
done
echo "verify_release.sh --pinned-files: offline, takes the pinned files it is given and" \
  "reproduces the release; a missing one names the snapshot archive and the folder option, one" \
  "off its pin stops it before the rebuild"
