#!/usr/bin/env python3
"""How the release's notices trace a linker map to components (release/release_components.py)
and read a notices file back (release/release_notices.py), on small maps of their own; how the
pins are read and a library's Debian patch set is taken from its pinned Debian tarball, on a
small source package of its own."""

import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import types
import unittest
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "release"))
import release_components  # noqa: E402
import release_notices  # noqa: E402

BUILD = "/work/build here"
PREFIX = "/cache/zab-windows-deps/0123"


def link_map(members, loads):
    """A map as GNU ld writes it: short names have their reference on the same line."""
    lines = ["Archive member included to satisfy reference by file (symbol)", ""]
    for archive, member in members:
        name = f"{archive}({member})"
        if len(name) < 29:
            lines.append(f"{name:<30}main.o (symbol)")
        else:
            lines += [name, " " * 30 + "main.o (symbol)"]
    lines += ["", "Discarded input sections", "", " .text  0x0 0x0 /x/libfake.a(gone.o)", "",
              "Memory Configuration", "", "Linker script and memory map", ""]
    lines += [f"LOAD {path}" for path in loads]
    return "\n".join(lines) + "\n"


class TraceTest(unittest.TestCase):
    def trace(self, members, loads=()):
        with tempfile.NamedTemporaryFile("w", suffix=".map", delete=False) as file:
            file.write(link_map(members, loads))
        self.addCleanup(os.remove, file.name)
        return release_components.trace_linked_files(file.name, BUILD, PREFIX)

    def test_read_link_map_takes_loaded_objects_and_pulled_members_only(self):
        with tempfile.NamedTemporaryFile("w", suffix=".map", delete=False) as file:
            file.write(link_map(
                [("libz.a", "inflate.o"), (f"{BUILD}/driver/delay-import/libwinhttp.a", "h.o")],
                ["/usr/lib/gcc/x86_64-w64-mingw32/12-posix/crtbegin.o", "CMakeFiles/zab.dir/a.obj",
                 "/usr/x86_64-w64-mingw32/lib/libunused.a"]))
        self.addCleanup(os.remove, file.name)
        self.assertEqual(release_components.read_link_map(file.name), {
            ("libz.a", "inflate.o"),
            (f"{BUILD}/driver/delay-import/libwinhttp.a", "h.o"),
            ("/usr/lib/gcc/x86_64-w64-mingw32/12-posix/crtbegin.o", None),
            ("CMakeFiles/zab.dir/a.obj", None),
        })

    def test_each_linked_file_goes_to_its_component(self):
        dpkg = os.path.realpath("/usr/bin/dpkg")
        table = [{"name": "dpkg itself", "owners": [("dpkg", "dpkg")]},
                 {"name": "Unicode data", "owners": [], "carried_by": "re2"}]
        cases = [
            ("the build tree's own", [("../os/libzab_os.a", "os.cc.obj")], [], {"zab"}),
            ("a delay-import library", [(f"{BUILD}/driver/delay-import/libbcrypt.a", "s.o")], [],
             {"zab"}),
            ("curl from the prefix", [(f"{PREFIX}/lib/libcurl.a", "easy.c.obj")], [], {"curl"}),
            ("zlib from the prefix", [(f"{PREFIX}/lib/libz.a", "inflate.o")], [], {"zlib"}),
            ("ICU's three", [(f"{PREFIX}/lib/libsicudt.a", "d.o"),
                             (f"{PREFIX}/lib/libsicuuc.a", "u.o")], [], {"icu"}),
            ("RE2 carries the Unicode data", [(f"{PREFIX}/lib/libre2.a", "re2.cc.obj")], [],
             {"re2", "Unicode data"}),
            ("a file of a Debian package", [], [dpkg], {"dpkg itself"}),
        ]
        with mock.patch.object(release_components, "DEBIAN_COMPONENTS", table):
            for what, members, loads, expected in cases:
                with self.subTest(what):
                    self.assertEqual(set(self.trace(members, loads)), expected)

    def test_a_file_of_no_component_fails_naming_it(self):
        cases = [
            ("unknown in the prefix", [(f"{PREFIX}/lib/libgtest.a", "gtest-all.cc.obj")], [],
             "libgtest.a (from the libraries' prefix)"),
            ("a package with no component", [], [os.path.realpath("/usr/bin/dpkg")],
             "(Debian package dpkg)"),
            ("installed by no package", [("/opt/elsewhere/libmystery.a", "m.o")], [],
             "libmystery.a (installed by no Debian package)"),
            # MinGW's own, older zlib, whichever package installed it here.
            ("MinGW's zlib", [("/usr/x86_64-w64-mingw32/lib/libz.a", "inflate.o")], [],
             "/usr/x86_64-w64-mingw32/lib/libz.a ("),
        ]
        for what, members, loads, named in cases:
            with self.subTest(what):
                with self.assertRaises(release_components.ReleaseError) as raised:
                    self.trace(members + [(f"{PREFIX}/lib/libcurl.a", "easy.c.obj")], loads)
                self.assertIn(named, str(raised.exception))


