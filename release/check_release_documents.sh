#!/usr/bin/env bash
# Checks the documents of a Windows release that release/release_windows.sh made: the zip holds
# zab.exe, README.txt, LICENSE.txt (the repository's LICENSE with CR LF) and
# THIRD-PARTY-NOTICES.txt, whose notices cover exactly the components linked into zab.exe by the
# build's link map (release/release_notices.py check); the bill of materials beside the zip is
# valid against CycloneDX's published JSON schema (release/check_sbom.py, with the schemas of the
# npm package @cyclonedx/cyclonedx-library, installed into BUILD_DIR by
# release/cyclonedx_schemas.sh), lists the same components, the zip's own SHA-256, the zipped
# zab.exe's and the unsigned one's; the VEX documents agree with the bill and cover every CVE in
# range of its components (release/check_vex.py); SHA256SUMS names exactly the zip, the bill and
# the two VEX documents. Each check is
# also run on a document spoilt on purpose, which it must refuse. Only the files of BUILD_DIR's
# version are looked at.
#   bash release/check_release_documents.sh DIST_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dist_dir=$(realpath "$1")
build_dir=$(realpath "$2")

work=$(mktemp -d "${TMPDIR:-/tmp}/zab-release-documents.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
checks=(/usr/bin/python3 "$source_dir/release/release_checks.py")

# Only this build's version: DIST_DIR may hold other releases.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
zip="$dist_dir/zab-$version-windows-x64.zip"
sbom="$dist_dir/zab-$version-windows-x64.cdx.json"
openvex="$dist_dir/zab-$version-windows-x64.openvex.json"
vex="$dist_dir/zab-$version-windows-x64.vex.cdx.json"
for name in "$zip" "$sbom" "$openvex" "$vex"; do
  [ -f "$name" ] || fail "no $(basename "$name") in $dist_dir"
done
"${checks[@]}" unzip "$zip" "$work/zip" || fail "the zip's members"
sed 's/$/\r/' "$source_dir/LICENSE" | cmp -s - "$work/zip/LICENSE.txt" ||
  fail "LICENSE.txt is not LICENSE with CR LF line ends"
grep -qv $'\r$' "$work/zip/THIRD-PARTY-NOTICES.txt" &&
  fail "THIRD-PARTY-NOTICES.txt has an LF line end"
# Exactly the files of the download, so that a user's sha256sum -c SHA256SUMS passes.
(cd "$dist_dir" && sha256sum -c --status SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(awk '{ print $2 }' "$dist_dir/SHA256SUMS" | sort)" = \
  "$(for name in "$zip" "$sbom" "$openvex" "$vex"; do basename "$name"; done | sort)" ] ||
  fail "SHA256SUMS lists $(awk '{ print $2 }' "$dist_dir/SHA256SUMS" | paste -sd ' '), not" \
    "exactly $(basename "$zip"), $(basename "$sbom"), $(basename "$openvex") and $(basename "$vex")"

# The notices' sections are read by release_notices.py alone, which writes them.
notices_tool=(/usr/bin/python3 "$source_dir/release/release_notices.py")
notices=("${notices_tool[@]}" check "$build_dir")
"${notices[@]}" "$work/zip/THIRD-PARTY-NOTICES.txt"
# Spoilt: zlib's notice taken out; a linked library that no component supplies.
"${notices_tool[@]}" without "$work/zip/THIRD-PARTY-NOTICES.txt" zlib "$work/no-zlib.txt" ||
  fail "no zlib notice to take out"
"${notices[@]}" "$work/no-zlib.txt" 2>"$work/no-zlib.err" &&
  fail "the notices check passed with zlib's notice taken out"
grep -q 'zlib (libz.a) is linked into zab.exe but has no notice' "$work/no-zlib.err" ||
  fail "the notices check did not name zlib: $(cat "$work/no-zlib.err")"
awk '{ print } /^Archive member included/ { print ""
    print "/opt/elsewhere/libmystery.a(mystery.o)"; print "        zab_main.cc.obj (mystery)" }' \
  "$build_dir/zab.map" >"$work/mystery.map"
"${notices[@]}" "$work/zip/THIRD-PARTY-NOTICES.txt" "$work/mystery.map" 2>"$work/mystery.err" &&
  fail "the notices check passed with a linked library of no component"
grep -q 'libmystery.a (installed by no Debian package)' "$work/mystery.err" ||
  fail "the notices check did not name the unknown library: $(cat "$work/mystery.err")"
echo "The notices check refuses notices without zlib's and a map with a library of no component"

schemas=$(bash "$source_dir/release/cyclonedx_schemas.sh" "$build_dir/cyclonedx")
check_sbom=(/usr/bin/python3 "$source_dir/release/check_sbom.py" "$schemas")
"${check_sbom[@]}" "$sbom"
# The bill against the release: the same components as the notices, the zip's hash, the zipped
# program's and the unsigned program's.
"${notices_tool[@]}" sections "$work/zip/THIRD-PARTY-NOTICES.txt" >"$work/noticed" ||
  fail "the notices' sections cannot be read"
agree=("${checks[@]}" agree)
"${agree[@]}" "$sbom" "$work/noticed" "$zip" "$build_dir/zab.exe" ||
  fail "the bill of materials and the release disagree"
# Spoilt: another program's hash for the zipped zab.exe, and for the unsigned one.
"${checks[@]}" spoil-hashes "$sbom" "$work"
for spoilt in zipped unsigned; do
  "${agree[@]}" "$work/$spoilt-hash.cdx.json" "$work/noticed" "$zip" \
    "$build_dir/zab.exe" 2>"$work/$spoilt.err" &&
    fail "the bill's check passed another hash of the $spoilt zab.exe"
  grep -q "the $spoilt zab.exe another SHA-256" "$work/$spoilt.err" ||
    fail "the bill's check did not name the $spoilt program: $(cat "$work/$spoilt.err")"
done
echo "The bill's check refuses another hash of the zipped and of the unsigned zab.exe"
# Spoilt: a SHA-256 that is no hex digest (the schema's pattern); a licence off the SPDX list; the
# first component without its package URL; a CVE stated as resolved in it that no patch resolves.
"${checks[@]}" spoil-bill "$sbom" "$work"
for spoilt in "bad-hash:does not match" "bad-licence:is no SPDX identifier" \
  "no-purl:no package URL" "unpatched-cve:CVE-1999-0001: stated as resolved"; do
  name=${spoilt%%:*} fault=${spoilt#*:}
  "${check_sbom[@]}" "$work/$name.cdx.json" 2>"$work/$name.err" &&
    fail "the bill of materials check passed $name.cdx.json"
  grep -q -- "$fault" "$work/$name.err" ||
    fail "the bill of materials check did not name '$fault': $(cat "$work/$name.err")"
  echo "The bill of materials check refuses $name.cdx.json:" \
    "$(grep -m 1 -- "$fault" "$work/$name.err")"
done

# The VEX documents against the bill, the OpenVEX fields, CycloneDX's schema and every purl read
# by packageurl-js; spoilt: a not_affected statement without its reason, a product that is no
# purl, a CycloneDX state that Dependency-Track maps to nothing, the first statement left out.
check_vex=(/usr/bin/python3 "$source_dir/release/check_vex.py" "$schemas"
  "$build_dir/cyclonedx/node_modules/packageurl-js" "$sbom")
"${check_vex[@]}" "$openvex" "$vex"
"${checks[@]}" spoil-vex "$openvex" "$vex" "$work"
first_cve=$("${checks[@]}" first-cve "$openvex")
for spoilt in "unjustified:CVE-1999-0002): not_affected without a justification" \
  "no-purl:curl: not a package URL" "pedigree-state:analysis state resolved_with_pedigree" \
  "left-out:$first_cve\(: in range of\| in .*: the bill of materials states\)"; do
  name=${spoilt%%:*} fault=${spoilt#*:}
  "${check_vex[@]}" "$work/$name.openvex.json" "$work/$name.vex.cdx.json" 2>"$work/$name.err" &&
    fail "the VEX check passed $name"
  grep -q -- "$fault" "$work/$name.err" ||
    fail "the VEX check did not name '$fault': $(cat "$work/$name.err")"
  echo "The VEX check refuses $name: $(grep -m 1 -- "$fault" "$work/$name.err")"
done
echo "Release documents: the licence, the notices, the bill of materials and the VEX checked"
