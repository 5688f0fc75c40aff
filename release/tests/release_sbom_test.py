#!/usr/bin/env python3
"""The bill of materials' names for scanners, pedigree and vulnerabilities
(release/release_sbom.py) and their checks (release/check_sbom.py), on components of its own.
  release_sbom_test.py SCHEMA_DIR   (SCHEMA_DIR: as release/cyclonedx_schemas.sh prints it)
"""

import copy
import dataclasses
import json
import os
import subprocess
import sys
import tempfile
import unittest

RELEASE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "release")
sys.path.insert(0, RELEASE)
import check_sbom as sbom_checker  # noqa: E402
import release_components  # noqa: E402
import release_sbom  # noqa: E402
import release_vex  # noqa: E402

SCHEMA_DIR = None
DIGEST = "ab" * 32
GIT_COMMIT = "From 1d66562c67fc0099d0fd882c693e51dd0b10c45c Mon Sep 17 00:00:00 2001\n"


def debian_patch(name, header, sha256=DIGEST):
    return release_components.DebianPatch(name, header, sha256)


def component(key, name, version, **debian):
    return release_components.Component(
        key, name, version, "curl", f"{name}, for the test", ["lib.a"],
        [(f"{key}_{version}.orig.tar.gz", DIGEST, f"https://archive.example/{key}.orig.tar.gz"),
         (f"{key}_{version}-1.dsc", "cd" * 32, f"https://archive.example/{key}_{version}-1.dsc")],
        "built for the test", [], **debian)


def patched_curl():
    return component(
        "curl", "curl", "7.88.1", debian_package="curl", debian_version="7.88.1-10+deb12u15",
        debian_release="debian-12",
        patches=[debian_patch("CVE-2023-38545.patch",
                       GIT_COMMIT + "Bug: https://curl.se/docs/CVE-2023-38545.html\n"),
                 debian_patch("04_workaround_as_needed_bug.patch",
                       "Description: a build fix\nOrigin: vendor\nForwarded: not-needed\n",
                       "ef" * 32)],
        left_out=[("90_gnutls.patch", "the GnuTLS flavour")])


FIXED_BY_PATCH = release_vex.Statement("CVE-2023-38545", "curl", "resolved", None,
                                       "fixed by Debian's CVE-2023-38545.patch")
SSH_LEFT_OUT = release_vex.Statement("CVE-2023-28319", "curl", "not_affected",
                                     "code_not_present", "curl's SSH code: not in zab.exe")
TOOLCHAIN = {"type": "application", "bom-ref": "toolchain:cmake", "name": "cmake",
             "version": "3.25.1-1", "purl": "pkg:deb/debian/cmake@3.25.1-1?arch=amd64"}


def bill(*linked, statements=(FIXED_BY_PATCH, SSH_LEFT_OUT), toolchain=(), changelogs=None):
    return release_sbom.document(list(linked), list(toolchain), "1.0", 0, DIGEST, DIGEST,
                                 "zab.zip", DIGEST, list(statements), changelogs)


def check_sbom(document):
    """check_sbom.py's exit status and its complaints about the document."""
    with tempfile.NamedTemporaryFile("w", suffix=".cdx.json", delete=False) as file:
        json.dump(document, file)
    try:
        result = subprocess.run(
            [sys.executable, os.path.join(RELEASE, "check_sbom.py"), SCHEMA_DIR, file.name],
            capture_output=True, text=True, check=False)
    finally:
        os.remove(file.name)
    return result.returncode, result.stderr


