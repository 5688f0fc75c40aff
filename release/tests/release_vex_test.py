#!/usr/bin/env python3
"""The release's VEX statements (release/release_vex.py), decided from build facts of its own,
and the check of the VEX documents (release/check_vex.py).
  release_vex_test.py NODE_MODULES   (the folder that release/cyclonedx_schemas.sh fills)
"""

import copy
import os
import sys
import tempfile
import unittest

RELEASE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "release")
sys.path.insert(0, RELEASE)
import check_vex  # noqa: E402
from windows_build import pins_file  # noqa: E402
import release_vex  # noqa: E402

NODE_MODULES = None
CURL_PURL = "pkg:generic/curl@8.22.0?download_url=https://curl.se/download/curl-8.22.0.tar.gz"
ZLIB_PURL = "pkg:deb/debian/zlib@1%3A1.3.dfsg%2Breally1.3.2-3?arch=source&distro=debian-12"
# The libcurl of an HTTP(S)-only build with Schannel, as its libcurl.pc and curl-config say.
HTTP_ONLY = {"curl_protocols": {"HTTP", "HTTPS"},
             "curl_features": {"SSL", "IPv6", "libz", "AsynchDNS", "IDN", "SSPI", "HTTPS-proxy"},
             "curl_tls_backends": {"Schannel"}}
CURL_OBJECTS = {"http.c.obj", "url.c.obj", "cookie.c.obj", "schannel.c.obj"}


def curl_cve(cve, first, last, area, scope="lib"):
    return release_vex.CurlCve(cve, first, last, area, scope)


def component(key, upstream, purl, objects=(), patch_cves=None, changelog_cves=None):
    return release_vex.ComponentFacts(key, key, upstream, purl, f"component:{key}", set(objects),
                                      patch_cves or {}, changelog_cves or {}, f"{key} {upstream}-1")


def facts(*components, **curl):
    return release_vex.BuildFacts(list(components), **dict(HTTP_ONLY, **curl))


def decided(found):
    return [(statement.cve, statement.state, statement.justification) for statement in found]


