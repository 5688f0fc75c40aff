"""What zab.exe is made of, for its notices and its bill of materials.

The linker's map file of zab.exe says which files went into it: every object file it loaded and
every archive member it pulled in. Each such file is traced to a component: the build tree's own
files are ZAB's, the libraries of windows/build.sh's prefix come from the Debian source
packages pinned in windows/pins.txt (the orig tarball with the Debian patches that the build
recorded in the prefix as applied, which must be all but those the pins leave out), and every
other file is looked up with dpkg -S and belongs to the Debian package that
installed it. A file that traces to no component is an error: its licence would be missing.

A component's licence texts are read at release time, never kept here: from its source tarball
in the libraries' downloads folder, or from the Debian package's copyright file (and the common
licence texts that file points to). A Debian component's source is its Debian source package,
whose .dsc is fetched from the archive once (kept beside the tarballs; windows/debian_archive.py)
and must be the one that windows/pins.txt pins and list its other pinned files with the same
SHA-256: a toolchain that changed makes the release fail rather than describe sources it was not
built from.

Imported by release/release_notices.py and release/release_sbom.py.
"""

import dataclasses
import fnmatch
import hashlib
import os
import re
import subprocess
import tarfile

from windows_build import debian_archive, debian_series, pins_file
from pins_file import PINS, PinnedSource, parse_pins  # noqa: E402,F401 (the notices' readers' names)

# Where the notices and the bill of materials say a source file comes from.
ARCHIVE = "https://deb.debian.org/debian"

# The tarball components: their source packages as windows/pins.txt names them, the files each
# puts into the libraries' prefix, and the licence files inside its orig tarball.
TARBALL_COMPONENTS = {
    "curl": {
        "name": "curl",
        "libraries": ["libcurl.a"],
        "licence_members": ["COPYING"],
        # Files under other terms than COPYING's, stated in their headers: when the linker pulls
        # in their object, the header joins the notice and the licence the expression.
        "other_terms": [("lib/curlx/inet_ntop.c", "inet_ntop.c.obj", "ISC"),
                        ("lib/curlx/inet_pton.c", "inet_pton.c.obj", "ISC")],
        "spdx": "curl",
        "description": "libcurl, the HTTP client (Schannel, zlib, Windows' IDN)",
    },
    "re2": {
        "name": "RE2",
        "libraries": ["libre2.a"],
        "licence_members": ["LICENSE"],
        "other_terms": [],
        "spdx": "BSD-3-Clause",
        "description": "RE2, the regular expression library",
    },
    "icu": {
        "name": "ICU",
        "libraries": ["libsicuuc.a", "libsicuin.a", "libsicudt.a"],
        "licence_members": ["LICENSE"],
        "other_terms": [],
        "spdx": "Unicode-DFS-2016 AND ICU AND BSD-3-Clause",
        "description": "ICU4C, charset conversion and detection (data: the converters only)",
    },
    "zlib": {
        "name": "zlib",
        "libraries": ["libz.a"],
        "licence_members": ["LICENSE"],
        "other_terms": [],
        "spdx": "Zlib",
        "description": "zlib, the compression library curl decodes with",
    },
}