class BillTest(unittest.TestCase):
    def test_a_patched_component_is_named_with_its_pedigree_and_its_fixed_cve(self):
        document = bill(patched_curl(), component("re2", "RE2", "20220601"),
                        component("zlib", "zlib", "1.3.2"),
                        component("gcc-runtime-libraries", "GCC runtime libraries",
                                  "12.2.0-14+deb12u1"), toolchain=[TOOLCHAIN])
        curl, re2, zlib, gcc = document["components"]
        self.assertEqual(curl["purl"], "pkg:generic/curl@7.88.1"
                         "?download_url=https://curl.se/download/curl-7.88.1.tar.gz")
        self.assertEqual(curl["cpe"], "cpe:2.3:a:haxx:curl:7.88.1:*:*:*:*:*:*:*")
        self.assertEqual(curl["evidence"]["identity"], [
            {"field": "cpe", "concludedValue": "cpe:2.3:a:haxx:curl:7.88.1:*:*:*:*:*:*:*"},
            {"field": "cpe", "concludedValue": "cpe:2.3:a:haxx:libcurl:7.88.1:*:*:*:*:*:*:*"}])
        ancestor, = curl["pedigree"]["ancestors"]
        self.assertEqual(ancestor["purl"],
                         "pkg:deb/debian/curl@7.88.1-10%2Bdeb12u15?arch=source&distro=debian-12")
        # A source taken from testing is named without a release: testing has no number.
        from_testing = bill(dataclasses.replace(patched_curl(), debian_release="testing"))
        self.assertEqual(from_testing["components"][0]["pedigree"]["ancestors"][0]["purl"],
                         "pkg:deb/debian/curl@7.88.1-10%2Bdeb12u15?arch=source")
        self.assertEqual([reference["url"] for reference in ancestor["externalReferences"]],
                         ["https://archive.example/curl_7.88.1-1.dsc"])
        raw = "https://sources.debian.org/data/main/c/curl/7.88.1-10+deb12u15/debian/patches/"
        self.assertEqual(curl["pedigree"]["patches"], [
            {"type": "backport", "diff": {"url": raw + "CVE-2023-38545.patch"},
             "resolves": [{"type": "security", "id": "CVE-2023-38545",
                           "source": {"name": "NVD", "url": "https://nvd.nist.gov/vuln/detail/"
                                                           "CVE-2023-38545"}}]},
            {"type": "unofficial", "diff": {"url": raw + "04_workaround_as_needed_bug.patch"}}])
        self.assertIn("90_gnutls.patch (the GnuTLS flavour)", curl["pedigree"]["notes"])
        self.assertIn({"name": "zab:debian-patch",
                       "value": f"CVE-2023-38545.patch sha256:{DIGEST}"}, curl["properties"])
        fixed, left_out = document["vulnerabilities"]
        self.assertEqual((fixed["id"], fixed["analysis"]["state"], fixed["affects"]),
                         ("CVE-2023-38545", "resolved", [{"ref": "component:curl"}]))
        self.assertEqual((left_out["id"], left_out["analysis"]["state"],
                          left_out["analysis"]["justification"]),
                         ("CVE-2023-28319", "not_affected", "code_not_present"))
        # The toolchain made the release and is not in it.
        self.assertEqual(document["formulation"][0]["components"], [TOOLCHAIN])
        self.assertNotIn("toolchain:cmake", [c["bom-ref"] for c in document["components"]])
        self.assertEqual(re2["purl"], "pkg:generic/re2@20220601?download_url="
                         "https://github.com/google/re2/archive/refs/tags/2022-06-01.tar.gz")
        self.assertNotIn("cpe", re2)
        self.assertNotIn("pedigree", re2)
        self.assertEqual(zlib["purl"], "pkg:generic/zlib@1.3.2?download_url=https://github.com/"
                         "madler/zlib/releases/download/v1.3.2/zlib-1.3.2.tar.gz")
        self.assertEqual(zlib["cpe"], "cpe:2.3:a:zlib:zlib:1.3.2:*:*:*:*:*:*:*")
        # A component that is Debian's binary package is named by its source package.
        self.assertEqual(gcc["purl"], "pkg:deb/debian/gcc-12@12.2.0-14%2Bdeb12u1"
                         "?arch=source&distro=debian-12")
        self.assertEqual(gcc["cpe"], "cpe:2.3:a:gnu:gcc:12.2.0:*:*:*:*:*:*:*")
        self.assertEqual(check_sbom(document), (0, ""))

    def test_a_broken_bill_fails_the_check_naming_its_fault(self):
        good = bill(patched_curl())

        def unpatched_cve(document):
            document["vulnerabilities"].append(dict(good["vulnerabilities"][0],
                                                    id="CVE-2026-10536"))

        def patched_but_exploitable(document):
            document["vulnerabilities"][0]["analysis"]["state"] = "exploitable"

        def unjustified(document):
            del document["vulnerabilities"][1]["analysis"]["justification"]

        def old_state(document):
            document["vulnerabilities"][0]["analysis"]["state"] = "resolved_with_pedigree"

        def no_purl(document):
            del document["components"][0]["purl"]

        def other_version(document):
            document["components"][0]["purl"] = "pkg:generic/curl@8.0.0"

        def one_cpe_only(document):
            del document["components"][0]["evidence"]

        def only_triaged(document):
            document["vulnerabilities"][0]["analysis"]["state"] = "in_triage"

        def no_debian_ancestor(document):
            document["components"][0]["pedigree"]["ancestors"][0]["purl"] = "pkg:generic/curl"

        cases = [
            (unpatched_cve, "CVE-2026-10536: stated as resolved in component:curl, but no patch"),
            (patched_but_exploitable, "CVE-2023-38545: stated as exploitable in component:curl, "
                                      "but a patch"),
            (unjustified, "CVE-2023-28319: not_affected without a justification"),
            (old_state, "CVE-2023-38545: analysis state resolved_with_pedigree"),
            (no_purl, "curl: no package URL with a version"),
            (other_version, "curl: the package URL pkg:generic/curl@8.0.0 names another version"),
            (one_cpe_only, "curl: CPE cpe:2.3:a:haxx:curl:7.88.1:*:*:*:*:*:*:* and identity "
                           "evidence []"),
            (only_triaged, "CVE-2023-38545: analysis state in_triage"),
            (no_debian_ancestor, "curl: patches without the Debian source package"),
        ]
        for spoil, fault in cases:
            with self.subTest(spoil.__name__):
                document = copy.deepcopy(good)
                spoil(document)
                status, complaints = check_sbom(document)
                self.assertEqual(status, 1)
                self.assertIn(fault, complaints)


    def test_a_fix_named_only_by_debians_changelog_is_resolved_through_the_pedigree(self):
        icu = component("icu", "ICU", "72.1", debian_package="icu",
                        debian_version="72.1-3+deb12u1")
        fixed = release_vex.Statement("CVE-2025-5222", "icu", "resolved", None, "Debian's")
        cited = bill(icu, statements=[fixed], changelogs={"icu": {"CVE-2025-5222":
                                                                  "72.1-3+deb12u1"}})
        self.assertIn("CVE-2025-5222 (72.1-3+deb12u1)", cited["components"][0]["pedigree"]["notes"])
        self.assertEqual(check_sbom(cited), (0, ""))
        status, complaints = check_sbom(bill(icu, statements=[fixed]))
        self.assertEqual(status, 1)
        self.assertIn("CVE-2025-5222: stated as resolved in component:icu", complaints)

    def test_the_expected_cpes_are_the_nvds_not_the_writers(self):
        saved = release_sbom.IDENTITIES["zlib"]
        wrong = dataclasses.replace(saved, cpe_products=(("gnu", "zlib"),))
        release_sbom.IDENTITIES["zlib"] = wrong
        try:
            document = bill(component("zlib", "zlib", "1.3.2"), statements=[])
            problems = sbom_checker.identity_problems(document)
        finally:
            release_sbom.IDENTITIES["zlib"] = saved
        self.assertEqual(problems, [
            "zlib: CPE cpe:2.3:a:gnu:zlib:1.3.2:*:*:*:*:*:*:* and identity evidence "
            "['cpe:2.3:a:gnu:zlib:1.3.2:*:*:*:*:*:*:*'], expected "
            "['cpe:2.3:a:zlib:zlib:1.3.2:*:*:*:*:*:*:*']"])