class ListedSectionsTest(unittest.TestCase):
    def test_sections_are_found_by_their_header_only(self):
        rule, thin = release_notices.RULE, release_notices.THIN_RULE
        text = (f"Intro\r\n{rule}\r\nComponent: curl\r\nVersion: 1\r\n{thin}\r\nCOPYING:\r\n\r\n"
                f"terms\r\n{rule}\r\nnot a header\r\nComponent: in a licence text\r\n"
                f"{rule}\r\nComponent: zlib\r\nVersion: 2\r\n{thin}\r\n\r\n")
        sections = release_notices.listed_sections(text)
        self.assertEqual(sorted(sections), ["curl", "zlib"])
        self.assertGreater(sections["curl"], 0)
        self.assertEqual(sections["zlib"], 0)


def fake_component(name, licence):
    return types.SimpleNamespace(
        name=name, version="1.0", description=f"{name} itself", linked_files=[f"lib{name}.a"],
        spdx="MIT", source_note="its tarball", sources=[], patches=[], left_out=[],
        debian_version=None, licence_texts=[("COPYING", licence)])


# A licence text with lines that look like a section's parts, as some do.
TRICKY_LICENCE = (f"Terms.\nComponent: in a licence text\n{release_notices.RULE}\nnot a header\n"
                  f"{release_notices.THIN_RULE}\nComponent: again\n")


