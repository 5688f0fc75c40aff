"""A Debian source package's debian/patches/series, read as quilt reads it: one patch a line,
blank lines and "#" comments left out. The one reader of a series, for the build
(windows/sources.sh, through the command line below) and for the notices and the bill of
materials (release/release_components.py), so that both hold the same patches to be applied.

A name that would reach outside debian/patches (absolute, or through "..") or that a tool would
take for an option (a leading "-"), and a patch with options of its own (another -p level), are
refused: the build applies every patch alike, inside debian/patches.

  debian_series.py names SERIES      the patches of the series file, one a line, in order
"""

import re
import sys


class SeriesError(Exception):
    pass


def refusal(name):
    """Why the build would not apply a patch of this name, or None."""
    if name.startswith("/"):
        return "lies outside debian/patches (an absolute name)"
    if ".." in name.split("/"):
        return "lies outside debian/patches (it goes through ..)"
    if name.startswith("-"):
        return "would be read as an option"
    return None


def series_names(text, where):
    """The patches of a series' text, in order; a SeriesError naming `where` and the patch for
    one that the build does not apply."""
    names = []
    for line in text.splitlines():
        fields = re.sub(r"(^|\s)#.*$", "", line).split()
        if not fields:
            continue
        name = fields[0]
        if len(fields) > 1:
            raise SeriesError(f"{where}: {name} has options ({' '.join(fields[1:])}) that the "
                              "build does not take")
        why = refusal(name)
        if why:
            raise SeriesError(f"{where}: {name} {why}")
        names.append(name)
    return names


def main(arguments):
    if len(arguments) != 2 or arguments[0] != "names":
        sys.stderr.write(__doc__.split("\n\n")[-1])
        return 2
    try:
        with open(arguments[1], encoding="utf-8") as file:
            text = file.read()
        sys.stdout.write("".join(name + "\n" for name in series_names(text, arguments[1])))
    except (OSError, UnicodeDecodeError, SeriesError) as error:
        print(f"{sys.argv[0]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
