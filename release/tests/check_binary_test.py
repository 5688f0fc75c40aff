#!/usr/bin/env python3
"""How release/check_binary.py holds the libraries that zab.exe links to the stack protector: on
small static libraries of its own, compiled here with and without canaries, and a linker map that
pulls members of them in."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "release"))
import check_binary  # noqa: E402

# A function with an array on its stack gets a canary under -fstack-protector-strong.
WITH_ARRAY = "int f_{0}(int i) {{ volatile char b[16]; b[i & 15] = 1; return b[0]; }}\n"
DATA_ONLY = "const char table_{0}[] = \"data, no code\";\n"


class LibraryCanaryTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp()
        os.makedirs(os.path.join(cls.prefix, "lib"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix)

    def archive(self, name, members):
        """lib/<name> in the prefix, of the members {member: (source, protected)}."""
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        objects = []
        for member, (source, protected) in members.items():
            with open(os.path.join(work, member + ".c"), "w", encoding="utf-8") as file:
                file.write(source.format(member.replace(".", "_")))
            flag = "-fstack-protector-strong" if protected else "-fno-stack-protector"
            subprocess.run(["gcc", "-O2", flag, "-c", "-o", os.path.join(work, member),
                            os.path.join(work, member + ".c")], check=True)
            objects.append(os.path.join(work, member))
        path = os.path.join(self.prefix, "lib", name)
        if os.path.exists(path):
            os.remove(path)
        subprocess.run(["ar", "rc", path, *objects], check=True)
        return path

    def link_map(self, members):
        lines = ["Archive member included to satisfy reference by file (symbol)", ""]
        lines += [f"{archive}({member})\n{' ' * 30}main.o (symbol)" for archive, member in members]
        lines += ["", "Memory Configuration", ""]
        with tempfile.NamedTemporaryFile("w", suffix=".map", delete=False) as file:
            file.write("\n".join(lines) + "\n")
        self.addCleanup(os.remove, file.name)
        return file.name

    def unprotected(self, linked):
        members = check_binary.prefix_members(self.link_map(linked), self.prefix)
        return check_binary.unprotected_libraries(
            lambda archive: check_binary.archive_members("nm", archive), members)

    def test_a_library_is_refused_when_none_of_its_linked_code_has_canaries(self):
        both = self.archive("libboth.a", {"safe.o": (WITH_ARRAY, True),
                                          "bare.o": (WITH_ARRAY, False)})
        bare = self.archive("libbare.a", {"one.o": (WITH_ARRAY, False),
                                          "two.o": (WITH_ARRAY, False)})
        data = self.archive("libdata.a", {"table.o": (DATA_ONLY, False)})
        elsewhere = "/usr/lib/x86_64-linux-gnu/libother.a"
        cases = [
            ("a protected member linked", [(both, "safe.o"), (both, "bare.o")], []),
            ("only the unprotected member linked", [(both, "bare.o")], ["libboth.a"]),
            ("a library built without canaries", [(bare, "one.o"), (bare, "two.o")],
             ["libbare.a"]),
            ("a library of data alone", [(data, "table.o")], []),
            ("a library from outside the prefix", [(elsewhere, "x.o"), (both, "safe.o")], []),
            ("each unprotected one named", [(bare, "one.o"), (both, "bare.o"), (data, "table.o")],
             ["libbare.a", "libboth.a"]),
        ]
        for what, linked, expected in cases:
            with self.subTest(what):
                self.assertEqual(self.unprotected(linked), expected)


if __name__ == "__main__":
    unittest.main()