class NoticesSectionsTest(unittest.TestCase):
    """The sections as the writer writes them (CR LF), read back and taken out by the functions
    that release/check_release_documents.sh calls."""

    def setUp(self):
        self.components = [fake_component("curl", TRICKY_LICENCE), fake_component("zlib", "Z."),
                           fake_component("icu", "I.")]
        with mock.patch.object(release_components, "components",
                               return_value=(self.components, None)), \
                mock.patch.object(release_components, "cmake_cache", return_value="1.2"):
            self.text = release_notices.notices(BUILD).replace("\n", "\r\n")
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        self.path = os.path.join(self.scratch, "notices.txt")
        with open(self.path, "w", encoding="utf-8", newline="") as file:
            file.write(self.text)

    def run_tool(self, *arguments):
        return subprocess.run(
            [sys.executable, os.path.join(os.path.dirname(release_notices.__file__),
                                          "release_notices.py"), *arguments],
            capture_output=True, text=True, check=False)

    def test_the_sections_written_are_the_sections_read(self):
        self.assertEqual(list(release_notices.listed_sections(self.text)), ["curl", "zlib", "icu"])
        listed = self.run_tool("sections", self.path)
        self.assertEqual((listed.returncode, listed.stdout), (0, "curl\nzlib\nicu\n"))

    def test_a_section_taken_out_leaves_the_others_byte_for_byte(self):
        spans = {name: (start, end) for name, start, end in
                 release_notices.section_spans(self.text)}
        for name in ("curl", "zlib", "icu"):
            with self.subTest(name):
                output = os.path.join(self.scratch, f"without-{name}.txt")
                self.assertEqual(self.run_tool("without", self.path, name, output).returncode, 0)
                with open(output, encoding="utf-8", newline="") as file:
                    spoilt = file.read()
                start, end = spans[name]
                self.assertEqual(spoilt, self.text[:start] + self.text[end:])
                self.assertEqual(sorted(release_notices.listed_sections(spoilt)),
                                 sorted({"curl", "zlib", "icu"} - {name}))

    def test_a_section_that_is_not_there_cannot_be_taken_out(self):
        result = self.run_tool("without", self.path, "in a licence text",
                               os.path.join(self.scratch, "out.txt"))
        self.assertEqual(result.returncode, 1)
        self.assertIn("0 sections of in a licence text", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.scratch, "out.txt")))

    def test_a_licence_text_holding_a_sections_header_is_refused_by_the_writer(self):
        header = f"{release_notices.RULE}\nComponent: forged\n"
        with mock.patch.object(release_components, "components", return_value=(
                [fake_component("curl", "Terms.\n" + header + "more")], None)), \
                mock.patch.object(release_components, "cmake_cache", return_value="1.2"):
            with self.assertRaises(release_components.ReleaseError) as raised:
                release_notices.notices(BUILD)
        self.assertIn("['curl', 'forged']", str(raised.exception))


SHA_A = "a" * 64
SHA_B = "b" * 64