class DebianPatchTest(unittest.TestCase):
    def test_the_cves_a_patch_fixes_and_its_type(self):
        cases = [
            ("CVE-2023-28320-1.patch", GIT_COMMIT + "Subject: hostip: include easy_lock.h\n",
             ["CVE-2023-28320"], "backport"),
            ("CVE-2023-38545.patch", "Bug: https://curl.se/docs/CVE-2023-38545.html\n",
             ["CVE-2023-38545"], "backport"),
            ("fix-CVE-2023-27534-regression-1.patch",
             "Subject: curl_path: bring back /~\nOrigin: upstream, https://github.com/curl/curl\n",
             [], "backport"),
            ("url-use-same-credentials-on-redirect.patch",
             "Subject: url: use same credentials\nBackported by: a Debian maintainer\n", [],
             "backport"),
            ("0001-ICU-22973-Fix-buffer-overflow.patch", GIT_COMMIT, [], "backport"),
            ("two.patch", "Fixes CVE-2024-11053 and cve-2024-9681.\n",
             ["CVE-2024-9681", "CVE-2024-11053"], "backport"),
            ("04_workaround_as_needed_bug.patch", "Origin: vendor\nFixes CVE-2020-0001\n",
             ["CVE-2020-0001"], "unofficial"),
            ("runtests.pl-Increase-variance.patch", "From: a Debian maintainer\nSubject: tests\n",
             [], "unofficial"),
        ]
        for name, header, cves, kind in cases:
            with self.subTest(name):
                numbers = release_sbom.cves_resolved_by(debian_patch(name, header))
                self.assertEqual([release_sbom.cve_text(number) for number in numbers], cves)
                self.assertEqual(release_sbom.patch_type(debian_patch(name, header), numbers), kind)

    def test_the_upstream_release_of_a_debian_version(self):
        cases = [("1.2.13+dfsg-1", "1.2.13"), ("12.2.0-14+deb12u1", "12.2.0"),
                 ("1:1.3.dfsg+really1.3.2-3", "1.3.2"), ("8.22.0-1", "8.22.0"),
                 ("1:2.4.47-2", "2.4.47"), ("10.0.0-3", "10.0.0"), ("25.2", "25.2")]
        for debian, upstream in cases:
            with self.subTest(debian):
                self.assertEqual(release_sbom.upstream_of(debian), upstream)


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isfile(
            os.path.join(sys.argv[1], "bom-1.6.SNAPSHOT.schema.json")):
        sys.exit(f"usage: {sys.argv[0]} SCHEMA_DIR, the folder that release/cyclonedx_schemas.sh "
                 "installs and prints")
    SCHEMA_DIR = sys.argv.pop(1)
    unittest.main()
