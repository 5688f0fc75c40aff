#!/usr/bin/env python3
"""Holds a few things that have one home each to it, and fails naming each file that writes one
of them again:
- a network namespace is made by tests/e2e/own_loopback.sh alone (no other unshare, nsenter or
  ip netns in a script);
- the notices' sections ("Component: NAME" after a rule) are written and read by
  release/release_notices.py alone (its test's fixtures aside);
- HTML's space characters are tested by text/ascii.h's is_html_space, and by fuzz/html_fuzzer.cc's
  own oracle, which must not share it;
- the lists of Windows DLLs are windows/delay_loaded_dlls.txt and windows/known_dlls.txt: no other
  file names every delay-loaded DLL, or ten of the known ones;
- what the Windows build and its release are made of is pinned in windows/pins.txt: no script
  outside a tests/ folder holds a SHA-256;
- the proxy variables are listed in fetch/proxy_variables.h, which scripts read through
  tests/support/proxy_variables.py or shell/proxy_variables.sh: no other file names three of them.
- a Debian patch series is read by windows/debian_series.py alone: no other script both speaks
  of a series and strips "#" comments off lines, as a reader of one does.
- Python is in modules, run by their command lines: no bash script holds a Python program (on
  python's command line, on its standard input or written out to a file);
- bash runs only the code that is written in its scripts: none of them evaluates a string with
  eval.
Documentation (*.md) and bench/results/ may describe any of them.
  python3 scripts/check_one_home.py
"""

import os
import re
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(ROOT, "windows"))
import windows_dlls  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import proxy_variables  # noqa: E402

SCRIPT = re.compile(r"\.(sh|py|cmake|in)$|(^|/)(CMakeLists\.txt|run)$")
CPP = re.compile(r"\.(cc|h)$")
NAMESPACE_TOOL = re.compile(r"\bunshare\b|\bnsenter\b|\bip\s+netns\b")
SECTION_HEADER = re.compile(r"Component: ")
HTML_SPACE = re.compile(r"== '\\f'")
KNOWN_ENOUGH = 10
SHA256 = re.compile(r"\b[0-9a-f]{64}\b")
# Each name in both cases: Windows matches either.
PROXY_SPELLINGS = {spelling for name in proxy_variables.names()
                   for spelling in (name.lower(), name.upper())}
PROXY_LIST = 3
SERIES = re.compile(r"\bseries\b")
# Taking a "#" comment off a line: a pattern from "#" to the line's end (sed, re), a split or
# partition at "#" (Python), a parameter expansion that cuts at "#" (bash).
COMMENT_STRIPPING = re.compile(r"""#\.\*|(split|partition)\(\s*["']#["']|%%?#\*""")
SERIES_HOME = "windows/debian_series.py"
# Python given its program with -c or on standard input ("-", or no script at all before a
# redirection), or a .py file written from a here-document.
PYTHON_PROGRAM = re.compile(r"""\bpython3?(\.[0-9]+)?(\s+(-c\b|-(\s|$)|<)|\s*$)"""
                            r"""|\.py["']?\s*<<""")
# eval where a command starts: at the line's start, after an operator, or after a keyword.
EVAL = re.compile(r"""(^|[;&|({`!]|\b(then|do|else|elif|if|while|until|command|builtin))\s*"""
                  r"""eval(\s|$)""")
BASH_SHEBANG = re.compile(r"#!\S*\b(env\s+)?(ba)?sh\b")


def files():
    """The checkout's files, relative to ROOT: git's list where there is one, else the tree without
    build and release folders."""
    listed = subprocess.run(["git", "-C", ROOT, "ls-files", "-z"], capture_output=True,
                            check=False)
    if listed.returncode == 0:
        return [name for name in listed.stdout.decode().split("\0") if name]
    found = []
    for folder, subfolders, names in os.walk(ROOT):
        subfolders[:] = [name for name in subfolders
                         if not re.match(r"build|dist|\.", name)]
        found += [os.path.relpath(os.path.join(folder, name), ROOT) for name in names]
    return found


