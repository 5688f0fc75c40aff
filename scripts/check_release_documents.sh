#!/usr/bin/env bash
# Checks the documents of a Windows release that scripts/release_windows.sh made: the zip holds
# zab.exe, README.txt, LICENSE.txt (the repository's LICENSE with CR LF) and
# THIRD-PARTY-NOTICES.txt, whose notices cover exactly the components linked into zab.exe by the
# build's link map (scripts/release_notices.py check); the bill of materials beside the zip is
# valid against CycloneDX's published JSON schema (scripts/check_sbom.py, with the schemas of the
# npm package @cyclonedx/cyclonedx-library, installed into BUILD_DIR by
# scripts/cyclonedx_schemas.sh), lists the same components and the zip's own SHA-256, and is named
# in SHA256SUMS. Each check is also run on a document spoilt on purpose, which it must refuse.
#   bash scripts/check_release_documents.sh DIST_DIR BUILD_DIR
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
dist_dir=$(realpath "$1")
build_dir=$(realpath "$2")

work=$(mktemp -d "${TMPDIR:-/tmp}/zab-release-documents.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

zip=$(find "$dist_dir" -maxdepth 1 -name 'zab-*-windows-x64.zip')
sbom=${zip%.zip}.cdx.json
[ -f "$zip" ] && [ -f "$sbom" ] || fail "no zip and bill of materials in $dist_dir"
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
# zab-unsigned.exe, the unsigned program's hash, names no file of the release.
(cd "$dist_dir" && sha256sum -c --status --ignore-missing SHA256SUMS) ||
  fail "SHA256SUMS does not match"
for name in "$zip" "$sbom"; do
  grep -q " $(basename "$name")\$" "$dist_dir/SHA256SUMS" ||
    fail "SHA256SUMS lacks $(basename "$name")"
done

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

schemas=$(bash "$source_dir/scripts/cyclonedx_schemas.sh" "$build_dir/cyclonedx")
check_sbom=(/usr/bin/python3 "$source_dir/scripts/check_sbom.py" "$schemas")
"${check_sbom[@]}" "$sbom"
/usr/bin/python3 - "$sbom" "$work/zip/THIRD-PARTY-NOTICES.txt" "$zip" <<'PY' ||
import hashlib, json, re, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
listed = sorted(c["name"] for c in document["components"] if c["scope"] == "required")
notices = open(sys.argv[2], encoding="utf-8", newline="").read()
noticed = sorted(re.findall(r"^Component: (.*)\r$", notices, re.M))
if listed != noticed:
    sys.exit(f"the bill of materials lists {listed}, the notices {noticed}")
digest = hashlib.sha256(open(sys.argv[3], "rb").read()).hexdigest()
if document["metadata"]["component"]["externalReferences"][0]["hashes"][0]["content"] != digest:
    sys.exit("the bill of materials gives the zip another SHA-256")
PY
  fail "the bill of materials and the release disagree"
# Spoilt: a SHA-256 that is no hex digest (the schema's pattern); a licence off the SPDX list; the
# first component without its package URL; a CVE stated as resolved in it that no patch resolves.
/usr/bin/python3 - "$sbom" "$work" <<'PY'
import json, sys
def spoil(name, change):
    document = json.load(open(sys.argv[1], encoding="utf-8"))
    change(document)
    json.dump(document, open(f"{sys.argv[2]}/{name}.cdx.json", "w"))
spoil("bad-hash", lambda document: document["components"][0]["externalReferences"][0]["hashes"][0]
      .update(content="not a digest"))
spoil("bad-licence", lambda document: document["components"][0]
      .update(licenses=[{"expression": "curl AND Curl-Licence-2"}]))
spoil("no-purl", lambda document: document["components"][0].pop("purl"))
spoil("unpatched-cve", lambda document: document.setdefault("vulnerabilities", []).append({
    "id": "CVE-1999-0001", "source": {"name": "NVD"},
    "analysis": {"state": "resolved_with_pedigree"},
    "affects": [{"ref": document["components"][0]["bom-ref"]}]}))
PY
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
echo "Release documents: the licence, the notices and the bill of materials checked"