# The Debian components: which installed files are theirs, the package whose copyright file
# holds their terms, the common licence texts that file points to for them, and their sources,
# as windows/pins.txt's toolchain records name them (their versions and files are pinned there).
DEBIAN_COMPONENTS = [
    {
        "name": "winpthreads",
        "owners": [("mingw-w64-x86-64-dev", "libwinpthread*.a"),
                   ("mingw-w64-x86-64-dev", "libpthread*.a")],
        "copyright_package": "mingw-w64-x86-64-dev",
        "common_licences": [],
        "spdx": "MIT AND BSD-3-Clause",
        "description": "MinGW-w64's POSIX threads library, under std::thread",
        "sources": ["mingw-w64"],
    },
    {
        "name": "MinGW-w64 runtime",
        "owners": [("mingw-w64-x86-64-dev", "*")],
        "copyright_package": "mingw-w64-x86-64-dev",
        "common_licences": [],
        "spdx": "ZPL-2.1 AND BSD-2-Clause AND BSD-3-Clause AND ISC AND SunPro AND dtoa",
        "description": "MinGW-w64's C runtime start-up and support code and Windows' import "
                       "libraries",
        "sources": ["mingw-w64"],
    },
    {
        "name": "GCC runtime libraries",
        "owners": [("gcc-mingw-w64-x86-64-posix", "*"), ("g++-mingw-w64-x86-64-posix", "*"),
                   ("gcc-mingw-w64-x86-64-posix-runtime", "*")],
        "copyright_package": "gcc-mingw-w64-x86-64-posix",
        "common_licences": ["GPL-3"],
        "spdx": "GPL-3.0-or-later WITH GCC-exception-3.1",
        "description": "libstdc++, libgcc and libssp of GCC, built by Debian's gcc-mingw-w64 "
                       "from the gcc-12 sources",
        # The binary packages are gcc-mingw-w64's, which builds GCC from gcc-12's sources (the
        # packages' Built-Using): both source packages made them, and the version is gcc-12's.
        "sources": ["gcc-12", "gcc-mingw-w64"],
    },
    {
        "name": "Unicode Character Database",
        "owners": [],
        "copyright_package": "unicode-data",
        "common_licences": [],
        "spdx": "Unicode-DFS-2016",
        "description": "the Unicode data RE2's case-folding and character-class tables are "
                       "generated from at build time",
        "sources": ["unicode-data"],
        # Compiled into libre2.a, so it travels wherever RE2 does.
        "carried_by": "re2",
    },
]

# What builds zab.exe and its release without being in it: listed in the bill of materials
# with the versions installed.
TOOLCHAIN_PACKAGES = [
    "gcc-mingw-w64-x86-64-posix", "g++-mingw-w64-x86-64-posix", "binutils-mingw-w64-x86-64",
    "mingw-w64-x86-64-dev", "cmake", "unicode-data", "librsvg2-bin",
    "icoutils", "python3", "zlib1g",
]


@dataclasses.dataclass(frozen=True)
class DebianPatch:
    name: str  # as debian/patches/series lists it, e.g. "CVE-2023-38545.patch"
    header: str  # the patch text before its first line starting with "--- " (DEP-3 header)
    sha256: str  # SHA-256 of the patch file's bytes


@dataclasses.dataclass
class Component:
    key: str
    name: str
    version: str
    spdx: str
    description: str
    linked_files: list
    sources: list  # (file name, SHA-256, URL)
    source_note: str
    licence_texts: list  # (title, text)
    # The Debian source package whose patches were applied, and its version; None for a Debian
    # component, which comes as Debian built it.
    debian_package: str = None
    debian_version: str = None
    # The Debian release the source package is taken from, as its pin says ("debian-12",
    # "testing"); "" when the pin does not say.
    debian_release: str = ""
    patches: list = dataclasses.field(default_factory=list)  # DebianPatch, in series order
    left_out: list = dataclasses.field(default_factory=list)  # (patch name, reason)


ReleaseError = pins_file.SourcesError


def cmake_cache(build_dir, name):
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise ReleaseError(f"{build_dir}/CMakeCache.txt has no {name}")


# The checkout these scripts belong to, whose pins a bill of materials names its Debian
# components' sources by.
CHECKOUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


def read_pins(source_dir):
    """The parsed windows/pins.txt of the checkout: package -> PinnedSource (or NpmTarball)."""
    return pins_file.read_pins_file(os.path.join(source_dir, PINS))


sha256_of = debian_archive.sha256_of


def pool_folder(package):
    return "pool/" + debian_archive.pool_folder(package)


def upstream_version(tarball, package):
    """The upstream release in an orig tarball's name: without Debian's repacking suffix, and
    the release itself where Debian's version says "really" (a version that had to sort after
    an older one's: "1.3.dfsg+really1.3.2" is 1.3.2)."""
    version = tarball[len(package) + 1:].split(".orig.tar")[0]
    return version.rpartition("+really")[2].split("+dfsg")[0]


def read_link_map(map_path):
    """The files the linker put into the program: loaded objects and archive members' archives,
    as (path, member or None)."""
    with open(map_path, encoding="utf-8", errors="replace") as file:
        lines = file.read().splitlines()
    inputs = set()
    in_members = False
    for line in lines:
        if line.startswith("Archive member included"):
            in_members = True
            continue
        if in_members and (line.startswith("Discarded input sections") or
                           line.startswith("Memory Configuration")):
            in_members = False
        if in_members and line and not line[0].isspace():
            member = re.match(r"^(.*?\.a)\((.*?)\)", line)
            if member:
                inputs.add((member.group(1), member.group(2)))
        if line.startswith("LOAD "):
            path = line[5:].strip()
            if not path.endswith(".a"):
                inputs.add((path, None))
    if not inputs:
        raise ReleaseError(f"{map_path} names no linked file: not a linker map")
    return inputs


