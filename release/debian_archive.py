"""Debian's archive as the Windows build and its release fetch from it: the mirrors that apt is
set up with, a source package's folders in their pools, a pinned file downloaded into the
downloads folder, and a .dsc held to the pins.

A download goes to a file of its own beside its place (other builds may fetch the same file into
the same folder at the same time), is checked against its pin and only then moved into place; a
file off its pin is deleted. The mirrors are tried in apt's order, each one's main pool and then
its security pool; one that does not answer, or whose transfer stalls, is given up for the next.

  debian_archive.py mirrors
      apt's mirrors, one a line
  debian_archive.py fetch-source PINS PACKAGE DOWNLOADS [MIRROR...]
      the pinned files of the library PACKAGE fetched into DOWNLOADS (from the MIRRORs given,
      else from apt's), and its .dsc checked against them
  debian_archive.py take-pinned PINS FOLDER DOWNLOADS
      every file that PINS pins (libraries and toolchain alike) and FOLDER holds, checked against
      its pin and copied into DOWNLOADS, where the build then takes it instead of fetching it:
      files kept from a build, or fetched from Debian's snapshot archive once the pool has
      dropped them; one off its pin stops it, naming it, before anything is copied
  debian_archive.py newer-releases PINS [MIRROR...]
      "PACKAGE VERSION" for each library whose newest upstream release in the mirrors' testing
      or unstable Sources index is newer than its pin and whose .dsc their pool serves; nothing
      for a mirror that does not answer
"""

import glob
import hashlib
import lzma
import os
import re
import subprocess
import sys
import tempfile
import urllib.parse

import pins_file

# The schemes that curl fetches from and an apt source may name.
SCHEMES = ("http", "https", "file")
# The two pools of a mirror: the archive's own, and the security archive's.
POOLS = ("pool/main", "pool/updates/main")
# A mirror that does not answer, or a transfer slower than 1 KiB/s for a minute, is given up.
CURL = ["curl", "-fsL", "--retry", "3", "--connect-timeout", "20", "--speed-limit", "1024",
        "--speed-time", "60"]


# The suites whose Sources indexes name the releases that the pins may move to.
NEWER_SUITES = ("testing", "unstable")
# Looking for a newer release is a note, never a reason to hold up or fail the build.
QUICK_CURL = ["curl", "-fsL", "--connect-timeout", "10", "--max-time", "120"]


def _uri(word):
    scheme, _, rest = word.partition(":")
    return word.rstrip("/") if scheme in SCHEMES and rest else None


def one_line_mirrors(text):
    """The mirrors of a one-line source list (sources.list, *.list): the URI of each "deb" or
    "deb-src" line, past its "[options]"."""
    mirrors = []
    for line in text.splitlines():
        line = line.split("#", 1)[0]
        # Options may hold spaces: "[ arch=amd64 signed-by=/k.gpg ]".
        line = re.sub(r"\[[^\]]*\]", " ", line)
        words = line.split()
        if len(words) >= 2 and words[0] in ("deb", "deb-src"):
            uri = _uri(words[1])
            if uri:
                mirrors.append(uri)
    return mirrors


def deb822_mirrors(text):
    """The mirrors of a deb822 source list (*.sources): the URIs of each stanza whose Types name
    "deb" or "deb-src" and that is not disabled."""
    mirrors = []
    for stanza in re.split(r"\n[ \t]*\n", text):
        fields = {}
        name = None
        for line in stanza.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and name:
                fields[name] += " " + line.strip()
                continue
            name, colon, value = line.partition(":")
            if not colon:
                name = None
                continue
            name = name.strip().lower()
            fields[name] = value.strip()
        if not {"deb", "deb-src"} & set(fields.get("types", "").split()):
            continue
        if fields.get("enabled", "yes").strip().lower() == "no":
            continue
        mirrors += [uri for uri in map(_uri, fields.get("uris", "").split()) if uri]
    return mirrors


def apt_mirrors(etc="/etc/apt"):
    """The archive's mirrors as apt is set up to use them, in apt's order and each once:
    sources.list, then the files of sources.list.d/ that apt reads (*.list one-line, *.sources
    deb822), by name."""
    paths = [os.path.join(etc, "sources.list")] + sorted(
        glob.glob(os.path.join(etc, "sources.list.d", "*.list")) +
        glob.glob(os.path.join(etc, "sources.list.d", "*.sources")))
    mirrors = []
    for path in paths:
        try:
            with open(path, encoding="utf-8", errors="replace") as file:
                text = file.read()
        except OSError:
            continue
        mirrors += deb822_mirrors(text) if path.endswith(".sources") else one_line_mirrors(text)
    return list(dict.fromkeys(mirrors))


def pool_folder(package):
    """The folder of a source package under a pool: main/<its first letter, or the first four
    for lib*>/<package>."""
    return f"main/{package[:4] if package.startswith('lib') else package[0]}/{package}"


