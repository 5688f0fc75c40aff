#!/usr/bin/env bash
# Checks the documents of a Windows release that scripts/release_windows.sh made: the zip holds
# zab.exe, README.txt, LICENSE.txt (the repository's LICENSE with CR LF) and
# THIRD-PARTY-NOTICES.txt, whose notices cover exactly the components linked into zab.exe by the
# build's link map (scripts/release_notices.py check); the bill of materials beside the zip is
# valid against CycloneDX's published JSON schema (scripts/check_sbom.py, with the schemas of the
# npm package @cyclonedx/cyclonedx-library, installed into BUILD_DIR at the version pinned here),
# lists the same components, the zip's own SHA-256, the zipped zab.exe's and the unsigned one's;
# SHA256SUMS names exactly the zip and the bill. Each check is also run on a document spoilt on
# purpose, which it must refuse. Only the files of BUILD_DIR's version are looked at.
#   bash scripts/check_release_documents.sh DIST_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dist_dir=$(realpath "$1")
build_dir=$(realpath "$2")
cyclonedx_library=@cyclonedx/cyclonedx-library@10.3.0

bash "$source_dir/scripts/install_deps.sh" python3-jsonschema
command -v npm >/dev/null || bash "$source_dir/scripts/install_deps.sh" npm
work=$(mktemp -d "${TMPDIR:-/tmp}/zab-release-documents.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Only this build's version: DIST_DIR may hold other releases.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
zip="$dist_dir/zab-$version-windows-x64.zip"
sbom="$dist_dir/zab-$version-windows-x64.cdx.json"
for name in "$zip" "$sbom"; do
  [ -f "$name" ] || fail "no $(basename "$name") in $dist_dir"
done
/usr/bin/python3 - "$zip" "$work/zip" <<'PY' || fail "the zip's members"
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
names = archive.namelist()
expected = ["zab.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]
if names != expected:
    sys.exit(f"the zip holds {names}, expected {expected}")
archive.extractall(sys.argv[2])
PY
sed 's/$/\r/' "$source_dir/LICENSE" | cmp -s - "$work/zip/LICENSE.txt" ||
  fail "LICENSE.txt is not LICENSE with CR LF line ends"
grep -qv $'\r$' "$work/zip/THIRD-PARTY-NOTICES.txt" &&
  fail "THIRD-PARTY-NOTICES.txt has an LF line end"
# Exactly the files of the download, so that a user's sha256sum -c SHA256SUMS passes.
(cd "$dist_dir" && sha256sum -c --status SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(awk '{ print $2 }' "$dist_dir/SHA256SUMS" | sort)" = \
  "$(printf '%s\n' "$(basename "$zip")" "$(basename "$sbom")" | sort)" ] ||
  fail "SHA256SUMS lists $(awk '{ print $2 }' "$dist_dir/SHA256SUMS" | paste -sd ' '), not" \
    "exactly $(basename "$zip") and $(basename "$sbom")"

notices=(/usr/bin/python3 "$source_dir/scripts/release_notices.py" check "$build_dir")
"${notices[@]}" "$work/zip/THIRD-PARTY-NOTICES.txt"
# Spoilt: zlib's notice taken out; a linked library that no component supplies.
/usr/bin/python3 - "$work/zip/THIRD-PARTY-NOTICES.txt" "$work/no-zlib.txt" <<'PY'
import re, sys
text = open(sys.argv[1], encoding="utf-8", newline="").read()
spoilt = re.sub(r"={78}\r\nComponent: zlib\r\n.*?(?=={78}\r\nComponent: |\Z)", "", text, flags=re.S)
assert spoilt != text, "no zlib notice to take out"
open(sys.argv[2], "w", encoding="utf-8", newline="").write(spoilt)
PY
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

schemas="$build_dir/cyclonedx/node_modules/@cyclonedx/cyclonedx-library/res/schema"
installed_mark="$build_dir/cyclonedx/.installed-${cyclonedx_library//\//_}"
if [ ! -f "$installed_mark" ]; then
  rm -rf "$build_dir/cyclonedx"
  mkdir -p "$build_dir/cyclonedx"
  npm install --prefix "$build_dir/cyclonedx" --no-save --no-package-lock --ignore-scripts \
    --no-audit --no-fund --loglevel=error "$cyclonedx_library" >/dev/null
  touch "$installed_mark"
fi
check_sbom=(/usr/bin/python3 "$source_dir/scripts/check_sbom.py" "$schemas")
"${check_sbom[@]}" "$sbom"
# The bill against the release: the same components as the notices, the zip's hash, the zipped
# program's and the unsigned program's.
cat >"$work/agree.py" <<'PY'
import hashlib, json, re, sys, zipfile
sbom, notices_path, zip_path, unsigned_path = sys.argv[1:]
document = json.load(open(sbom, encoding="utf-8"))
listed = sorted(c["name"] for c in document["components"] if c["scope"] == "required")
notices = open(notices_path, encoding="utf-8", newline="").read()
noticed = sorted(re.findall(r"^Component: (.*)\r$", notices, re.M))
if listed != noticed:
    sys.exit(f"the bill of materials lists {listed}, the notices {noticed}")
subject = document["metadata"]["component"]
digest = hashlib.sha256(open(zip_path, "rb").read()).hexdigest()
if subject["externalReferences"][0]["hashes"][0]["content"] != digest:
    sys.exit("the bill of materials gives the zip another SHA-256")
program = hashlib.sha256(zipfile.ZipFile(zip_path).read("zab.exe")).hexdigest()
if [h["content"] for h in subject["hashes"] if h["alg"] == "SHA-256"] != [program]:
    sys.exit("the bill of materials gives the zipped zab.exe another SHA-256")
unsigned = hashlib.sha256(open(unsigned_path, "rb").read()).hexdigest()
if [p["value"] for p in subject.get("properties", [])
        if p["name"] == "zab:unsigned-program:sha256"] != [unsigned]:
    sys.exit("the bill of materials gives the unsigned zab.exe another SHA-256")
PY
agree=(/usr/bin/python3 "$work/agree.py")
"${agree[@]}" "$sbom" "$work/zip/THIRD-PARTY-NOTICES.txt" "$zip" "$build_dir/zab.exe" ||
  fail "the bill of materials and the release disagree"
# Spoilt: another program's hash for the zipped zab.exe, and for the unsigned one.
/usr/bin/python3 - "$sbom" "$work" <<'PY'
import json, sys
for spoilt, where in (("zipped", "hashes"), ("unsigned", "properties")):
    document = json.load(open(sys.argv[1], encoding="utf-8"))
    entry = document["metadata"]["component"][where][0]
    entry["content" if where == "hashes" else "value"] = "0" * 64
    json.dump(document, open(f"{sys.argv[2]}/{spoilt}-hash.cdx.json", "w"))
PY
for spoilt in zipped unsigned; do
  "${agree[@]}" "$work/$spoilt-hash.cdx.json" "$work/zip/THIRD-PARTY-NOTICES.txt" "$zip" \
    "$build_dir/zab.exe" 2>"$work/$spoilt.err" &&
    fail "the bill's check passed another hash of the $spoilt zab.exe"
  grep -q "the $spoilt zab.exe another SHA-256" "$work/$spoilt.err" ||
    fail "the bill's check did not name the $spoilt program: $(cat "$work/$spoilt.err")"
done
echo "The bill's check refuses another hash of the zipped and of the unsigned zab.exe"
# Spoilt: a SHA-256 that is no hex digest (the schema's pattern); a licence off the SPDX list.
/usr/bin/python3 - "$sbom" "$work" <<'PY'
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
document["components"][0]["externalReferences"][0]["hashes"][0]["content"] = "not a digest"
json.dump(document, open(sys.argv[2] + "/bad-hash.cdx.json", "w"))
document = json.load(open(sys.argv[1], encoding="utf-8"))
document["components"][0]["licenses"] = [{"expression": "curl AND Curl-Licence-2"}]
json.dump(document, open(sys.argv[2] + "/bad-licence.cdx.json", "w"))
PY
for spoilt in bad-hash bad-licence; do
  "${check_sbom[@]}" "$work/$spoilt.cdx.json" 2>"$work/$spoilt.err" &&
    fail "the schema check passed $spoilt.cdx.json"
  grep -q . "$work/$spoilt.err" || fail "the schema check named no fault in $spoilt.cdx.json"
  echo "The schema check refuses $spoilt.cdx.json: $(head -n 1 "$work/$spoilt.err")"
done
echo "Release documents: the licence, the notices and the bill of materials checked"