def dpkg_owners(paths):
    """path -> the Debian package that installed it, asked of dpkg once (a path as the linker
    spells it, or else with its links resolved)."""
    owners = {}
    for spelling in (os.path.normpath, os.path.realpath):
        wanted = {spelling(path): path for path in paths if path not in owners}
        if not wanted:
            break
        result = subprocess.run(["dpkg", "-S", *sorted(wanted)], capture_output=True, text=True)
        for line in result.stdout.splitlines():
            package, _, owned = line.partition(": ")
            if owned in wanted and "," not in package:
                owners[wanted[owned]] = package.split(":")[0]
    return owners


def spellings(folder):
    """The folder's path as given and with its links resolved, each ending in a separator."""
    return tuple(dict.fromkeys(os.path.join(spelling(folder), "")
                               for spelling in (os.path.abspath, os.path.realpath)))


def trace_linked_files(map_path, build_dir, prefix):
    """component key -> sorted names of the linked files it supplied; ZAB's own files under
    "zab". Fails on a file that no component supplies."""
    build_dirs = spellings(build_dir)
    prefixes = spellings(prefix)
    by_library = {library: key for key, component in TARBALL_COMPONENTS.items()
                  for library in component["libraries"]}
    traced = {}
    unknown = []
    paths = sorted({path for path, _ in read_link_map(map_path)})
    owners = dpkg_owners([path for path in paths if os.path.isabs(path) and
                          not os.path.normpath(path).startswith(build_dirs + prefixes)])
    for path in paths:
        name = os.path.basename(path)
        absolute = os.path.normpath(path) if os.path.isabs(path) else None
        if absolute is None or absolute.startswith(build_dirs):
            key = "zab"
        elif absolute.startswith(prefixes):
            key = by_library.get(name)
            if key is None:
                unknown.append(f"{path} (from the libraries' prefix)")
                continue
        else:
            package = owners.get(path)
            key = next((component["name"] for component in DEBIAN_COMPONENTS
                        for owner, pattern in component["owners"]
                        if owner == package and fnmatch.fnmatch(name, pattern)), None)
            if key is None:
                unknown.append(f"{path} (" + (f"Debian package {package}" if package
                                              else "installed by no Debian package") + ")")
                continue
        traced.setdefault(key, set()).add(name)
    if unknown:
        raise ReleaseError("linked into zab.exe but in no known component: " +
                           "; ".join(unknown))
    for component in DEBIAN_COMPONENTS:
        if component.get("carried_by") in traced:
            traced[component["name"]] = set(traced[component["carried_by"]])
    return {key: sorted(names) for key, names in traced.items()}


def fetch_dsc(source, downloads, mirrors=None):
    """The name of the toolchain source package's .dsc, from the downloads folder or else from
    the archive, checked against its pin; it must list exactly the other pinned files."""
    name = source.dsc_name()
    pinned = dict(source.files).get(name)
    if pinned is None:
        raise ReleaseError(f"{PINS} pins no {name} for {source.package} {source.version}")
    path = debian_archive.fetch_pinned(source.package, source.version, name, pinned, downloads,
                                       mirrors)
    try:
        debian_archive.check_dsc(path, source.files, exactly=True)
    except ReleaseError as error:
        raise ReleaseError(f"{error}: the toolchain changed, update its pins") from error
    return name


def installed(package, fields="${Version}"):
    result = subprocess.run(["dpkg-query", "-W", "-f", fields, package], capture_output=True,
                            text=True)
    if result.returncode != 0:
        raise ReleaseError(f"the Debian package {package} is not installed")
    return result.stdout


def patch_header(data):
    """The patch's text before its first line that starts with "--- ": its DEP-3 header."""
    text = data.decode("utf-8", errors="replace")
    match = re.search(r"^--- ", text, re.M)
    return text[:match.start()] if match else text


