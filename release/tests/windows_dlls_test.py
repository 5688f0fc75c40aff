#!/usr/bin/env python3
"""The release's lists of Windows DLLs (windows/known_dlls.txt, windows/delay_loaded_dlls.txt):
the build's reader (cmake/dll_lists.cmake) and the checks' (windows/windows_dlls.py) take the same
names from every list or both refuse it, on lists of their own and on the two real ones; and
release/check_binary.py holds an image's imports to the lists."""

import os
import subprocess
import sys
import tempfile
import unittest

SOURCE_DIR = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "release"))
import check_binary  # noqa: E402
from windows_build import windows_dlls  # noqa: E402

CMAKE_READER = f"""cmake_minimum_required(VERSION 3.25)
include({SOURCE_DIR}/cmake/dll_lists.cmake)
zab_read_dll_list(${{LIST}} names)
file(WRITE ${{OUT}} "${{names}}")
"""


def cmake_names(path, scratch):
    """The names CMake reads from the list at `path`, or None when it refuses the list."""
    script = os.path.join(scratch, "read.cmake")
    out = os.path.join(scratch, "names")
    with open(script, "w") as file:
        file.write(CMAKE_READER)
    if os.path.exists(out):
        os.remove(out)
    result = subprocess.run(["cmake", f"-DLIST={path}", f"-DOUT={out}", "-P", script],
                            capture_output=True, text=True, check=False)
    if result.returncode != 0:
        return None
    with open(out) as file:
        text = file.read()
    return text.split(";") if text else []


def python_names(path):
    try:
        return windows_dlls.read_list(path)
    except windows_dlls.ListError:
        return None


class ReadersAgreeTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", self.scratch], check=True))

    def both(self, path):
        return python_names(path), cmake_names(path, self.scratch)

    def test_both_readers_give_the_same_names_or_both_refuse(self):
        # None: the list is refused.
        cases = [
            ("names, comments and empty lines", b"# a comment\nbcrypt\n\n#\ncrypt32\nws2_32\n",
             ["bcrypt", "crypt32", "ws2_32"]),
            ("no LF at the end", b"bcrypt\nwinhttp", ["bcrypt", "winhttp"]),
            ("a comment holding quotes and a #", b"# \"x\" 'y' #z\nbcrypt\n", ["bcrypt"]),
            ("CR LF line ends", b"bcrypt\r\nwinhttp\r\n", None),
            ("a lone CR", b"bcrypt\rwinhttp\n", None),
            ("a NUL", b"bcrypt\n\0\n", None),
            ("a ; in a comment", b"# one; two\nbcrypt\n", None),
            ("a ; between names", b"bcrypt;winhttp\n", None),
            ("brackets in a comment", b"# [x]\nbcrypt\n", None),
            ("a backslash in a comment", b"# C:\\Windows\nbcrypt\n", None),
            ("a letter outside ASCII", "# zoë\nbcrypt\n".encode(), None),
            ("a tab", b"bcrypt\t\n", None),
            ("an indented name", b" bcrypt\n", None),
            ("an indented comment", b"  # comment\nbcrypt\n", None),
            ("a comment after a name", b"bcrypt # why\n", None),
            ("upper case", b"BCrypt\n", None),
            ("the file name", b"bcrypt.dll\n", None),
            ("a name twice", b"bcrypt\nwinhttp\nbcrypt\n", None),
            ("comments only", b"# nothing\n\n", None),
            ("empty", b"", None),
        ]
        for what, content, expected in cases:
            with self.subTest(what):
                path = os.path.join(self.scratch, "list.txt")
                with open(path, "wb") as file:
                    file.write(content)
                self.assertEqual(self.both(path), (expected, expected))

    def test_the_real_lists_read_alike_and_do_not_overlap(self):
        known = self.both(windows_dlls.LISTS["known"])
        delay_loaded = self.both(windows_dlls.LISTS["delay-loaded"])
        self.assertEqual(known[0], known[1])
        self.assertEqual(delay_loaded[0], delay_loaded[1])
        self.assertIn("kernel32", known[0])
        self.assertIn("winhttp", delay_loaded[0])
        self.assertFalse(set(known[0]) & set(delay_loaded[0]))

    def test_the_command_prints_what_the_module_reads(self):
        for name in windows_dlls.LISTS:
            with self.subTest(name):
                printed = subprocess.run(
                    [sys.executable, os.path.join(SOURCE_DIR, "windows", "windows_dlls.py"), name],
                    capture_output=True, text=True, check=True).stdout
                self.assertEqual(printed.split(), windows_dlls.read_list(windows_dlls.LISTS[name]))


class ImportProblemsTest(unittest.TestCase):
    KNOWN = {"kernel32.dll", "msvcrt.dll", "ws2_32.dll"}
    DELAY_LOADED = {"bcrypt.dll", "winhttp.dll"}

    def test_each_import_off_the_lists_is_named(self):
        cases = [
            ("known DLLs imported, the listed ones delay-loaded",
             {"kernel32.dll", "ws2_32.dll"}, {"bcrypt.dll", "winhttp.dll"}, []),
            ("a listed DLL imported statically", {"kernel32.dll", "bcrypt.dll"}, {"winhttp.dll"},
             ["bcrypt.dll delay-loaded (it is a static import)"]),
            ("a DLL of neither list imported", {"kernel32.dll", "dbghelp.dll"}, self.DELAY_LOADED,
             ["dbghelp.dll one of Windows' known DLLs (it is a static import)"]),
            ("a DLL off the list delay-loaded", {"kernel32.dll"}, self.DELAY_LOADED | {"dnsapi.dll"},
             ["dnsapi.dll on the list of delay-loaded DLLs, which the program loads from the "
              "system folder first (it is delay-loaded)"]),
            ("a known DLL delay-loaded", {"kernel32.dll"}, self.DELAY_LOADED | {"msvcrt.dll"},
             ["msvcrt.dll on the list of delay-loaded DLLs, which the program loads from the "
              "system folder first (it is delay-loaded)"]),
            ("a listed DLL not imported at all, as one loaded by name", {"kernel32.dll"},
             {"winhttp.dll"}, []),
            ("no delay-import found", {"kernel32.dll"}, set(), ["winhttp.dll delay-loaded"]),
            ("no kernel32", {"msvcrt.dll"}, self.DELAY_LOADED, ["kernel32.dll among the imports"]),
        ]
        for what, static, delayed, expected in cases:
            with self.subTest(what):
                self.assertEqual(check_binary.import_problems(static, delayed, self.KNOWN,
                                                              self.DELAY_LOADED), expected)

    def test_a_dll_on_both_lists_is_named(self):
        self.assertEqual(
            check_binary.import_problems({"kernel32.dll"}, {"bcrypt.dll", "winhttp.dll"},
                                         self.KNOWN | {"bcrypt.dll"}, self.DELAY_LOADED),
            ["bcrypt.dll on only one of the lists of known and of delay-loaded DLLs"])

    def test_the_checker_holds_images_to_the_real_lists(self):
        self.assertEqual(check_binary.KNOWN_DLLS,
                         {f"{name}.dll" for name in windows_dlls.read_list(
                             windows_dlls.LISTS["known"])})
        self.assertEqual(check_binary.DELAY_LOADED_DLLS,
                         {f"{name}.dll" for name in windows_dlls.read_list(
                             windows_dlls.LISTS["delay-loaded"])})


if __name__ == "__main__":
    unittest.main()
