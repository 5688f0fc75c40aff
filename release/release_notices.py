#!/usr/bin/env python3
"""Writes or checks THIRD-PARTY-NOTICES.txt of the Windows release.

  release_notices.py write BUILD_DIR OUTPUT   the notices of every component that the link map
                                              of BUILD_DIR/zab.exe shows in it (CR LF line ends)
  release_notices.py check BUILD_DIR NOTICES [MAP]
                                              fails unless NOTICES holds a section with a licence
                                              text for each component linked into zab.exe, and
                                              none for a component that is not (MAP: another map
                                              than BUILD_DIR/zab.map)
  release_notices.py sections NOTICES         the components NOTICES has sections for, one a line
  release_notices.py without NOTICES COMPONENT OUTPUT
                                              NOTICES without COMPONENT's section, into OUTPUT
                                              (byte for byte the rest), for the checks' spoilt
                                              copies

Write and check trace the linker's map BUILD_DIR/zab.map through release/release_components.py,
which fails on a linked file that belongs to no known component. A section begins with a line of
RULE and then "Component: NAME"; this module is the one that writes and reads that rule.
"""

import re
import sys

import release_components

RULE = "=" * 78
THIN_RULE = "-" * 78
# Line ends either way: the file is written with CR LF, and read back by the checks as it is.
SECTION_HEADER = re.compile(f"^{RULE}\r?\nComponent: ([^\r\n]*)\r?$", re.M)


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
    text += "".join(section(component) for component in linked)
    # A licence text that held a section's header would be read back as a section of its own.
    read_back = [name for name, _, _ in section_spans(text)]
    if read_back != [component.name for component in linked]:
        raise release_components.ReleaseError(
            f"the notices would be read back as the sections of {read_back}, not of "
            f"{[component.name for component in linked]}")
    return text


def section_spans(text):
    """(component name, start, end) of each section of `text`, in order: from its header to the
    next one's or to the end of the text."""
    starts = list(SECTION_HEADER.finditer(text))
    ends = [start.start() for start in starts[1:]] + [len(text)]
    return [(start.group(1), start.start(), end) for start, end in zip(starts, ends)]


def listed_sections(text):
    """Component name -> the length of the licence text its section holds."""
    sections = {}
    for name, start, end in section_spans(text):
        block = text[start:end].replace("\r\n", "\n")
        _, _, body = block.partition(f"\n{THIN_RULE}\n")
        sections[name] = len(body.strip())
    return sections


def without_section(text, name):
    """`text` without the section of the component `name`, which it must hold once."""
    spans = [(start, end) for listed, start, end in section_spans(text) if listed == name]
    if len(spans) != 1:
        raise release_components.ReleaseError(
            f"the notices hold {len(spans)} sections of {name}, not one")
    start, end = spans[0]
    return text[:start] + text[end:]


def read_notices(path):
    with open(path, encoding="utf-8", newline="") as file:
        return file.read()


def check(build_dir, notices_path, map_path):
    traced = release_components.trace_linked_files(
        map_path, build_dir,
        release_components.cmake_cache(build_dir, "CMAKE_PREFIX_PATH"))
    traced.pop("zab", None)
    names = {release_components.TARBALL_COMPONENTS[key]["name"]
             if key in release_components.TARBALL_COMPONENTS else key: files
             for key, files in traced.items()}
    sections = listed_sections(read_notices(notices_path))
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
    counts = {"write": (4,), "check": (4, 5), "sections": (3,), "without": (5,)}
    if len(argv) < 2 or len(argv) not in counts.get(argv[1], ()):
        print(__doc__, file=sys.stderr)
        return 2
    try:
        if argv[1] == "check":
            return check(argv[2], argv[3], argv[4] if len(argv) == 5 else f"{argv[2]}/zab.map")
        if argv[1] == "sections":
            for name in listed_sections(read_notices(argv[2])):
                print(name)
            return 0
        if argv[1] == "without":
            text = without_section(read_notices(argv[2]), argv[3])
            with open(argv[4], "w", encoding="utf-8", newline="") as output:
                output.write(text)
            return 0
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