# The folder of the libraries' prefix where windows/build.sh records, for each library,
# the Debian patches that it applied ("NAME SHA-256" a line, in the order applied).
PATCH_RECORDS = "debian-patches"


def applied_patches(record_path, package):
    """(name, SHA-256) of each patch that the build applied to `package`, from its record."""
    try:
        with open(record_path, encoding="utf-8") as file:
            lines = file.read().splitlines()
    except OSError as error:
        raise ReleaseError(f"no record of the Debian patches applied to {package} ({error}): "
                           "build the libraries again with windows/build.sh") from error
    applied = []
    for line in lines:
        fields = line.split()
        if len(fields) != 2 or not pins_file.SHA256.match(fields[1]):
            raise ReleaseError(f"{record_path}: '{line}' is not a record of a patch applied")
        applied.append((fields[0], fields[1]))
    return applied


def debian_patch_set(pins, debian_tarball, record_path):
    """The patches that the build applied, as its record names them, as DebianPatch in the order
    applied, and the pins' leave-outs. Each must be the Debian tarball's patch of that name, and
    together they must be its series without what the pins leave out: a record of another patch
    set (libraries built from other pins) fails, as does a leave-out that the series lacks."""
    with tarfile.open(debian_tarball) as archive:
        members = {os.path.normpath(name): name for name in archive.getnames()}

        def read(name):
            member = members.get(os.path.normpath(f"debian/patches/{name}"))
            if member is None:
                raise ReleaseError(f"{debian_tarball} has no debian/patches/{name}")
            return archive.extractfile(member).read()

        series = []
        if os.path.normpath("debian/patches/series") in members:
            try:
                series = debian_series.series_names(read("series").decode("utf-8"),
                                                    f"{debian_tarball}: series")
            except debian_series.SeriesError as error:
                raise ReleaseError(str(error)) from error
        left_out = dict(pins.left_out)
        unknown = [name for name in left_out if name not in series]
        if unknown:
            raise ReleaseError(f"{PINS} leaves out {', '.join(unknown)}, which {pins.package}'s "
                               "series does not list")
        applied = applied_patches(record_path, pins.package)
        expected = [name for name in series if name not in left_out]
        if [name for name, _ in applied] != expected:
            raise ReleaseError(f"{record_path}: the build applied "
                               f"{', '.join(name for name, _ in applied) or 'no patch'}, not "
                               f"{pins.package}'s series without the pins' leave-outs "
                               f"({', '.join(expected) or 'no patch'})")
        patches = []
        for name, sha256 in applied:
            data = read(name)
            if hashlib.sha256(data).hexdigest() != sha256:
                raise ReleaseError(f"{record_path}: the build applied a {name} with the SHA-256 "
                                   f"{sha256}, not {debian_tarball}'s")
            patches.append(DebianPatch(name, patch_header(data), sha256))
    return patches, list(pins.left_out)


def tarball_component(key, source_dir, downloads, prefix, linked_files, linked_members):
    entry = TARBALL_COMPONENTS[key]
    other_terms = [(file, licence) for file, member, licence in entry["other_terms"]
                   if member in linked_members]
    spdx = " AND ".join([entry["spdx"]] + sorted({licence for _, licence in other_terms}))
    pins = pins_file.pinned(read_pins(source_dir), key, "source")
    pinned = [pins.file(suffix) for suffix in (".orig.tar.", ".debian.tar.", ".dsc")]
    if pinned[0] is None or pinned[2] is None:
        raise ReleaseError(f"{PINS} pins no orig tarball or no .dsc of {key}")
    for name, sha256 in filter(None, pinned):
        path = os.path.join(downloads, name)
        if not os.path.exists(path) or sha256_of(path) != sha256:
            raise ReleaseError(f"{path} does not match its SHA-256 in {PINS}")
    (tarball, _), debian, (dsc, _) = pinned
    debian_archive.check_dsc(os.path.join(downloads, dsc), list(filter(None, pinned)))
    patches, left_out = [], []
    if debian is not None:
        patches, left_out = debian_patch_set(pins, os.path.join(downloads, debian[0]),
                                             os.path.join(prefix, PATCH_RECORDS, key))
    path = os.path.join(downloads, tarball)
    texts = []
    with tarfile.open(path) as archive:
        top = archive.getnames()[0].split("/")[0]
        for member in entry["licence_members"]:
            data = archive.extractfile(f"{top}/{member}").read().decode("utf-8")
            texts.append((f"{member}, from {tarball}", data))
        for member, _ in other_terms:
            data = archive.extractfile(f"{top}/{member}").read().decode("utf-8")
            texts.append((f"the header of {member}, from {tarball}",
                          data.split("*/", 1)[0] + "*/\n"))
    sources = [(name, sha256, f"{ARCHIVE}/{pool_folder(key)}/{name}")
               for name, sha256 in filter(None, pinned)]
    if patches:
        applied = f"with Debian's patches of {pins.version}"
    elif debian is not None:
        applied = f"with none of Debian's patches of {pins.version} (the pins leave out each one)"
    else:
        applied = "without Debian's patches"
    note = ("built by windows/build.sh from Debian's copy of the upstream tarball, " +
            applied)
    return Component(key, entry["name"], upstream_version(tarball, key), spdx,
                     entry["description"], linked_files, sources, note, texts,
                     debian_package=key, debian_version=pins.version,
                     debian_release=pins.release, patches=patches, left_out=left_out)