def is_test(name):
    """A file of tests/ or of a home's own tests folder (windows/tests/, release/tests/)."""
    return name.startswith("tests/") or "/tests/" in name


def is_bash(name, text):
    """A bash script: named *.sh, or started by bash through its first line (.ci/run)."""
    return name.endswith(".sh") or BASH_SHEBANG.match(text.split("\n", 1)[0]) is not None


def code_lines(text):
    """The lines that are not comments of a shell, Python or CMake script."""
    return [line for line in text.split("\n") if not line.lstrip().startswith("#")]


def problems(name, text):
    if name.endswith(".md") or name.startswith("bench/results/"):
        return []
    found = []
    if SCRIPT.search(name) and name != "tests/e2e/own_loopback.sh" and \
            name != "scripts/check_one_home.py":
        if any(NAMESPACE_TOOL.search(line) for line in code_lines(text)):
            found.append("makes a network namespace of its own (use tests/e2e/own_loopback.sh)")
    if SCRIPT.search(name) and name not in ("release/release_notices.py",
                                            "release/tests/release_components_test.py",
                                            "scripts/check_one_home.py"):
        if any(SECTION_HEADER.search(line) for line in code_lines(text)):
            found.append("reads or writes the notices' sections (use release/release_notices.py)")
    if CPP.search(name) and name not in ("text/ascii.h", "fuzz/html_fuzzer.cc"):
        if HTML_SPACE.search(text):
            found.append("tests for HTML's spaces (use text/ascii.h's is_html_space)")
    if not name.endswith("_dlls.txt") and name != "release/tests/windows_dlls_test.py":
        words = set(re.findall(r"[a-z0-9_]+", text.lower()))
        delay_loaded = {dll[:-len(".dll")] for dll in windows_dlls.delay_loaded()}
        known = {dll[:-len(".dll")] for dll in windows_dlls.known()}
        if delay_loaded <= words:
            found.append("names every delay-loaded DLL (read windows/delay_loaded_dlls.txt)")
        if len(known & words) >= KNOWN_ENOUGH:
            found.append(f"names {len(known & words)} known DLLs (read windows/known_dlls.txt)")
    if SCRIPT.search(name) and not is_test(name) and SHA256.search(text):
        found.append("pins a file by its SHA-256 (pin it in windows/pins.txt)")
    if name != "fetch/proxy_variables.h":
        named = PROXY_SPELLINGS & set(re.findall(r"[A-Za-z0-9_]+", text))
        if len(named) >= PROXY_LIST:
            found.append(f"names {len(named)} proxy variables (read fetch/proxy_variables.h)")
    if SCRIPT.search(name) and name not in (SERIES_HOME, "scripts/check_one_home.py"):
        lines = code_lines(text)
        if any(SERIES.search(line) for line in lines) and \
                any(COMMENT_STRIPPING.search(line) for line in lines):
            found.append(f"reads a Debian patch series of its own (use {SERIES_HOME})")
    if is_bash(name, text):
        lines = code_lines(text)
        if any(PYTHON_PROGRAM.search(line) for line in lines):
            found.append("holds a Python program (make it a function of a module beside it)")
        if any(EVAL.search(line) for line in lines):
            found.append("evaluates a string with eval (run the code that it names instead)")
    return found


def main():
    failures = 0
    checked = 0
    for name in sorted(files()):
        path = os.path.join(ROOT, name)
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as file:
            data = file.read()
        if b"\0" in data:
            continue
        checked += 1
        for problem in problems(name, data.decode("utf-8", errors="replace")):
            print(f"{name}: {problem}", file=sys.stderr)
            failures += 1
    if failures:
        print(f"check_one_home: {failures} second homes in {checked} files", file=sys.stderr)
        return 1
    print(f"check_one_home: {checked} files, each thing in its one home")
    return 0


if __name__ == "__main__":
    sys.exit(main())
