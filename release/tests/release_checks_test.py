#!/usr/bin/env python3
"""The release documents' own checks (release/release_checks.py): the zip's entries, the bill of
materials against the release, and the spoilt documents, on a small release of its own."""

import copy
import hashlib
import io
import os
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "release"))
import release_checks  # noqa: E402

PROGRAM = b"MZ the zipped program"
UNSIGNED = b"MZ the unsigned program"


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def zip_of(entries):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        for name in entries:
            archive.writestr(name, PROGRAM if name == "zab.exe" else name.encode())
    return data.getvalue()


ZIP = zip_of(release_checks.ZIP_ENTRIES)


def bill():
    return {
        "metadata": {"component": {
            "externalReferences": [{"hashes": [{"alg": "SHA-256", "content": sha256(ZIP)}]}],
            "hashes": [{"alg": "SHA-256", "content": sha256(PROGRAM)}],
            "properties": [{"name": "zab:unsigned-program:sha256", "value": sha256(UNSIGNED)}]}},
        "components": [
            {"name": "zlib", "scope": "required", "bom-ref": "component:zlib",
             "purl": "pkg:deb/debian/zlib@1", "externalReferences": [{"hashes": [{}]}]},
            {"name": "curl", "scope": "required", "bom-ref": "component:curl"},
            {"name": "gcc", "scope": "excluded", "bom-ref": "component:gcc"}],
    }


def vex_pair():
    openvex = {"statements": [{"vulnerability": {"name": "CVE-2020-0001"}, "status": "fixed",
                               "products": [{"@id": "pkg:deb/debian/curl@1"}]}]}
    vex = {"vulnerabilities": [{"id": "CVE-2020-0001", "analysis": {"state": "resolved"}}]}
    return openvex, vex


class ZipEntriesTest(unittest.TestCase):
    def test_entries(self):
        right = release_checks.ZIP_ENTRIES
        for case, entries, refused in (
                ("the release's", right, False),
                ("another order", right[1:] + right[:1], True),
                ("one missing", right[:-1], True),
                ("one more", right + ["extra.dll"], True)):
            with self.subTest(case), tempfile.TemporaryDirectory() as scratch:
                path = os.path.join(scratch, "release.zip")
                with open(path, "wb") as file:
                    file.write(zip_of(entries))
                folder = os.path.join(scratch, "zip")
                if refused:
                    with self.assertRaisesRegex(release_checks.CheckError, "the zip holds"):
                        release_checks.extract_zip(path, folder)
                    self.assertFalse(os.path.exists(folder))
                else:
                    release_checks.extract_zip(path, folder)
                    self.assertEqual(sorted(os.listdir(folder)), sorted(right))


class AgreementTest(unittest.TestCase):
    def test_agreement(self):
        def subject(document):
            return document["metadata"]["component"]

        for case, change, noticed, message in (
                ("the release's", None, ["curl", "zlib"], None),
                ("noticed in another order", None, ["zlib", "curl"], None),
                ("a component not noticed", None, ["zlib"], "lists .*'curl'.* the notices"),
                ("a notice of no component", None, ["curl", "icu", "zlib"], "the notices"),
                ("another zip", lambda d: subject(d)["externalReferences"][0]["hashes"][0]
                 .update(content="0" * 64), ["curl", "zlib"], "the zip another"),
                ("another zipped program", lambda d: subject(d)["hashes"][0]
                 .update(content="0" * 64), ["curl", "zlib"], "the zipped zab.exe another"),
                ("a second program hash", lambda d: subject(d)["hashes"]
                 .append({"alg": "SHA-256", "content": "0" * 64}), ["curl", "zlib"],
                 "the zipped zab.exe another"),
                ("another unsigned program", lambda d: subject(d)["properties"][0]
                 .update(value="0" * 64), ["curl", "zlib"], "the unsigned zab.exe another"),
                ("no unsigned program", lambda d: subject(d).pop("properties"),
                 ["curl", "zlib"], "the unsigned zab.exe another")):
            with self.subTest(case):
                document = bill()
                if change:
                    change(document)
                if message is None:
                    release_checks.check_agreement(document, noticed, ZIP, UNSIGNED)
                else:
                    with self.assertRaisesRegex(release_checks.CheckError, message):
                        release_checks.check_agreement(document, noticed, ZIP, UNSIGNED)


class SpoiltTest(unittest.TestCase):
    """Each spoilt document differs from the release's, which stays as it was."""

    def test_spoilt_bills(self):
        original = bill()
        spoilt = {**release_checks.spoilt_hashes(original),
                  **release_checks.spoilt_bills(original)}
        self.assertEqual(original, bill())
        self.assertEqual(sorted(spoilt), sorted(["zipped-hash", "unsigned-hash", "bad-hash",
                                                 "bad-licence", "no-purl", "unpatched-cve"]))
        for name, document in spoilt.items():
            with self.subTest(name):
                self.assertNotEqual(document, original)
        for name, message in (("zipped-hash", "the zipped zab.exe"),
                              ("unsigned-hash", "the unsigned zab.exe")):
            with self.subTest(name), self.assertRaisesRegex(release_checks.CheckError, message):
                release_checks.check_agreement(spoilt[name], ["curl", "zlib"], ZIP, UNSIGNED)

    def test_spoilt_vex(self):
        openvex, vex = vex_pair()
        spoilt = release_checks.spoilt_vex(openvex, vex)
        self.assertEqual((openvex, vex), vex_pair())
        self.assertEqual(sorted(spoilt), ["left-out", "no-purl", "pedigree-state", "unjustified"])
        for name, pair in spoilt.items():
            with self.subTest(name):
                self.assertNotEqual(pair, vex_pair())
        self.assertEqual(spoilt["left-out"], ({"statements": []}, {"vulnerabilities": []}))

    def test_first_cve(self):
        openvex, _ = vex_pair()
        openvex["statements"].append(copy.deepcopy(openvex["statements"][0]))
        openvex["statements"][1]["vulnerability"]["name"] = "CVE-2020-0002"
        self.assertEqual(release_checks.first_cve(openvex), "CVE-2020-0001")


if __name__ == "__main__":
    unittest.main()