class PinsTest(unittest.TestCase):
    def test_records_are_read_in_order_with_comments_and_blank_lines_ignored(self):
        pins = release_components.parse_pins(
            "# a comment\n\n  # an indented one\n"
            "source curl 7.88.1-10+deb12u15 libcurl4-openssl-dev\n"
            f"file curl curl_7.88.1.orig.tar.gz {SHA_A}\n"
            f"file curl curl_7.88.1-10+deb12u15.dsc {SHA_B}\n"
            "leave-out curl 99_nss.patch flavour:  the NSS build # kept as words\n"
            "source re2 20220601+dfsg-1 libre2-dev\n")
        self.assertEqual(list(pins), ["curl", "re2"])
        curl = pins["curl"]
        self.assertEqual((curl.version, curl.binary), ("7.88.1-10+deb12u15",
                                                         "libcurl4-openssl-dev"))
        self.assertEqual(curl.files, (("curl_7.88.1.orig.tar.gz", SHA_A),
                                      ("curl_7.88.1-10+deb12u15.dsc", SHA_B)))
        self.assertEqual(curl.left_out,
                         (("99_nss.patch", "flavour: the NSS build # kept as words"),))
        self.assertEqual(curl.file(".dsc"), ("curl_7.88.1-10+deb12u15.dsc", SHA_B))
        self.assertIsNone(curl.file(".debian.tar."))
        self.assertEqual(pins["re2"].files, ())
        self.assertEqual((curl.release, pins["re2"].release), ("", ""))
        self.assertEqual(release_components.parse_pins(
            "source curl 8.22.0-1 libcurl4-openssl-dev\nrelease curl testing\n")["curl"].release,
            "testing")

    def test_a_line_of_another_shape_is_an_error_naming_it(self):
        source = "source curl 7.88.1-10 libcurl4-openssl-dev\n"
        cases = [
            ("an unknown kind", "sources curl 7.88.1-10 libcurl4-openssl-dev", "no record kind"),
            ("a source without its binary", "source curl 7.88.1-10", "a source record is"),
            ("a source with a word more", source.strip() + " extra", "a source record is"),
            ("a version that is none", "source curl latest libcurl4-openssl-dev",
             "not a Debian version"),
            ("a package in capitals", "source Curl 7.88.1-10 libcurl4-openssl-dev",
             "not a Debian package name"),
            ("a source pinned twice", source.strip(), "curl is pinned twice"),
            ("a file without its checksum", "file curl curl_7.88.1.orig.tar.gz",
             "a file record is"),
            ("a short checksum", "file curl curl_7.88.1.orig.tar.gz abc123", "not a SHA-256"),
            ("a checksum in capitals", f"file curl curl_7.88.1.orig.tar.gz {'A' * 64}",
             "not a SHA-256"),
            ("a file name with a folder", f"file curl ../curl.tar.gz {SHA_A}",
             "not a file name"),
            ("a file of no source", f"file re2 re2.orig.tar.xz {SHA_A}",
             "re2 has no source record above"),
            ("a leave-out without a reason", "leave-out curl 99_nss.patch",
             "a leave-out record is"),
            ("a leave-out of no source", "leave-out icu a.patch because",
             "icu has no source record above"),
            ("a leave-out outside the patches", "leave-out curl ../a.patch because",
             "not a patch name"),
            ("a toolchain source without its binary", "toolchain gcc-12 12.2.0-14",
             "a toolchain record is"),
            ("a toolchain source of no version",
             "toolchain gcc-12 twelve gcc-mingw-w64-x86-64-posix", "not a Debian version"),
            ("a toolchain source pinned as a library too",
             "toolchain curl 7.88.1-10 libcurl4-openssl-dev", "curl is pinned twice"),
            ("a release without its name", "release curl", "a release record is"),
            ("a release that is none", "release curl bookworm", "not a Debian release"),
            ("an npm tarball without its checksum", "npm left-pad 1.3.0", "an npm record is"),
            ("an npm package in capitals", f"npm @CycloneDX/lib 1.0.0 {SHA_A}",
             "not an npm package name"),
            ("an npm version that is none", f"npm left-pad latest {SHA_A}",
             "not an npm version"),
            ("an npm tarball with a word more", f"npm left-pad 1.3.0 {SHA_A} extra",
             "an npm record is"),
        ]
        for what, line, message in cases:
            with self.subTest(what):
                with self.assertRaises(release_components.ReleaseError) as raised:
                    release_components.parse_pins(source + line + "\n", "pins.txt")
                self.assertIn("pins.txt:2: ", str(raised.exception))
                self.assertIn(message, str(raised.exception))
        with self.assertRaises(release_components.ReleaseError) as raised:
            release_components.parse_pins(
                f"{source}file curl a {SHA_A}\nfile curl a {SHA_B}\n", "pins.txt")
        self.assertIn("pins.txt:3: a is pinned twice", str(raised.exception))
        with self.assertRaises(release_components.ReleaseError) as raised:
            release_components.parse_pins(
                f"{source}release curl testing\nrelease curl debian-12\n", "pins.txt")
        self.assertIn("pins.txt:3: curl's release is given twice", str(raised.exception))

    def test_toolchain_and_npm_records_and_what_may_follow_them(self):
        pins = release_components.parse_pins(
            "toolchain gcc-12 12.2.0-14+deb12u1 gcc-mingw-w64-x86-64-posix\n"
            f"file gcc-12 gcc-12_12.2.0.orig.tar.gz {SHA_A}\n"
            f"npm @cyclonedx/cyclonedx-library 10.3.0 {SHA_B}\n")
        gcc = pins["gcc-12"]
        self.assertEqual((gcc.kind, gcc.version, gcc.binary, gcc.files, gcc.left_out),
                         ("toolchain", "12.2.0-14+deb12u1", "gcc-mingw-w64-x86-64-posix",
                          (("gcc-12_12.2.0.orig.tar.gz", SHA_A),), ()))
        npm = pins["@cyclonedx/cyclonedx-library"]
        self.assertEqual((npm.version, npm.sha256, npm.url()), (
            "10.3.0", SHA_B, "https://registry.npmjs.org/@cyclonedx/cyclonedx-library/-/"
            "cyclonedx-library-10.3.0.tgz"))
        cases = [
            ("a leave-out of a toolchain's source", "toolchain gcc-12 12.2.0-14 gcc-12-base\n"
             "leave-out gcc-12 a.patch because", "nothing of it can be left out"),
            ("a file of an npm tarball", f"npm left-pad 1.3.0 {SHA_A}\n"
             f"file left-pad left-pad.tgz {SHA_A}", "left-pad has no source record above"),
        ]
        for what, text, message in cases:
            with self.subTest(what):
                with self.assertRaises(release_components.ReleaseError) as raised:
                    release_components.parse_pins(text + "\n", "pins.txt")
                self.assertIn("pins.txt:2: ", str(raised.exception))
                self.assertIn(message, str(raised.exception))

    def test_the_checkouts_pins_cover_each_toolchain_source_with_its_dsc(self):
        pins = release_components.read_pins(os.path.join(os.path.dirname(__file__), "..", ".."))
        for entry in release_components.DEBIAN_COMPONENTS:
            for package in entry["sources"]:
                with self.subTest(package):
                    source = pins[package]
                    self.assertEqual(source.kind, "toolchain")
                    self.assertIn(source.dsc_name(), dict(source.files))
                    self.assertGreater(len(source.files), 1)

    def test_the_checkouts_pins_cover_each_library_with_its_three_files(self):
        pins = release_components.read_pins(os.path.join(os.path.dirname(__file__), "..", ".."))
        for package in ["zlib", "curl", "re2", "icu", "googletest"]:
            with self.subTest(package):
                self.assertTrue(all(pins[package].file(suffix)
                                    for suffix in (".orig.tar.", ".debian.tar.", ".dsc")))


