"""windows/pins.txt, the one file that pins what the Windows build and its release are made of.

Its records are read strictly: a line of any shape but those of the file's header stops every
reader, naming the file and line, so that a typing error never drops a pin or a leave-out
quietly. Read by release/release_components.py (the notices and the bill of materials), by
windows/debian_archive.py (the downloads) and, through the command line below, by
windows/sources.sh (the build) and release/cyclonedx_schemas.sh:

  pins_file.py libraries PINS      the libraries' pins, one record a line
  pins_file.py npm PINS PACKAGE    "URL SHA-256" of a pinned npm tarball
"""

import dataclasses
import re
import sys

PINS = "windows/pins.txt"

PACKAGE = re.compile(r"^[a-z0-9][a-z0-9.+-]+$")
NPM_PACKAGE = re.compile(r"^(@[a-z0-9][a-z0-9._-]*/)?[a-z0-9][a-z0-9._-]*$")
VERSION = re.compile(r"^([0-9]+:)?[0-9][A-Za-z0-9.+~-]*$")
NPM_VERSION = re.compile(r"^[0-9]+\.[0-9]+\.[0-9]+$")
FILE_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9.+~_-]*$")
PATCH_NAME = re.compile(r"^[A-Za-z0-9][A-Za-z0-9.+~_/-]*$")
SHA256 = re.compile(r"^[0-9a-f]{64}$")
# A numbered release as a Debian purl's distro qualifier has it, or a suite that has no number.
DEBIAN_RELEASE = re.compile(r"^(debian-[0-9]+|testing|unstable)$")

# kind -> the record's shape, as the messages give it; a leave-out takes free words at its end.
SHAPES = {
    "source": "source PACKAGE VERSION BINARY-PACKAGE",
    "toolchain": "toolchain PACKAGE VERSION BINARY-PACKAGE",
    "file": "file PACKAGE NAME SHA-256",
    "leave-out": "leave-out PACKAGE PATCH REASON...",
    "release": "release PACKAGE DEBIAN-RELEASE",
    "npm": "npm PACKAGE VERSION SHA-256",
}


class SourcesError(Exception):
    pass


@dataclasses.dataclass(frozen=True)
class PinnedSource:
    """One source package of the pins: a library the build makes from it ("source"), or one
    that Debian built an installed toolchain package from ("toolchain")."""
    package: str
    version: str
    # "source": the binary package whose apt record tells what the archive offers;
    # "toolchain": the installed binary package that must have been made from this source.
    binary: str
    files: tuple  # (file name, SHA-256), in the pins' order
    left_out: tuple  # (patch name, reason), in the pins' order
    kind: str = "source"
    # The Debian release whose archive the pinned version is taken from ("debian-12"), or the
    # suite ("testing") for a version that no numbered release has; "" when the pins do not say.
    release: str = ""

    def files_ending(self, suffix):
        """The pinned files whose names end in `suffix` (".dsc", or ".debian.tar." and
        ".orig.tar." with a compression's extension); a signature (.asc) is never one."""
        return [(name, sha256) for name, sha256 in self.files
                if re.match(re.escape(self.package + "_") + r".*" + re.escape(suffix) +
                            (r"[^.]+$" if suffix.endswith(".") else "$"), name)
                and not name.endswith(".asc")]

    def file(self, suffix):
        """The one pinned file whose name ends in `suffix`, as files_ending() reads it, or
        None."""
        found = self.files_ending(suffix)
        if len(found) > 1:
            raise SourcesError(f"{PINS} pins {len(found)} {suffix} files of {self.package}")
        return found[0] if found else None

    def dsc_name(self):
        return f"{self.package}_{self.version.split(':')[-1]}.dsc"


@dataclasses.dataclass(frozen=True)
class NpmTarball:
    package: str
    version: str
    sha256: str

    def url(self):
        return (f"https://registry.npmjs.org/{self.package}/-/"
                f"{self.package.rpartition('/')[2]}-{self.version}.tgz")