class StatementTest(unittest.TestCase):
    def test_each_curl_cve_in_range_is_decided_from_the_build(self):
        patched = {"CVE-2026-0002": ["CVE-2026-0002.patch"], "CVE-2026-0006": ["ws.patch"],
                   "CVE-2026-0007": ["gnutls.patch"]}
        cases = [
            (curl_cve("CVE-2026-0001", "7.69.0", "8.22.0", "SSH"), "not_affected",
             "code_not_present", "none of the protocols SCP, SFTP"),
            (curl_cve("CVE-2026-0002", "7.7", "8.22.0", "cookie"), "resolved", None,
             "CVE-2026-0002.patch"),
            (curl_cve("CVE-2026-0003", "7.7", "8.22.0", "HTTP"), "affected", None,
             "not fixed in curl 8.22.0"),
            (curl_cve("CVE-2026-0004", "7.7", "8.22.0", "TLS", "tool"), "not_affected",
             "code_not_present", "no object file of curl named tool_*"),
            (curl_cve("CVE-2026-0005", "7.7", "8.22.0", "HTTP/2"), "not_affected",
             "code_not_present", "none of the features HTTP2"),
            # A Debian patch applied to code the build leaves out: the code is not there.
            (curl_cve("CVE-2026-0006", "8.11.0", "8.22.0", "WebSocket"), "not_affected",
             "code_not_present", "no object file of curl named ws.c.obj"),
            (curl_cve("CVE-2025-14819", "7.87.0", "8.22.0", "TLS"), "not_affected",
             "code_not_present", "the TLS backend Schannel, not OpenSSL"),
            (curl_cve("CVE-2025-0725", "7.10.5", "8.22.0", "gzip"), "not_affected",
             "code_not_reachable", "the zlib linked is 1.3.2"),
            (curl_cve("CVE-2026-0008", "7.7", "8.22.0", "netrc"), "not_affected",
             "code_not_present", "netrc.c.obj"),
        ]
        build = facts(component("curl", "8.22.0", CURL_PURL, CURL_OBJECTS, patched),
                      component("zlib", "1.3.2", ZLIB_PURL, {"inflate.o"}))
        for entry, state, justification, reason in cases:
            with self.subTest(entry.cve):
                statement, = release_vex.statements(build, [entry], others=[])
                self.assertEqual((statement.state, statement.justification),
                                 (state, justification))
                self.assertIn(reason, statement.detail)
                self.assertEqual(statement.action is not None, state == "affected")

    def test_only_the_cves_whose_range_holds_the_shipped_version_are_stated(self):
        table = [curl_cve("CVE-2026-0010", "7.7", "8.20.0", "HTTP"),
                 curl_cve("CVE-2026-0011", "8.22.0", "8.22.0", "HTTP"),
                 curl_cve("CVE-2026-0012", "8.22.1", "8.23.0", "HTTP"),
                 curl_cve("CVE-2026-0013", "7.7", "8.22", "HTTP")]
        build = facts(component("curl", "8.22.0", CURL_PURL, CURL_OBJECTS))
        self.assertEqual([s.cve for s in release_vex.statements(build, table, others=[])],
                         ["CVE-2026-0011", "CVE-2026-0013"])

    def test_the_other_components_cves_by_range_and_link_map(self):
        minizip = release_vex.Fact("zlib", "CVE-2023-45853", None, "1.3", "minizip",
                                   release_vex.Needs(objects=("zip.*", "ioapi.*")))
        cases = [("1.2.13", {"inflate.o"}, [("CVE-2023-45853", "not_affected",
                                             "code_not_present")]),
                 ("1.2.13", {"inflate.o", "ioapi.o"}, [("CVE-2023-45853", "affected", None)]),
                 ("1.3.2", {"inflate.o"}, [])]
        for upstream, objects, expected in cases:
            with self.subTest(upstream=upstream, objects=objects):
                build = facts(component("zlib", upstream, ZLIB_PURL, objects))
                self.assertEqual(decided(release_vex.statements(build, [], [minizip])), expected)

    def test_a_reason_that_holds_for_one_machine_only(self):
        aarch64 = release_vex.Fact("gcc-runtime-libraries", "CVE-2023-4039", None, "13.2.0",
                                   "AArch64's stack protector", unreachable="x86-64 code",
                                   machines=("x86-64",))
        gcc = component("gcc-runtime-libraries", "12.2.0", "pkg:deb/debian/gcc-12@12.2.0-14",
                        {"libgcc.a"})
        for machine, expected in (("x86-64", ("not_affected", "code_not_reachable")),
                                  ("arm64", ("affected", None))):
            with self.subTest(machine):
                statement, = release_vex.statements(facts(gcc, machine=machine), [], [aarch64])
                self.assertEqual((statement.state, statement.justification), expected)

    def test_the_machine_of_a_pe_image(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "zab.exe")
            for machine, name in ((0x8664, "x86-64"), (0xAA64, "arm64")):
                with self.subTest(name):
                    with open(path, "wb") as file:
                        file.write(b"MZ" + bytes(0x3A) + (0x40).to_bytes(4, "little") + b"PE\0\0" +
                                   machine.to_bytes(2, "little") + bytes(64))
                    self.assertEqual(release_vex.image_machine(path), name)
            with open(path, "wb") as file:
                file.write(b"#!/bin/sh\n" + bytes(128))
            with self.assertRaisesRegex(release_vex.release_components.ReleaseError, "not a PE"):
                release_vex.image_machine(path)

    def test_a_cve_only_debians_changelog_names(self):
        table = [curl_cve("CVE-2025-10148", "8.11.0", "8.15.0", "WebSocket")]
        curl = component("curl", "8.22.0", CURL_PURL, CURL_OBJECTS,
                         changelog_cves={"CVE-2025-10148": "8.22.0-1",
                                         "CVE-2026-0020": "8.22.0-1"})
        found = release_vex.statements(facts(curl), table, others=[])
        # curl's table places the first out of range; Debian's word stands for the other.
        self.assertEqual(decided(found), [("CVE-2026-0020", "resolved", None)])
        self.assertIn("changelog entry of 8.22.0-1", found[0].detail)

    def test_the_changelog_entries_of_the_shipped_upstream_release(self):
        changelog = ("icu (72.1-3+deb12u1) bookworm-security; urgency=medium\n\n"
                     "  * CVE-2025-5222: Stack-based buffer overflow (Closes: #1106684)\n\n"
                     " -- A Maintainer <a@example.org>  Sun, 22 Jun 2025 22:47:48 +0300\n\n"
                     "icu (72.1-1) experimental; urgency=medium\n\n  * New upstream release.\n"
                     "\nicu (71.1-3) unstable; urgency=high\n\n  * Fix CVE-2022-0001.\n")
        self.assertEqual(release_vex.changelog_cves(changelog, "72.1"),
                         {"CVE-2025-5222": "72.1-3+deb12u1"})

    def test_the_upstream_release_of_a_version(self):
        cases = [("8.22.0", "8.22.0"), ("8.22.0-1", "8.22.0"),
                 ("1:1.3.dfsg+really1.3.2-3", "1.3.2"), ("1.2.13+dfsg-1", "1.2.13"),
                 ("72.1-3+deb12u1", "72.1"), ("20220601", "20220601"),
                 ("12.2.0-14+deb12u1", "12.2.0")]
        for version, upstream in cases:
            with self.subTest(version):
                self.assertEqual(release_vex.upstream_release(version), upstream)

    def test_every_cve_of_curls_table_in_range_of_the_pinned_curl_is_stated(self):
        pinned = pins_file.pinned(pins_file.read_pins_file(os.path.join(RELEASE, "..", "windows", "pins.txt")),
                                  "curl", "source")
        upstream = release_vex.upstream_release(pinned.version)
        table = release_vex.read_curl_table()
        in_range = {entry.cve for entry in table
                    if release_vex.in_range(upstream, entry.first, entry.last)}
        build = facts(component("curl", upstream, CURL_PURL, CURL_OBJECTS))
        stated = {statement.cve for statement in release_vex.statements(build, table)}
        self.assertEqual(in_range - stated, set())

    def test_the_built_libcurl_read_from_its_pkg_config_file_and_curl_config(self):
        pc = ('prefix=/x\nsupported_protocols="HTTP HTTPS"\n'
              'supported_features="SSL IPv6 libz HTTPS-proxy"\nLibs: -lcurl\n')
        config = ('case "$1" in\n  --ssl-backends)\n    echo "Schannel"\n    ;;\n'
                  '  --version)\n    echo libcurl 8.22.0\n    ;;\nesac\n')
        # curl 8's curl-config quotes the backends in single quotes, 7's in double ones.
        cases = [(pc, config, None), (pc, config.replace('"Schannel"', "'Schannel'"), None),
                 (pc.replace("supported_features", "features"), config, "supported_features"),
                 (pc.replace("HTTP HTTPS", ""), config, "supported_protocols"),
                 (pc, config.replace("Schannel", ""), "--ssl-backends")]
        with tempfile.TemporaryDirectory() as folder:
            for pc_text, config_text, missing in cases:
                with self.subTest(missing=missing):
                    paths = [os.path.join(folder, name) for name in ("libcurl.pc", "curl-config")]
                    for path, text in zip(paths, (pc_text, config_text)):
                        with open(path, "w", encoding="utf-8") as file:
                            file.write(text)
                    build = facts(component("curl", "8.22.0", CURL_PURL, CURL_OBJECTS))
                    if missing is None:
                        release_vex.read_curl_build(build, *paths)
                        self.assertEqual((build.curl_protocols, build.curl_features,
                                          build.curl_tls_backends),
                                         ({"HTTP", "HTTPS"}, {"SSL", "IPv6", "libz", "HTTPS-proxy"},
                                          {"Schannel"}))
                    else:
                        with self.assertRaisesRegex(release_vex.release_components.ReleaseError,
                                                    missing):
                            release_vex.read_curl_build(build, *paths)

    def test_no_object_file_read_stops_rather_than_finding_all_code_absent(self):
        build = facts(component("curl", "8.22.0", CURL_PURL, objects=()))
        with self.assertRaisesRegex(release_vex.release_components.ReleaseError, "link map"):
            release_vex.statements(build, [curl_cve("CVE-2026-0008", "7.7", "8.22.0", "netrc")],
                                   others=[])

    def test_a_malformed_line_of_curls_table_stops_the_reader(self):
        with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as file:
            file.write("# a comment\nCVE-2026-0001 7.7 8.20.0 HTTP lib\nCVE-2026-0002 7.7 HTTP\n")
        try:
            with self.assertRaisesRegex(release_vex.release_components.ReleaseError, r":3: "):
                release_vex.read_curl_table(file.name)
        finally:
            os.remove(file.name)


