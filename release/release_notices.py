#!/usr/bin/env python3
"""Writes or checks THIRD-PARTY-NOTICES.txt of the Windows release.

  release_notices.py write BUILD_DIR OUTPUT   the notices of every component that the link map
                                              of BUILD_DIR/zab.exe shows in it (CR LF line ends)
  release_notices.py check BUILD_DIR NOTICES [MAP]
                                              fails unless NOTICES holds a section with a licence
                                              text for each component linked into zab.exe, and
                                              none for a component that is not (MAP: another map
                                              than BUILD_DIR/zab.map)

Both trace the linker's map BUILD_DIR/zab.map through release/release_components.py, which fails
on a linked file that belongs to no known component.
"""

import re
import sys

import release_components

RULE = "=" * 78
THIN_RULE = "-" * 78


def section(component):
    lines = [
        RULE,
        f"Component: {component.name}",
        f"Version: {component.version}",
        f"What it is: {component.description}",
        "Linked into zab.exe: " + ", ".join(component.linked_files),
        f"Licence (SPDX): {component.spdx}",
        f"Source: {component.source_note}:",
    ]
    lines += [f"  {url}\n    SHA-256 {sha256}" for _, sha256, url in component.sources]
    if component.patches:
        lines.append(f"Debian's patches of {component.debian_version} applied, in the order of "
                     f"debian/patches/series ({len(component.patches)}):")
        lines += [f"  {patch.name}\n    SHA-256 {patch.sha256}" for patch in component.patches]
    if component.left_out:
        lines.append(f"Debian's patches left out ({len(component.left_out)}):")
        lines += [f"  {name}: {reason}" for name, reason in component.left_out]
    text = "\n".join(lines) + "\n"
    for title, licence in component.licence_texts:
        text += f"{THIN_RULE}\n{title}:\n\n{licence.rstrip()}\n\n"
    return text


def notices(build_dir):
    linked, own = release_components.components(build_dir)
    version = release_components.cmake_cache(build_dir, "CMAKE_PROJECT_VERSION")
    text = (
        f"ZAB {version} for Windows: third-party notices\n\n"
        "zab.exe is ZAB's own code (LICENSE.txt: the MIT licence) linked statically with the\n"
        "components below. Each is listed with its version, where its source came from (for\n"
        "the libraries built from Debian's source packages, also the Debian patches applied\n"
        "and those left out) and the full licence terms, taken from its source tarball or\n"
        "from the copyright file of the Debian package it came in.\n\n" +
        "".join(f"  {component.name} {component.version}\n" for component in linked) + "\n")
    return text + "".join(section(component) for component in linked)


def listed_sections(text):
    """Component name -> the length of the licence text its section holds."""
    text = text.replace("\r\n", "\n")
    starts = list(re.finditer(f"^{RULE}\nComponent: (.*)$", text, re.M))
    sections = {}
    for start, end in zip(starts, starts[1:] + [None]):
        block = text[start.end():end.start() if end else len(text)]
        _, _, body = block.partition(f"\n{THIN_RULE}\n")
        sections[start.group(1)] = len(body.strip())
    return sections


def check(build_dir, notices_path, map_path):
    traced = release_components.trace_linked_files(
        map_path, build_dir,
        release_components.cmake_cache(build_dir, "CMAKE_PREFIX_PATH"))
    traced.pop("zab", None)
    names = {release_components.TARBALL_COMPONENTS[key]["name"]
             if key in release_components.TARBALL_COMPONENTS else key: files
             for key, files in traced.items()}
    with open(notices_path, encoding="utf-8") as file:
        sections = listed_sections(file.read())
    problems = [f"{name} ({', '.join(files)}) is linked into zab.exe but has no notice"
                for name, files in sorted(names.items()) if name not in sections]
    problems += [f"{name} has a notice without a licence text"
                 for name, length in sorted(sections.items()) if name in names and length == 0]
    problems += [f"{name} has a notice but is not linked into zab.exe"
                 for name in sorted(sections) if name not in names]
    for problem in problems:
        print(f"{notices_path}: {problem}", file=sys.stderr)
    if problems:
        return 1
    print(f"{notices_path}: a notice for each of the {len(names)} components linked into zab.exe")
    return 0


def main(argv):
    if not (len(argv) == 4 or len(argv) == 5 and argv[1] == "check") or \
            argv[1] not in ("write", "check"):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        if argv[1] == "check":
            return check(argv[2], argv[3], argv[4] if len(argv) == 5 else f"{argv[2]}/zab.map")
        # Computed first: a failure leaves an earlier file as it was.
        text = notices(argv[2])
        with open(argv[3], "w", encoding="utf-8", newline="\r\n") as output:
            output.write(text)
        return 0
    except release_components.ReleaseError as error:
        print(f"{argv[0]}: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