def parse_pins(text, where=PINS):
    """package -> PinnedSource or NpmTarball, in the order of the text. Lines that start with
    "#" and blank lines are ignored; a line of any other shape is an error naming it."""
    sources = {}
    files = {}
    left_out = {}
    releases = {}
    seen_files = set()

    def fail(number, message):
        raise SourcesError(f"{where}:{number}: {message}")

    for number, line in enumerate(text.splitlines(), 1):
        if re.match(r"^\s*(#.*)?$", line):
            continue
        fields = line.split()
        kind, package = fields[0], fields[1] if len(fields) > 1 else ""
        if kind not in SHAPES:
            fail(number, f"'{kind}' is no record kind ({', '.join(SHAPES)})")
        wanted = len(SHAPES[kind].split())
        if len(fields) < wanted or (kind != "leave-out" and len(fields) != wanted):
            fail(number, f"{'an' if kind == 'npm' else 'a'} {kind} record is: {SHAPES[kind]}")
        if kind == "npm":
            version, sha256 = fields[2], fields[3]
            if not NPM_PACKAGE.match(package):
                fail(number, f"'{package}' is not an npm package name")
            if not NPM_VERSION.match(version):
                fail(number, f"'{version}' is not an npm version")
            if not SHA256.match(sha256):
                fail(number, f"'{sha256}' is not a SHA-256")
            if package in sources:
                fail(number, f"{package} is pinned twice")
            sources[package] = NpmTarball(package, version, sha256)
            continue
        if not PACKAGE.match(package):
            fail(number, f"'{package}' is not a Debian package name")
        if kind in ("source", "toolchain"):
            version, binary = fields[2], fields[3]
            if not VERSION.match(version):
                fail(number, f"'{version}' is not a Debian version")
            if not PACKAGE.match(binary):
                fail(number, f"'{binary}' is not a Debian package name")
            if package in sources:
                fail(number, f"{package} is pinned twice")
            sources[package] = (kind, version, binary)
            files[package], left_out[package] = [], []
            continue
        if not isinstance(sources.get(package), tuple):
            fail(number, f"{package} has no source record above")
        if kind == "release":
            if sources[package][0] != "source":
                fail(number, f"{package} is pinned as a toolchain's source, whose release is the "
                     "installed package's")
            if not DEBIAN_RELEASE.match(fields[2]):
                fail(number, f"'{fields[2]}' is not a Debian release (debian-N, testing, unstable)")
            if package in releases:
                fail(number, f"{package}'s release is given twice")
            releases[package] = fields[2]
            continue
        name = fields[2]
        if kind == "file":
            if not FILE_NAME.match(name):
                fail(number, f"'{name}' is not a file name")
            if not SHA256.match(fields[3]):
                fail(number, f"'{fields[3]}' is not a SHA-256")
            if name in seen_files:
                fail(number, f"{name} is pinned twice")
            seen_files.add(name)
            files[package].append((name, fields[3]))
        else:
            if sources[package][0] != "source":
                fail(number, f"{package} is pinned as a toolchain's source, which this build "
                     "does not patch: nothing of it can be left out")
            if not PATCH_NAME.match(name) or ".." in name.split("/"):
                fail(number, f"'{name}' is not a patch name")
            if name in (patch for patch, _ in left_out[package]):
                fail(number, f"{name} is left out twice")
            left_out[package].append((name, " ".join(fields[3:])))
    return {package: (pin if isinstance(pin, NpmTarball) else
                      PinnedSource(package, pin[1], pin[2], tuple(files[package]),
                                   tuple(left_out[package]), pin[0], releases.get(package, "")))
            for package, pin in sources.items()}


def read_pins_file(path):
    try:
        with open(path, encoding="utf-8") as file:
            text = file.read()
    except OSError as error:
        raise SourcesError(f"cannot read {path}: {error}") from error
    return parse_pins(text, path)


def pinned(pins, package, kind, where=PINS):
    """The pin of `package`, which must be of `kind` ("source", "toolchain" or "npm")."""
    pin = pins.get(package)
    found = "npm" if isinstance(pin, NpmTarball) else getattr(pin, "kind", None)
    if found != kind:
        raise SourcesError(f"{where} pins no {kind} {package}")
    return pin


def check_library(source, where=PINS):
    """What a library's build needs of its pins: one orig tarball, at most one Debian tarball,
    and the .dsc of the pinned version; patches left out only of a Debian tarball."""
    for suffix, needed in ((".orig.tar.", True), (".debian.tar.", False), (".dsc", True)):
        count = len(source.files_ending(suffix))
        pattern = suffix + "*" if suffix.endswith(".") else suffix
        if count > 1:
            raise SourcesError(f"{where} pins {count} {pattern} files of {source.package}")
        if needed and count == 0:
            raise SourcesError(f"{where} pins no {pattern} file of {source.package}")
    dsc = source.file(".dsc")[0]
    if dsc != source.dsc_name():
        raise SourcesError(f"{where} pins {dsc} for {source.package}, not the .dsc of "
                           f"{source.version}")
    if source.left_out and source.file(".debian.tar.") is None:
        raise SourcesError(f"{where} leaves out patches of {source.package}, which has no "
                           "Debian tarball pinned")


def library_records(pins):
    """The libraries' pins as lines for windows_sources.sh to read, in the pins' order (the order
    is part of the libraries' cache key): "source PACKAGE VERSION BINARY-PACKAGE", "file PACKAGE
    NAME SHA-256" and "leave-out PACKAGE PATCH REASON...". Only the reason, last, has spaces."""
    lines = []
    for pin in pins.values():
        if getattr(pin, "kind", None) != "source":
            continue
        lines.append(f"source {pin.package} {pin.version} {pin.binary}")
        lines += [f"file {pin.package} {name} {sha256}" for name, sha256 in pin.files]
        lines += [f"leave-out {pin.package} {name} {reason}" for name, reason in pin.left_out]
    return "".join(line + "\n" for line in lines)


def main(arguments):
    try:
        if len(arguments) == 2 and arguments[0] == "libraries":
            sys.stdout.write(library_records(read_pins_file(arguments[1])))
        elif len(arguments) == 3 and arguments[0] == "npm":
            tarball = pinned(read_pins_file(arguments[1]), arguments[2], "npm", arguments[1])
            print(tarball.url(), tarball.sha256)
        else:
            sys.stderr.write(__doc__.split("\n\n")[-1])
            return 2
    except SourcesError as error:
        print(f"{sys.argv[0]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