def release_documents():
    """A bill with curl and zlib, and the VEX documents of three statements about them."""
    bill = {
        "bomFormat": "CycloneDX", "specVersion": "1.6", "version": 1,
        "serialNumber": "urn:uuid:3e671687-395b-41f5-a30f-a58921a69b79",
        "metadata": {"component": {"type": "application", "bom-ref": "zab", "name": "zab",
                                   "version": "1.0"}},
        "components": [{"bom-ref": "component:curl", "name": "curl", "version": "8.22.0",
                        "scope": "required", "purl": CURL_PURL},
                       {"bom-ref": "component:zlib", "name": "zlib",
                        "version": "1:1.3.dfsg+really1.3.2-3", "scope": "required",
                        "purl": ZLIB_PURL}],
    }
    build = facts(component("curl", "8.22.0", CURL_PURL, CURL_OBJECTS,
                            {"CVE-2026-0002": ["CVE-2026-0002.patch"]}),
                  component("zlib", "1.3.2", ZLIB_PURL, {"inflate.o"}))
    table = [curl_cve("CVE-2026-0001", "7.69.0", "8.22.0", "SSH"),
             curl_cve("CVE-2026-0002", "7.7", "8.22.0", "cookie"),
             curl_cve("CVE-2026-0003", "7.7", "8.22.0", "HTTP")]
    found = release_vex.statements(build, table, others=[])
    bill["vulnerabilities"] = [release_vex.cyclonedx_vulnerability(s, f"component:{s.component}")
                               for s in found]
    return (bill, release_vex.openvex(found, build, 0),
            release_vex.cyclonedx_vex(found, build, bill, 0), table)