def pool_urls(mirror, package, name):
    """Where a mirror may serve a file of `package`: its main pool, then its security pool."""
    folder = pool_folder(package).split("/", 1)[1]
    return [f"{mirror.rstrip('/')}/{pool}/{folder}/{name}" for pool in POOLS]


def snapshot_url(package, version):
    """Where Debian's snapshot archive keeps every revision of `package` ever uploaded."""
    return (f"https://snapshot.debian.org/package/{package}/"
            f"{urllib.parse.quote(version, safe='._~-')}/")


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as file:
        for block in iter(lambda: file.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def fetch_pinned(package, version, name, sha256, downloads, mirrors=None, where=pins_file.PINS):
    """The path of the pinned file `name` of `package` in `downloads`, fetched unless it is there
    with its pinned SHA-256 already. `mirrors` defaults to apt's, asked only when a download is
    needed."""
    target = os.path.join(downloads, name)
    if os.path.isfile(target) and sha256_of(target) == sha256:
        return target
    if mirrors is None:
        mirrors = apt_mirrors()
    mirrors = list(dict.fromkeys(mirror.rstrip("/") for mirror in mirrors))
    print(f"Downloading {name}", file=sys.stderr, flush=True)
    handle, part = tempfile.mkstemp(dir=downloads, prefix=name + ".", suffix=".part")
    os.close(handle)
    try:
        for mirror in mirrors:
            for url in pool_urls(mirror, package, name):
                if subprocess.run(CURL + ["-o", part, url], stdin=subprocess.DEVNULL).returncode:
                    continue
                got = sha256_of(part)
                if got != sha256:
                    raise pins_file.SourcesError(
                        f"{url} has the SHA-256 {got}, {where} pins {sha256}: nothing was kept")
                os.chmod(part, 0o644)
                os.replace(part, target)
                return target
    finally:
        if os.path.exists(part):
            os.unlink(part)
    raise pins_file.SourcesError(
        f"{name}, pinned in {where}, is in neither {POOLS[0]} nor {POOLS[1]} of any mirror "
        f"({' '.join(mirrors) or 'apt has none set up'}): Debian's pool keeps only the newest "
        "revisions. It can still be had from Debian's snapshot archive, "
        f"{snapshot_url(package, version)}; fetched from there into a folder, it is checked "
        "against its pin and used: release/verify_release.sh --pinned-files FOLDER takes the "
        f"folder, and a build takes it in {downloads}; or move the pin (docs/windows.md, "
        "\"Moving a pin\").")


def pinned_files(pins):
    """(package, file name, SHA-256) of every file record of the pins, libraries' and
    toolchain's."""
    return [(pin.package, name, sha256) for pin in pins.values()
            if isinstance(pin, pins_file.PinnedSource) for name, sha256 in pin.files]


def take_pinned(pins, folder, downloads, where=pins_file.PINS):
    """The pinned files that `folder` holds, each checked against its pin, copied into
    `downloads` the way a download takes its place there. Returns the names taken and the names
    pinned but not in `folder`; a file off its pin is an error, raised before any is copied."""
    taken, absent = [], []
    for package, name, sha256 in pinned_files(pins):
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            absent.append(name)
            continue
        got = sha256_of(path)
        if got != sha256:
            raise pins_file.SourcesError(
                f"{path} has the SHA-256 {got}, {where} pins {sha256} for {package}: it is not "
                "the pinned file, and nothing was taken")
        taken.append(name)
    os.makedirs(downloads, exist_ok=True)
    for name in taken:
        handle, part = tempfile.mkstemp(dir=downloads, prefix=name + ".", suffix=".part")
        try:
            with os.fdopen(handle, "wb") as target, open(os.path.join(folder, name), "rb") as file:
                for block in iter(lambda: file.read(1 << 20), b""):
                    target.write(block)
            os.chmod(part, 0o644)
            os.replace(part, os.path.join(downloads, name))
        finally:
            if os.path.exists(part):
                os.unlink(part)
    return taken, absent


def dsc_checksums(path):
    """file name -> SHA-256, as the .dsc at `path` lists them (none, for a file that is no .dsc)."""
    with open(path, encoding="utf-8", errors="replace") as file:
        text = file.read()
    block = re.search(r"^Checksums-Sha256:\n((?: .*\n)+)", text, re.M)
    lines = (block.group(1) if block else "").splitlines()
    return {fields[2]: fields[0] for fields in map(str.split, lines) if len(fields) == 3}


def check_dsc(path, pinned, exactly=False, where=pins_file.PINS):
    """Holds the .dsc at `path` to the pinned (file name, SHA-256) of its source package, itself
    left out: it must list each with the same SHA-256 and, `exactly`, nothing else."""
    dsc = os.path.basename(path)
    listed = dsc_checksums(path)
    others = [(name, sha256) for name, sha256 in pinned if name != dsc]
    for name, sha256 in others:
        if listed.get(name) != sha256:
            raise pins_file.SourcesError(
                f"{dsc} gives {name} the SHA-256 '{listed.get(name, '')}', {where} pins {sha256}")
    unpinned = sorted(set(listed) - {name for name, _ in others})
    if exactly and unpinned:
        raise pins_file.SourcesError(f"{dsc} lists {', '.join(unpinned)}, which {where} does "
                                     "not pin")


def fetch_source(source, downloads, mirrors=None, where=pins_file.PINS):
    """Every pinned file of a library fetched into `downloads`, its .dsc held to the others."""
    pins_file.check_library(source, where)
    for name, sha256 in source.files:
        fetch_pinned(source.package, source.version, name, sha256, downloads, mirrors, where)
    check_dsc(os.path.join(downloads, source.dsc_name()), source.files, where=where)


def upstream_version(version):
    """A Debian version without its epoch and its Debian revision."""
    version = version.split(":", 1)[-1]
    return version.rpartition("-")[0] if "-" in version else version


def version_newer(left, right):
    return subprocess.run(["dpkg", "--compare-versions", left, "gt", right]).returncode == 0


def sources_versions(index, packages):
    """package -> the versions that the Sources index text `index` gives it, for `packages`."""
    found = {}
    for stanza in re.split(r"\n\n+", index):
        name = re.search(r"^Package: *(\S+)", stanza, re.M)
        version = re.search(r"^Version: *(\S+)", stanza, re.M)
        if name and version and name.group(1) in packages:
            found.setdefault(name.group(1), []).append(version.group(1))
    return found


def suite_index(mirror, suite, folder):
    """The text of a mirror's Sources index of `suite`, or None when it does not serve one."""
    path = os.path.join(folder, f"{suite}-Sources.xz")
    url = f"{mirror.rstrip('/')}/dists/{suite}/main/source/Sources.xz"
    if subprocess.run(QUICK_CURL + ["-o", path, url], stdin=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode:
        return None
    try:
        with lzma.open(path, "rt", encoding="utf-8", errors="replace") as file:
            return file.read()
    except (lzma.LZMAError, EOFError, OSError):
        return None


def pool_serves(mirror, package, name):
    return any(subprocess.run(QUICK_CURL + ["-o", os.devnull, url], stdin=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0
               for url in pool_urls(mirror, package, name))


def newer_releases(sources, mirrors):
    """package -> the newest Debian version of a newer upstream release than its pin that a
    mirror's testing or unstable index names and its pool serves. An index may name a version
    whose files the pool no longer (or not yet) serves, so each is asked for its .dsc; a
    release candidate ("~") is no release."""
    pins = {source.package: source for source in sources}
    newest = {}
    with tempfile.TemporaryDirectory() as folder:
        for mirror in dict.fromkeys(mirror.rstrip("/") for mirror in mirrors):
            for suite in NEWER_SUITES:
                index = suite_index(mirror, suite, folder)
                if index is None:
                    continue
                for package, versions in sources_versions(index, pins).items():
                    pinned = upstream_version(pins[package].version)
                    for version in versions:
                        upstream = upstream_version(version)
                        if "~" in upstream or not version_newer(upstream, pinned):
                            continue
                        if package in newest and not version_newer(version, newest[package]):
                            continue
                        dsc = f"{package}_{version.split(':', 1)[-1]}.dsc"
                        if pool_serves(mirror, package, dsc):
                            newest[package] = version
    return newest


def main(arguments):
    try:
        if arguments == ["mirrors"]:
            print("".join(mirror + "\n" for mirror in apt_mirrors()), end="")
        elif len(arguments) >= 4 and arguments[0] == "fetch-source":
            where, package, downloads, mirrors = arguments[1], arguments[2], arguments[3], \
                arguments[4:]
            source = pins_file.pinned(pins_file.read_pins_file(where), package, "source", where)
            fetch_source(source, downloads, mirrors or None, where)
        elif len(arguments) == 4 and arguments[0] == "take-pinned":
            where, folder, downloads = arguments[1:]
            taken, absent = take_pinned(pins_file.read_pins_file(where), folder, downloads, where)
            print(f"Took {len(taken)} pinned files from {folder}, each checked against {where}"
                  + (f"; not there, so fetched from the mirrors if needed: {' '.join(absent)}"
                     if absent else ""))
        elif len(arguments) >= 2 and arguments[0] == "newer-releases":
            sources = [pin for pin in pins_file.read_pins_file(arguments[1]).values()
                       if getattr(pin, "kind", None) == "source"]
            for package, version in newer_releases(sources, arguments[2:] or apt_mirrors()).items():
                print(package, version)
        else:
            sys.stderr.write(__doc__.split("\n\n")[-1])
            return 2
    except pins_file.SourcesError as error:
        print(f"{sys.argv[0]}: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