def debian_sources(entry, source_dir=CHECKOUT):
    """The pinned source packages of a Debian component, the one it takes its version from
    first."""
    pins = read_pins(source_dir)
    return [pins_file.pinned(pins, package, "toolchain") for package in entry["sources"]]


def debian_component(entry, downloads, linked_files, source_dir):
    made_of = debian_sources(entry, source_dir)
    sources = []
    for source in made_of:
        dsc = fetch_dsc(source, downloads)
        for file, sha256 in source.files:
            if file != dsc:
                sources.append((file, sha256, f"{ARCHIVE}/{pool_folder(source.package)}/{file}"))
        sources.append((dsc, sha256_of(os.path.join(downloads, dsc)),
                        f"{ARCHIVE}/{pool_folder(source.package)}/{dsc}"))
    for source in made_of:
        made_from = installed(source.binary,
                              "${source:Package} (= ${source:Version}), ${Built-Using}")
        if f"{source.package} (= {source.version})" not in made_from:
            raise ReleaseError(f"the installed {source.binary} was made from {made_from}, not "
                               f"from {source.package} {source.version} as pinned in {PINS}: "
                               "the toolchain changed")
    package = entry["copyright_package"]
    copyright_path = f"/usr/share/doc/{package}/copyright"
    with open(copyright_path, encoding="utf-8") as file:
        texts = [(f"{copyright_path}, Debian's copyright file of {package}", file.read())]
    for licence in entry["common_licences"]:
        path = f"/usr/share/common-licenses/{licence}"
        with open(path, encoding="utf-8") as file:
            texts.append((f"{path}, the licence text that file refers to", file.read()))
    version = made_of[0].version
    note = ("Debian's binary package " + package + " " + installed(package) +
            ", built from the Debian source package" + ("s " if len(made_of) > 1 else " ") +
            ", ".join(f"{source.package} {source.version}" for source in made_of))
    key = re.sub(r"[^a-z0-9]+", "-", entry["name"].lower()).strip("-")
    return Component(key, entry["name"], version, entry["spdx"], entry["description"],
                     linked_files, sources, note, texts)


def components(build_dir):
    """The third-party components linked into zab.exe, as the build's link map shows them, in a
    fixed order; and the names of ZAB's own linked files."""
    source_dir = cmake_cache(build_dir, "CMAKE_HOME_DIRECTORY")
    prefix = cmake_cache(build_dir, "CMAKE_PREFIX_PATH")
    downloads = os.path.join(os.path.dirname(prefix), "downloads")
    map_path = os.path.join(build_dir, "zab.map")
    traced = trace_linked_files(map_path, build_dir, prefix)
    linked = read_link_map(map_path)
    own = traced.pop("zab", [])
    result = []
    for key in TARBALL_COMPONENTS:
        if key in traced:
            members = {member for path, member in linked
                       if member and os.path.basename(path) in TARBALL_COMPONENTS[key]["libraries"]}
            result.append(tarball_component(key, source_dir, downloads, prefix, traced.pop(key),
                                            members))
    for entry in DEBIAN_COMPONENTS:
        if entry["name"] in traced:
            result.append(debian_component(entry, downloads, traced.pop(entry["name"]),
                                           source_dir))
    assert not traced, traced
    return result, own