def vex_problems(bill, openvex, cyclonedx, table):
    schemas = os.path.join(NODE_MODULES, "@cyclonedx", "cyclonedx-library", "res", "schema")
    return check_vex.problems_of(schemas, os.path.join(NODE_MODULES, "packageurl-js"), bill,
                                 openvex, cyclonedx, table, others=[])


class CheckTest(unittest.TestCase):
    def test_the_documents_of_a_release_pass(self):
        bill, openvex, cyclonedx, table = release_documents()
        self.assertEqual([s["status"] for s in openvex["statements"]],
                         ["not_affected", "fixed", "affected"])
        self.assertEqual([v["analysis"]["state"] for v in cyclonedx["vulnerabilities"]],
                         ["not_affected", "resolved", "exploitable"])
        self.assertEqual(vex_problems(bill, openvex, cyclonedx, table), [])

    def test_a_spoilt_document_fails_naming_its_fault(self):
        def openvex_without(field):
            return lambda bill, openvex, cyclonedx: openvex.pop(field)

        def statement(index, **change):
            return lambda bill, openvex, cyclonedx: openvex["statements"][index].update(change)

        def drop(key, *path):
            def spoil(bill, openvex, cyclonedx):
                target = {"openvex": openvex, "cyclonedx": cyclonedx}[key]
                for step in path[:-1]:
                    target = target[step]
                del target[path[-1]]
            return spoil

        def state(value):
            return lambda bill, openvex, cyclonedx: \
                cyclonedx["vulnerabilities"][1]["analysis"].update(state=value)

        def link(ref):
            return lambda bill, openvex, cyclonedx: \
                cyclonedx["vulnerabilities"][0]["affects"][0].update(ref=ref)

        def left_out(bill, openvex, cyclonedx):
            del openvex["statements"][0], cyclonedx["vulnerabilities"][0]

        cases = [
            (openvex_without("@context"), "OpenVEX: @context: not an OpenVEX context"),
            (openvex_without("author"), "OpenVEX: author: missing"),
            (lambda b, o, c: o.update(timestamp="4 January 2027"),
             "OpenVEX: timestamp: not an RFC 3339 time"),
            (lambda b, o, c: o.update(version=0), "OpenVEX: version: not a whole number"),
            (drop("openvex", "statements", 0, "justification"), None),
            (drop("openvex", "statements", 2, "action_statement"),
             "(CVE-2026-0003): affected without an action statement"),
            (statement(1, justification="component_not_present"),
             "(CVE-2026-0002): a justification for status fixed"),
            (statement(0, justification="not_used"),
             "(CVE-2026-0001): justification not_used"),
            (statement(0, status="unaffected"), "(CVE-2026-0001): status unaffected"),
            (statement(0, products=[{"@id": "pkg:/curl"}]), "pkg:/curl: not a package URL"),
            (statement(0, products=[{"@id": "pkg:generic/wget@1.0"}]),
             "pkg:generic/wget@1.0: a product that is no component of the bill"),
            (lambda b, o, c: b["components"][0].update(purl="pkg:generic/curl@8.21.0"),
             "pkg:generic/curl@8.21.0: names version 8.21.0, the component 8.22.0"),
            (state("resolved_with_pedigree"), "CVE-2026-0002: analysis state"),
            (state("exploitable"), "CVE-2026-0002 in " + CURL_PURL + ": OpenVEX states fixed, "
                                   "CycloneDX VEX affected"),
            (drop("cyclonedx", "vulnerabilities", 0, "analysis", "justification"),
             "CycloneDX VEX: CVE-2026-0001: not_affected without a justification"),
            (link("urn:cdx:0f9b3d15-5bd8-4a48-8a3c-1b0c64c3a1d2/1#component:curl"),
             "is no component of the bill"),
            (link("urn:cdx:3e671687-395b-41f5-a30f-a58921a69b79/1#component:wget"),
             "is no component of the bill"),
            (left_out, "CVE-2026-0001: in range of curl 8.22.0 but without a statement"),
            (lambda b, o, c: b.pop("vulnerabilities"),
             "CVE-2026-0001 in component:curl: the bill of materials states None"),
        ]
        for spoil, fault in cases:
            documents = release_documents()
            bill, openvex, cyclonedx, table = copy.deepcopy(documents)
            spoil(bill, openvex, cyclonedx)
            with self.subTest(fault):
                problems = "\n".join(vex_problems(bill, openvex, cyclonedx, table))
                # An OpenVEX not_affected statement may give its impact statement alone.
                if fault is None:
                    self.assertEqual(problems, "")
                else:
                    self.assertIn(fault, problems)


if __name__ == "__main__":
    if len(sys.argv) < 2 or not os.path.isdir(os.path.join(sys.argv[1], "packageurl-js")):
        sys.exit(f"usage: {sys.argv[0]} NODE_MODULES, the node_modules folder that "
                 "release/cyclonedx_schemas.sh fills")
    NODE_MODULES = sys.argv.pop(1)
    unittest.main()
