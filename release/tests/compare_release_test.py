#!/usr/bin/env python3
"""The comparisons inside release/compare_release.sh (release/compare_release.py): zips entry by
entry, a signature allowed for; bills the same but for the toolchain's versions; on small zips and
bills of its own. The script itself runs on real releases in release/tests/compare_release_test.sh.
"""

import copy
import io
import os
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "release"))
import compare_release  # noqa: E402

SIGNATURE = b"<signature>"
ENTRIES = (("zab.exe", b"MZ program"), ("README.txt", b"Read me\r\n"))


def zip_of(entries=ENTRIES, date_time=(2026, 1, 2, 3, 4, 6), level=9):
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w") as archive:
        for name, content in entries:
            entry = zipfile.ZipInfo(name, date_time=date_time)
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, content, compresslevel=level)
    return io.BytesIO(data.getvalue())


def unsigned(data):
    """The test's signature: a suffix."""
    return data[:-len(SIGNATURE)] if data.endswith(SIGNATURE) else None


def signed_entries():
    return (("zab.exe", ENTRIES[0][1] + SIGNATURE),) + ENTRIES[1:]


class CompareZipsTest(unittest.TestCase):
    def test_zips(self):
        for case, published, same, lines in (
                ("signed", zip_of(signed_entries()), True,
                 ["zab.exe: signed; without its signature the rebuilt one"]),
                ("the same entries written otherwise", zip_of(level=1), False,
                 ["the zip itself: the same entries, written otherwise"]),
                ("another time", zip_of(signed_entries(), date_time=(2026, 1, 2, 3, 4, 8)),
                 False, ["zab.exe: date_time (2026, 1, 2, 3, 4, 8), rebuilt (2026, 1, 2, 3, 4, 6)",
                         "zab.exe: signed; without its signature the rebuilt one",
                         "README.txt: date_time (2026, 1, 2, 3, 4, 8), rebuilt "
                         "(2026, 1, 2, 3, 4, 6)"]),
                ("other bytes", zip_of((("zab.exe", b"MZ other"),) + ENTRIES[1:]), False,
                 ["zab.exe: other bytes"]),
                ("a README of other bytes", zip_of(ENTRIES[:1] + (("README.txt", b"x"),)), False,
                 ["README.txt: other bytes"]),
                ("an entry more", zip_of(signed_entries() + (("extra.dll", b"MZ"),)), False,
                 ["the entries: ['zab.exe', 'README.txt', 'extra.dll'], rebuilt "
                  "['zab.exe', 'README.txt']",
                  "zab.exe: signed; without its signature the rebuilt one"]),
                ("another order", zip_of(tuple(reversed(signed_entries()))), False,
                 ["the entries: ['README.txt', 'zab.exe'], rebuilt ['zab.exe', 'README.txt']",
                  "zab.exe: signed; without its signature the rebuilt one"])):
            with self.subTest(case):
                found, found_same = compare_release.compare_zips(published, zip_of(), unsigned)
                self.assertEqual([line.strip() for line in found], lines)
                self.assertEqual(found_same, same)


def bill(compiler="12.2", serial="urn:uuid:1"):
    return {"serialNumber": serial,
            "components": [{"name": "zlib", "version": "1.2.13"}],
            "formulation": [{"components": [
                {"name": "gcc-mingw-w64", "version": compiler,
                 "purl": f"pkg:deb/debian/gcc-mingw-w64@{compiler}"},
                {"name": "binutils-mingw-w64", "version": "2.40",
                 "purl": "pkg:deb/debian/binutils-mingw-w64@2.40"}]}]}


class CompareBillsTest(unittest.TestCase):
    def test_bills(self):
        other_component = bill()
        other_component["components"][0]["version"] = "1.3"
        other_tool = bill()
        other_tool["formulation"][0]["components"][1]["name"] = "binutils"
        for case, published, lines in (
                ("the same", bill(), []),
                ("another serial number", bill(serial="urn:uuid:2"), []),
                ("another compiler", bill("12.3"),
                 ["gcc-mingw-w64: the release's 12.3, the rebuild's 12.2"]),
                ("another component's version", other_component, None),
                ("another toolchain package", other_tool, None)):
            with self.subTest(case):
                rebuilt = bill()
                found = compare_release.compare_bills(published, rebuilt)
                self.assertEqual(None if found is None else [line.strip() for line in found],
                                 lines)
                self.assertEqual(rebuilt, bill())

    def test_unsigned_hash(self):
        digest = "ab" * 32
        subject = {"properties": [{"name": "zab:unsigned-program:sha256", "value": digest},
                                  {"name": "zab:other", "value": "cd" * 32}]}
        for case, component, expected in (("given", subject, digest),
                                          ("not given", {"properties": subject["properties"][1:]},
                                           ""),
                                          ("no properties", {}, "")):
            with self.subTest(case):
                document = {"metadata": {"component": copy.deepcopy(component)}}
                self.assertEqual(compare_release.unsigned_hash(document), expected)


if __name__ == "__main__":
    unittest.main()
