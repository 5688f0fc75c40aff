#!/usr/bin/env python3
"""How the release's notices trace a linker map to components (scripts/release_components.py)
and read a notices file back (scripts/release_notices.py), on small maps of their own."""

import os
import sys
import tempfile
import unittest
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "scripts"))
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


if __name__ == "__main__":
    unittest.main()
