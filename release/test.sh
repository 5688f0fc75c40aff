#!/usr/bin/env bash
# Checks the release builds: the Linux program of a Release build for its hardening; then, unless
# ZAB_SKIP_WINDOWS=1, the Windows release (release/release_windows.sh) built twice from copies of
# this tree in two different folders, the second with Ninja as the environment's CMake
# generator, which must give the same bytes (the zip and the bill of materials, through
# SHA256SUMS; each build checks its licence, notices and bill of materials with
# release/check_release_documents.sh), and compared with each other and with spoilt copies
# by release/compare_release.sh (release/tests/compare_release_test.sh); the zipped zab.exe
# attacked under Wine with DLLs planted beside it, in a whole run over HTTPS against the demo
# sites, in one with no site to reach, and as a copy that finds no SetDefaultDllDirectories,
# which must refuse to run (release/tests/wine_release_test.sh, in namespaces of its own); then the
# first build signed with a throwaway certificate (release/tests/signed_release_test.sh); last, the
# same attack on the release rebuilt to trust the demo sites' authority.
#   bash release/test.sh
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
cd "$source_dir"
# iproute2: the Wine release test brings up the loopback of its own network namespace;
# ninja-build: the second release build runs where the environment prefers Ninja.
bash scripts/install_deps.sh iproute2 ninja-build

cmake -S . -B build-release-linux -DCMAKE_BUILD_TYPE=Release -DZAB_BUILD_TESTS=OFF >/dev/null
cmake --build build-release-linux -j "${ZAB_BUILD_JOBS:-$(nproc)}" --target zab >/dev/null
/usr/bin/python3 release/check_binary.py linux build-release-linux/zab build-release-linux

[ "${ZAB_SKIP_WINDOWS:-0}" != 1 ] || exit 0

work=$(mktemp -d "${TMPDIR:-/tmp}/zab-release.XXXXXX")
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
# The tree as it stands (tracked files, with their changes), at two different paths and depths,
# one in a folder whose path sorts before /usr (where MinGW's libraries are) and one after it.
far_root=/var/tmp
[ "$(printf '%s\n' "$work" /usr | LC_ALL=C sort | head -n 1)" != /usr ] || far_root=/tmp
far=$(mktemp -d "$far_root/zab-release.XXXXXX")
trap 'rm -rf "$work" "$far"' EXIT
# The second one is built where the environment asks CMake for Ninja: the release keeps to its
# own generator.
copies=("$work/one/zab" "$far/second/build here/zab-$RANDOM")
generators=("" Ninja)
for index in 0 1; do
  copy=${copies[$index]}
  mkdir -p "$copy"
  git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$copy"
  env ${generators[$index]:+CMAKE_GENERATOR=${generators[$index]}} \
    bash "$copy/release/release_windows.sh" "$copy/dist" "$copy/out/build" >"$work/release.log" 2>&1 ||
    { tail -n 40 "$work/release.log"; echo "FAIL: the release build in $copy failed"; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "${copies[0]}/out/build/CMakeCache.txt")
# Each release is its version's folder in dist/, and nothing else is there.
for copy in "${copies[@]}"; do
  [ "$(ls -A "$copy/dist")" = "$version" ] ||
    { echo "FAIL: $copy/dist holds $(ls -A "$copy/dist" | paste -sd ' '), not $version alone"; exit 1; }
done
for name in SHA256SUMS zab.exe; do
  a="${copies[0]}/dist/$version/$name" b="${copies[1]}/dist/$version/$name"
  [ "$name" = zab.exe ] && a="${copies[0]}/out/build/zab.exe" b="${copies[1]}/out/build/zab.exe"
  cmp "$a" "$b" || { echo "FAIL: two builds of one tree give different $name"; exit 1; }
done
echo "Two release builds in two folders give the same bytes:"
cat "${copies[0]}/dist/$version/SHA256SUMS"
bash release/tests/compare_release_test.sh "${copies[0]}/dist/$version" "${copies[1]}/dist" \
  "${copies[1]}/out/build"
bash release/tests/wine_release_test.sh "${copies[0]}/dist/$version/zab-$version-windows-x64.zip"
bash "${copies[0]}/release/tests/signed_release_test.sh" "${copies[0]}/out/build" "${copies[0]}/dist"
# The same release trusting the demo sites' authority instead of the system's store: it checks
# their certificate itself, which under Wine is the one run where Windows' TLS layer loads crypt32
# for its own needs. A rebuild of the few files that the setting reaches, so it comes after every
# use of the first build as it is.
ca_dir="$work/demo-ca"
bash "${copies[0]}/release/release_windows.sh" "$work/ca-dist" "${copies[0]}/out/build" \
  -DZAB_CA_BUNDLE="Z:$ca_dir/ca.pem" >"$work/release.log" 2>&1 ||
  { tail -n 40 "$work/release.log"; echo "FAIL: the release build with the demo authority failed"
    exit 1; }
bash release/tests/wine_release_test.sh "$work/ca-dist/$version/zab-$version-windows-x64.zip" "$ca_dir"
