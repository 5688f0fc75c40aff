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
  debian_archive.py fetch-pinned PINS PACKAGE NAME DOWNLOADS [MIRROR...]
      the file NAME that PINS pins for PACKAGE (a library or a toolchain source) fetched into
      DOWNLOADS, unless it is there already
  debian_archive.py take-pinned PINS FOLDER DOWNLOADS
      every file that PINS pins (libraries and toolchain alike) and FOLDER holds, checked against
      its pin and copied into DOWNLOADS, where the build then takes it instead of fetching it:
      files kept from a build, or fetched from Debian's snapshot archive once the pool has
      dropped them; one off its pin stops it, naming it, before anything is copied
  debian_archive.py newer-revision PINS PACKAGE
      the version of the source package that built the library PACKAGE's pinned binary package,
      as apt's candidate has it, when it is newer than the pin; nothing otherwise, or when apt
      knows no such package
  debian_archive.py newer-releases PINS [MIRROR...]
      "PACKAGE VERSION" for each library whose newest upstream release in the mirrors' testing
      or unstable Sources index is newer than its pin and whose .dsc their pool serves; nothing
      for a mirror that does not answer
"""

import functools
import hashlib
import lzma
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

import apt_pkg
import debian.deb822
import debian.debian_support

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


def _curl_uri(uri):
    """A mirror's URI as the source lists write it, or None for a scheme that curl does not
    fetch: apt gives a local folder back as "file:/srv/m/", a list names it "file:///srv/m"."""
    scheme, _, rest = uri.partition(":")
    if scheme not in SCHEMES or not rest:
        return None
    if scheme == "file" and not rest.startswith("//"):
        rest = "//" + rest
    return f"{scheme}:{rest}".rstrip("/")


@functools.cache
def _apt():
    """apt's library, set up once with this machine's configuration, as apt itself starts."""
    apt_pkg.init_config()
    apt_pkg.init_system()
    return apt_pkg


def _listed_mirrors(sources_list=None, sources_parts=None):
    """The mirrors of the source lists that apt reads, or of the list and the folder of lists
    given instead, as apt reads them; the configuration is left as it was found."""
    apt = _apt()
    names = {"Dir::Etc::sourcelist": sources_list, "Dir::Etc::sourceparts": sources_parts}
    saved = {name: apt.config.find(name) for name in names}
    try:
        for name, value in names.items():
            if value is not None:
                apt.config.set(name, value)
        listed = apt.SourceList()
        try:
            listed.read_main_list()
        except (apt.Error, SystemError) as error:
            raise pins_file.SourcesError(f"apt cannot read its source lists: {error}") from None
        return [uri for uri in (_curl_uri(index.uri) for index in listed.list) if uri]
    finally:
        for name, value in saved.items():
            apt.config.set(name, value)


def _mirrors_of_text(text, file_name):
    with tempfile.TemporaryDirectory() as etc:
        parts = os.path.join(etc, "sources.list.d")
        os.mkdir(parts)
        with open(os.path.join(parts, file_name), "w", encoding="utf-8") as file:
            file.write(text)
        return _listed_mirrors(os.path.join(etc, "sources.list"), parts)


def one_line_mirrors(text):
    """The mirrors of a one-line source list (sources.list, *.list)."""
    return _mirrors_of_text(text, "mirrors.list")


def deb822_mirrors(text):
    """The mirrors of a deb822 source list (*.sources)."""
    return _mirrors_of_text(text, "mirrors.sources")


def apt_mirrors(etc=None):
    """The archive's mirrors as apt is set up to use them, in apt's order and each once; those
    of the sources.list and sources.list.d/ under `etc` instead, when it is given."""
    if etc is None:
        mirrors = _listed_mirrors()
    else:
        mirrors = _listed_mirrors(os.path.join(etc, "sources.list"),
                                  os.path.join(etc, "sources.list.d"))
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
        f"folder, and a build takes it in {downloads}; or move the pin (windows/README.md, "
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
        dsc = debian.deb822.Dsc(file)
    return {entry["name"]: entry["sha256"] for entry in dsc.get("Checksums-Sha256", [])}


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
    return debian.debian_support.Version(version).upstream_version


def version_newer(left, right):
    return _apt().version_compare(left, right) > 0


def offered_source_version(binary):
    """The version of the source package that built apt's candidate of the binary package
    `binary` (a rebuild, "+b1", names its source's version apart), or None when apt knows no such
    package."""
    import apt  # python3-apt's cache, which opens apt's lists as apt-cache does

    _apt()
    try:
        candidate = apt.Cache()[binary].candidate
    except KeyError:
        return None
    return candidate.source_version if candidate else None


def newer_revision(source, offered):
    """`offered` when it is a newer Debian version than the pin of `source`, else None."""
    return offered if offered and version_newer(offered, source.version) else None


def sources_versions(index, packages):
    """package -> the versions that the Sources index at `index` gives it, for `packages`."""
    found = {}
    with open(index, encoding="utf-8", errors="replace") as file:
        for stanza in debian.deb822.Sources.iter_paragraphs(file, fields=["Package", "Version"]):
            name, version = stanza.get("Package"), stanza.get("Version")
            if name in packages and version:
                found.setdefault(name, []).append(version)
    return found


def suite_index(mirror, suite, folder):
    """The path of a mirror's Sources index of `suite`, unpacked, or None when it does not serve
    one."""
    packed = os.path.join(folder, f"{suite}-Sources.xz")
    path = os.path.join(folder, f"{suite}-Sources")
    url = f"{mirror.rstrip('/')}/dists/{suite}/main/source/Sources.xz"
    if subprocess.run(QUICK_CURL + ["-o", packed, url], stdin=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode:
        return None
    try:
        with lzma.open(packed) as source, open(path, "wb") as target:
            shutil.copyfileobj(source, target)
    except (lzma.LZMAError, EOFError, OSError):
        return None
    return path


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
        elif len(arguments) >= 5 and arguments[0] == "fetch-pinned":
            where, package, name, downloads, mirrors = *arguments[1:5], arguments[5:]
            pin = pins_file.read_pins_file(where).get(package)
            sha256 = dict(getattr(pin, "files", ())).get(name)
            if sha256 is None:
                raise pins_file.SourcesError(f"{where} pins no {name} for {package}")
            fetch_pinned(pin.package, pin.version, name, sha256, downloads, mirrors or None, where)
        elif len(arguments) == 4 and arguments[0] == "take-pinned":
            where, folder, downloads = arguments[1:]
            taken, absent = take_pinned(pins_file.read_pins_file(where), folder, downloads, where)
            print(f"Took {len(taken)} pinned files from {folder}, each checked against {where}"
                  + (f"; not there, so fetched from the mirrors if needed: {' '.join(absent)}"
                     if absent else ""))
        elif len(arguments) == 3 and arguments[0] == "newer-revision":
            source = pins_file.pinned(pins_file.read_pins_file(arguments[1]), arguments[2],
                                      "source", arguments[1])
            offered = newer_revision(source, offered_source_version(source.binary))
            if offered:
                print(offered)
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