def tar_bytes(files, compression):
    """A tarball of `files` (member name -> bytes)."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode=f"w:{compression}") as archive:
        for name, data in files.items():
            member = tarfile.TarInfo(name)
            member.size = len(data)
            archive.addfile(member, io.BytesIO(data))
    return buffer.getvalue()


class FetchDscTest(unittest.TestCase):
    ORIG = ("pkg_1.0.orig.tar.xz", "a" * 64)

    @staticmethod
    def dsc(sha256):
        return (f"Source: pkg\nChecksums-Sha256:\n {sha256} 12 pkg_1.0.orig.tar.xz\n"
                "Files:\n 0 12 pkg_1.0.orig.tar.xz\n").encode()

    SOURCE = release_components.PinnedSource(
        "pkg", "1.0-1", "pkg-dev",
        (ORIG, ("pkg_1.0-1.dsc", hashlib.sha256(dsc.__func__("a" * 64)).hexdigest())), (),
        "toolchain")

    def setUp(self):
        self.downloads = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.downloads)
        self.mirror = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.mirror)

    def fetch(self, served):
        os.makedirs(os.path.join(self.mirror, "pool/main/p/pkg"), exist_ok=True)
        with open(os.path.join(self.mirror, "pool/main/p/pkg/pkg_1.0-1.dsc"), "wb") as file:
            file.write(served)
        return release_components.fetch_dsc(self.SOURCE, self.downloads,
                                            ["file://" + self.mirror])

    def test_a_download_off_the_pins_is_refused_and_not_kept(self):
        for served in (self.dsc("b" * 64), b"<html>Not Found</html>", b"\xff\xfe\x00"):
            with self.subTest(served=served[:20]):
                with self.assertRaisesRegex(release_components.ReleaseError,
                                            "nothing was kept"):
                    self.fetch(served)
                self.assertEqual(os.listdir(self.downloads), [])

    def test_a_download_on_the_pins_is_kept_and_read_from_the_folder_next_time(self):
        self.assertEqual(self.fetch(self.dsc("a" * 64)), "pkg_1.0-1.dsc")
        self.assertEqual(os.listdir(self.downloads), ["pkg_1.0-1.dsc"])
        with mock.patch.object(release_components.debian_archive, "apt_mirrors",
                               side_effect=AssertionError("fetched again")):
            self.assertEqual(release_components.fetch_dsc(self.SOURCE, self.downloads),
                             "pkg_1.0-1.dsc")


class DebianPatchSetTest(unittest.TestCase):
    """A curl source package of its own: the orig tarball, a Debian tarball whose series has
    comments, a patch left out and patches applied, and the .dsc, pinned in a checkout of its
    own."""

    PATCHES = {
        "fix-one.patch": b"From: A Developer\nSubject: Fix one\n---\n lib/a.c | 1 +\n"
                         b"--- a/lib/a.c\n+++ b/lib/a.c\n@@ -1 +1,2 @@\n a\n+b\n",
        "90_gnutls.patch": b"Description: the GnuTLS flavour\n--- a/lib/Makefile.am\n",
        "sub/fix-two.patch": b"Description: Fix two\n Second line.\nIndex: lib/b.c\n"
                             b"===\n--- lib/b.c\n+++ lib/b.c\n",
    }

    APPLIED = ["fix-one.patch", "sub/fix-two.patch"]

    def make_checkout(self, left_out=("90_gnutls.patch",), spoil=None, applied=APPLIED,
                      series=(b"# Fixes.\nfix-one.patch\n\n90_gnutls.patch  # the flavour\n"
                              b"sub/fix-two.patch\n")):
        """The checkout, its downloads and the libraries' prefix, where the build recorded
        `applied` (patch names, or whole lines as str) as the patches it applied to curl; None
        records nothing."""
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        downloads = os.path.join(root, "downloads")
        prefix = os.path.join(root, "prefix")
        os.makedirs(os.path.join(root, "windows"))
        os.makedirs(downloads)
        if applied is not None:
            os.makedirs(os.path.join(prefix, "debian-patches"))
            with open(os.path.join(prefix, "debian-patches", "curl"), "w",
                      encoding="utf-8") as file:
                file.write("".join(
                    (entry if " " in entry else
                     f"{entry} {hashlib.sha256(self.PATCHES[entry]).hexdigest()}") + "\n"
                    for entry in applied))
        files = {
            "curl_7.88.1.orig.tar.gz": tar_bytes({"curl-7.88.1/COPYING": b"curl's terms\n"},
                                                 "gz"),
            "curl_7.88.1-10+deb12u15.debian.tar.xz": tar_bytes(
                {"debian/patches/series": series,
                 **{f"debian/patches/{name}": data for name, data in self.PATCHES.items()}},
                "xz"),
        }
        dsc = "Format: 3.0 (quilt)\nChecksums-Sha256:\n" + "".join(
            f" {hashlib.sha256(data).hexdigest()} {len(data)} {name}\n"
            for name, data in files.items()) + "Files:\n"
        files["curl_7.88.1-10+deb12u15.dsc"] = dsc.encode()
        pins = "source curl 7.88.1-10+deb12u15 libcurl4-openssl-dev\n" + "".join(
            f"file curl {name} {hashlib.sha256(data).hexdigest()}\n"
            for name, data in files.items()) + "".join(
            f"leave-out curl {name} the reason for {name}\n" for name in left_out)
        if spoil:
            files[spoil] += b"spoilt"
        for name, data in files.items():
            with open(os.path.join(downloads, name), "wb") as file:
                file.write(data)
        with open(os.path.join(root, "windows", "pins.txt"), "w", encoding="utf-8") as file:
            file.write(pins)
        return root, downloads, prefix

    def component(self, **checkout):
        root, downloads, prefix = self.make_checkout(**checkout)
        return release_components.tarball_component("curl", root, downloads, prefix,
                                                    ["libcurl.a"], set())

    def test_the_series_is_applied_in_order_without_what_the_pins_leave_out(self):
        curl = self.component()
        self.assertEqual((curl.debian_package, curl.debian_version),
                         ("curl", "7.88.1-10+deb12u15"))
        self.assertEqual([patch.name for patch in curl.patches],
                         ["fix-one.patch", "sub/fix-two.patch"])
        self.assertEqual(curl.patches[0].header,
                         "From: A Developer\nSubject: Fix one\n---\n lib/a.c | 1 +\n")
        self.assertEqual(curl.patches[1].header,
                         "Description: Fix two\n Second line.\nIndex: lib/b.c\n===\n")
        self.assertEqual(curl.patches[1].sha256,
                         hashlib.sha256(self.PATCHES["sub/fix-two.patch"]).hexdigest())
        self.assertEqual(curl.left_out, [("90_gnutls.patch", "the reason for 90_gnutls.patch")])
        self.assertEqual([name for name, _, _ in curl.sources],
                         ["curl_7.88.1.orig.tar.gz", "curl_7.88.1-10+deb12u15.debian.tar.xz",
                          "curl_7.88.1-10+deb12u15.dsc"])
        self.assertIn("with Debian's patches of 7.88.1-10+deb12u15", curl.source_note)
        section = release_notices.section(curl)
        self.assertIn("Debian's patches of 7.88.1-10+deb12u15 applied", section)
        self.assertIn("  sub/fix-two.patch\n    SHA-256 " + curl.patches[1].sha256, section)
        self.assertIn("  90_gnutls.patch: the reason for 90_gnutls.patch", section)

    def test_a_leave_out_the_series_lacks_or_a_file_off_its_pin_fails(self):
        cases = [
            ("a leave-out of no patch", {"left_out": ("90_gnutls.patch", "gone.patch")},
             "leaves out gone.patch, which curl's series does not list"),
            ("the Debian tarball off its pin",
             {"spoil": "curl_7.88.1-10+deb12u15.debian.tar.xz"},
             "curl_7.88.1-10+deb12u15.debian.tar.xz does not match its SHA-256"),
            ("the orig tarball off its pin", {"spoil": "curl_7.88.1.orig.tar.gz"},
             "curl_7.88.1.orig.tar.gz does not match its SHA-256"),
            # The patches are those the build applied, held to the series and the pins.
            ("no record of the patches applied", {"applied": None},
             "no record of the Debian patches applied to curl"),
            ("a patch not applied", {"applied": ["fix-one.patch"]},
             "the build applied fix-one.patch, not curl's series without the pins' leave-outs "
             "(fix-one.patch, sub/fix-two.patch)"),
            ("a left-out patch applied",
             {"applied": ["fix-one.patch", "90_gnutls.patch", "sub/fix-two.patch"]},
             "the build applied fix-one.patch, 90_gnutls.patch, sub/fix-two.patch, not"),
            ("another fix-two applied",
             {"applied": ["fix-one.patch", "sub/fix-two.patch " + "0" * 64]},
             "the build applied a sub/fix-two.patch with the SHA-256 " + "0" * 64),
            ("a record of another shape", {"applied": ["fix-one.patch", "sub/fix-two.patch x"]},
             "'sub/fix-two.patch x' is not a record of a patch applied"),
            # One reader of a series, the build's: a name outside debian/patches stops both.
            ("a series naming a patch outside debian/patches",
             {"series": b"fix-one.patch\n../../outside.patch\n"},
             "series: ../../outside.patch lies outside debian/patches"),
            ("a series naming an absolute patch", {"series": b"/etc/passwd\n"},
             "series: /etc/passwd lies outside debian/patches"),
        ]
        for what, checkout, message in cases:
            with self.subTest(what):
                with self.assertRaises(release_components.ReleaseError) as raised:
                    self.component(**checkout)
                self.assertIn(message, str(raised.exception))


if __name__ == "__main__":
    unittest.main()
