#!/usr/bin/env python3
"""Reads the release's lists of Windows DLLs: windows/delay_loaded_dlls.txt and
windows/known_dlls.txt.

  windows_dlls.py delay-loaded | known     prints the list's names, one a line
  windows_dlls.py file PATH                 the same for the list at PATH

A list holds one name a line, lower case, without ".dll"; a line that begins with "#" is a
comment, an empty line is skipped, and any other line is an error naming it. So is a character
other than LF and printable ASCII, or one of ; [ ] \\ anywhere, comments included, which CMake's
lists would take apart: this reader and cmake/dll_lists.cmake's then take the same names from any
file or both refuse it (release/tests/windows_dlls_test.py).
"""

import os
import re
import sys

LISTS = {
    "delay-loaded": os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "delay_loaded_dlls.txt"),
    "known": os.path.join(os.path.dirname(os.path.abspath(__file__)), "known_dlls.txt"),
}
NAME = re.compile(r"[a-z0-9_]+")
OUTSIDE_THE_FORMAT = re.compile(r"[^\n -:<-Z^-~]")


class ListError(Exception):
    pass


def read_list(path):
    """The names of the list at `path`, in its order."""
    names = []
    with open(path, encoding="latin-1", newline="") as file:
        text = file.read()
    outside = OUTSIDE_THE_FORMAT.search(text)
    if outside:
        number = text.count("\n", 0, outside.start()) + 1
        raise ListError(f"{path}:{number}: the character {outside.group()!r} is outside the "
                        "format (LF and printable ASCII, but none of ; [ ] \\)")
    for number, line in enumerate(text.split("\n"), start=1):
        if line == "" or line.startswith("#"):
            continue
        if not NAME.fullmatch(line):
            raise ListError(f"{path}:{number}: not a DLL name (lower case, without .dll): {line!r}")
        if line in names:
            raise ListError(f"{path}:{number}: {line} is listed twice")
        names.append(line)
    if not names:
        raise ListError(f"{path}: lists no DLL")
    return names


def delay_loaded():
    """The delay-loaded DLLs' file names ("bcrypt.dll", ...)."""
    return {f"{name}.dll" for name in read_list(LISTS["delay-loaded"])}


def known():
    """The known DLLs' file names ("kernel32.dll", ...)."""
    return {f"{name}.dll" for name in read_list(LISTS["known"])}


def main(arguments):
    if len(arguments) == 1 and arguments[0] in LISTS:
        path = LISTS[arguments[0]]
    elif len(arguments) == 2 and arguments[0] == "file":
        path = arguments[1]
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        names = read_list(path)
    except (ListError, OSError) as error:
        print(f"windows_dlls.py: {error}", file=sys.stderr)
        return 1
    print("\n".join(names))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
