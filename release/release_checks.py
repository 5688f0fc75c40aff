"""The checks of a Windows release's documents that no document's own checker makes, and the
documents spoilt on purpose that each checker must refuse, for release/check_release_documents.sh:

  release_checks.py unzip ZIP FOLDER                   the zip's entries, as the release has them,
                                                       extracted into FOLDER
  release_checks.py agree BILL NOTICED ZIP UNSIGNED    the bill of materials against the release:
                                                       the noticed components (one a line), the
                                                       zip's SHA-256, the zipped and the unsigned
                                                       zab.exe's
  release_checks.py spoil-hashes BILL FOLDER           FOLDER/{zipped,unsigned}-hash.cdx.json
  release_checks.py spoil-bill BILL FOLDER             FOLDER/NAME.cdx.json, NAME in SPOILT_BILLS
  release_checks.py spoil-vex OPENVEX VEX FOLDER       FOLDER/NAME.openvex.json and
                                                       FOLDER/NAME.vex.cdx.json, NAME in SPOILT_VEX
  release_checks.py first-cve OPENVEX                  the CVE of the first OpenVEX statement
"""

import copy
import hashlib
import io
import json
import os
import sys
import zipfile

ZIP_ENTRIES = ["zab.exe", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]
UNSIGNED_PROGRAM = "zab:unsigned-program:sha256"
NO_DIGEST = "0" * 64


class CheckError(Exception):
    pass


def read_json(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def write_json(document, path):
    with open(path, "w") as file:
        json.dump(document, file)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def extract_zip(zip_path, folder):
    with zipfile.ZipFile(zip_path) as archive:
        names = archive.namelist()
        if names != ZIP_ENTRIES:
            raise CheckError(f"the zip holds {names}, expected {ZIP_ENTRIES}")
        archive.extractall(folder)


def check_agreement(bill, noticed, zip_data, unsigned_program):
    """The bill of materials (a parsed document) against the release: the names of the noticed
    components, the zip's bytes and the unsigned zab.exe's."""
    listed = sorted(c["name"] for c in bill["components"] if c["scope"] == "required")
    if listed != sorted(noticed):
        raise CheckError(f"the bill of materials lists {listed}, the notices {sorted(noticed)}")
    subject = bill["metadata"]["component"]
    if subject["externalReferences"][0]["hashes"][0]["content"] != sha256(zip_data):
        raise CheckError("the bill of materials gives the zip another SHA-256")
    with zipfile.ZipFile(io.BytesIO(zip_data)) as archive:
        program = sha256(archive.read("zab.exe"))
    if [h["content"] for h in subject["hashes"] if h["alg"] == "SHA-256"] != [program]:
        raise CheckError("the bill of materials gives the zipped zab.exe another SHA-256")
    if [p["value"] for p in subject.get("properties", [])
            if p["name"] == UNSIGNED_PROGRAM] != [sha256(unsigned_program)]:
        raise CheckError("the bill of materials gives the unsigned zab.exe another SHA-256")


def spoilt_hashes(bill):
    """name -> the bill with another program's hash for the zipped zab.exe, or the unsigned."""
    spoilt = {}
    for name, where, field in (("zipped", "hashes", "content"),
                               ("unsigned", "properties", "value")):
        document = copy.deepcopy(bill)
        document["metadata"]["component"][where][0][field] = NO_DIGEST
        spoilt[f"{name}-hash"] = document
    return spoilt


def _unpatched_cve(bill):
    bill.setdefault("vulnerabilities", []).append({
        "id": "CVE-1999-0001", "source": {"name": "NVD"},
        "analysis": {"state": "resolved"},
        "affects": [{"ref": bill["components"][0]["bom-ref"]}]})


# name -> how the bill is spoilt: a SHA-256 that is no hex digest (the schema's pattern); a
# licence off the SPDX list; the first component without its package URL; a CVE stated as resolved
# in it that no patch resolves.
SPOILT_BILLS = {
    "bad-hash": lambda bill: bill["components"][0]["externalReferences"][0]["hashes"][0]
    .update(content="not a digest"),
    "bad-licence": lambda bill: bill["components"][0]
    .update(licenses=[{"expression": "curl AND Curl-Licence-2"}]),
    "no-purl": lambda bill: bill["components"][0].pop("purl"),
    "unpatched-cve": _unpatched_cve,
}


def spoilt_bills(bill):
    spoilt = {}
    for name, spoil in SPOILT_BILLS.items():
        spoilt[name] = copy.deepcopy(bill)
        spoil(spoilt[name])
    return spoilt


def _unjustified(openvex, vex):
    openvex["statements"].append({"vulnerability": {"name": "CVE-1999-0002"},
                                  "status": "not_affected",
                                  "products": openvex["statements"][0]["products"]})


def _left_out(openvex, vex):
    del openvex["statements"][0], vex["vulnerabilities"][0]


# name -> how the OpenVEX and the CycloneDX VEX are spoilt: a not_affected statement without its
# reason, a product that is no purl, a CycloneDX state that Dependency-Track maps to nothing, the
# first statement left out.
SPOILT_VEX = {
    "unjustified": _unjustified,
    "no-purl": lambda openvex, vex: openvex["statements"][0].update(products=[{"@id": "curl"}]),
    "pedigree-state": lambda openvex, vex: vex["vulnerabilities"][0]["analysis"]
    .update(state="resolved_with_pedigree"),
    "left-out": _left_out,
}


def spoilt_vex(openvex, vex):
    """name -> (OpenVEX, CycloneDX VEX), spoilt as SPOILT_VEX says."""
    spoilt = {}
    for name, spoil in SPOILT_VEX.items():
        pair = copy.deepcopy(openvex), copy.deepcopy(vex)
        spoil(*pair)
        spoilt[name] = pair
    return spoilt


def first_cve(openvex):
    return openvex["statements"][0]["vulnerability"]["name"]


def run(command, arguments):
    if command == "unzip" and len(arguments) == 2:
        extract_zip(*arguments)
    elif command == "agree" and len(arguments) == 4:
        bill_path, noticed_path, zip_path, unsigned_path = arguments
        with open(noticed_path, encoding="utf-8") as file:
            noticed = file.read().split("\n")[:-1]
        with open(zip_path, "rb") as file:
            zip_data = file.read()
        with open(unsigned_path, "rb") as file:
            unsigned = file.read()
        check_agreement(read_json(bill_path), noticed, zip_data, unsigned)
    elif command == "spoil-hashes" and len(arguments) == 2:
        for name, document in spoilt_hashes(read_json(arguments[0])).items():
            write_json(document, os.path.join(arguments[1], f"{name}.cdx.json"))
    elif command == "spoil-bill" and len(arguments) == 2:
        for name, document in spoilt_bills(read_json(arguments[0])).items():
            write_json(document, os.path.join(arguments[1], f"{name}.cdx.json"))
    elif command == "spoil-vex" and len(arguments) == 3:
        pairs = spoilt_vex(read_json(arguments[0]), read_json(arguments[1]))
        for name, (openvex, vex) in pairs.items():
            write_json(openvex, os.path.join(arguments[2], f"{name}.openvex.json"))
            write_json(vex, os.path.join(arguments[2], f"{name}.vex.cdx.json"))
    elif command == "first-cve" and len(arguments) == 1:
        print(first_cve(read_json(arguments[0])))
    else:
        return False
    return True


def main(arguments):
    try:
        if not arguments or not run(arguments[0], arguments[1:]):
            sys.stderr.write(__doc__.split("\n\n")[-1])
            return 2
    except CheckError as error:
        print(error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
