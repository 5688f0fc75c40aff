#!/usr/bin/env python3
"""The archive client of the Windows build and its release (windows/debian_archive.py): apt's
source lists read into mirrors as apt reads them, a package's folders in the main and the security
pool, a .dsc held to its pins, a Sources index's versions and their order, a download off its pin
deleted, and a mirror that does not serve given up for the next; against mirrors of its own, in
folders and on loopback.
  python3 windows/tests/debian_archive_test.py
"""

import functools
import hashlib
import http.server
import os
import shutil
import socket
import sys
import tempfile
import threading
import unittest
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import debian_archive  # noqa: E402
import pins_file  # noqa: E402


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as file:
        file.write(data)


class SourcesTest(unittest.TestCase):
    def test_one_line_lists(self):
        cases = [
            ("a deb line", "deb http://deb.debian.org/debian bookworm main",
             ["http://deb.debian.org/debian"]),
            ("a deb-src line, its slash dropped", "deb-src https://mirror.example/debian/ sid main",
             ["https://mirror.example/debian"]),
            ("options", "deb [arch=amd64 signed-by=/k.gpg] http://a.example/d bookworm main",
             ["http://a.example/d"]),
            ("options with spaces", "deb [ arch=amd64 ] file:///srv/mirror bookworm main",
             ["file:///srv/mirror"]),
            ("comments", "# deb http://old.example/d bookworm main\n"
             "deb http://b.example/d bookworm main # the mirror", ["http://b.example/d"]),
            ("schemes that curl does not fetch", "deb cdrom:[Debian 12]/ bookworm main\n"
             "deb tor+http://onion.example/d bookworm main", []),
            ("two lines in order", "deb http://b.example/d x main\ndeb http://a.example/d x main",
             ["http://b.example/d", "http://a.example/d"]),
        ]
        for what, text, mirrors in cases:
            with self.subTest(what):
                self.assertEqual(debian_archive.one_line_mirrors(text), mirrors)

    def test_deb822_lists(self):
        # apt takes a stanza only with its suites and, for a suite that is no folder, components.
        where = "Suites: x\nComponents: main\n"
        cases = [
            ("two stanzas", f"Types: deb\nURIs: http://deb.debian.org/debian\n{where}\n"
             f"Types: deb\nURIs: http://deb.debian.org/debian-security\n{where}",
             ["http://deb.debian.org/debian", "http://deb.debian.org/debian-security"]),
            ("several URIs, folded, names in any case",
             "types: deb deb-src\nuris: http://a.example/d\n https://b.example/d/\nsuites: x\n"
             "components: main\n", ["http://a.example/d", "https://b.example/d"]),
            ("disabled", f"Types: deb\nURIs: http://a.example/d\n{where}Enabled: no\n", []),
            ("comments, and a suite that is a folder",
             "# Types: deb\n# URIs: http://old.example/d\nTypes: deb-src\n"
             f"URIs: file:///srv/m\nSuites: ./\n\nTypes: deb\nURIs: cdrom:/x http://c.example/d\n"
             f"{where}", ["file:///srv/m", "http://c.example/d"]),
            # apt reads a line of blanks as no stanza's end: what follows is the disabled stanza's.
            ("a line of blanks",
             f"Types: deb\nURIs: http://a.example/d\n{where}\nTypes: deb\n"
             f"URIs: http://off.example/d\n{where}Enabled: no\n  \t\n"
             f"Types: deb\nURIs: http://b.example/d\n{where}", ["http://a.example/d"]),
        ]
        for what, text, mirrors in cases:
            with self.subTest(what):
                self.assertEqual(debian_archive.deb822_mirrors(text), mirrors)

    def test_a_list_apt_refuses_stops_the_reading(self):
        cases = [
            ("another kind of line", debian_archive.one_line_mirrors,
             "deb http://a.example/d x main\nrpm http://c.example/r x y\n",
             "Type 'rpm' is not known on line 2"),
            ("a stanza without suites", debian_archive.deb822_mirrors,
             "Types: deb\nURIs: http://a.example/d\n", "Malformed entry 1"),
            ("a stanza of another type", debian_archive.deb822_mirrors,
             "Types: rpm\nURIs: http://a.example/d\nSuites: x\nComponents: main\n",
             "Type 'rpm' is not known on stanza 1"),
        ]
        for what, read, text, message in cases:
            with self.subTest(what):
                with self.assertRaises(pins_file.SourcesError) as raised:
                    read(text)
                self.assertIn("apt cannot read its source lists", str(raised.exception))
                self.assertIn(message, str(raised.exception))

    def test_a_folder_read_leaves_apts_own_lists_in_place(self):
        names = ("Dir::Etc::sourcelist", "Dir::Etc::sourceparts")
        before = [debian_archive.apt_pkg.config.find(name) for name in names]
        debian_archive.one_line_mirrors("deb http://a.example/d x main\n")
        with self.assertRaises(pins_file.SourcesError):
            debian_archive.one_line_mirrors("rpm http://a.example/d x main\n")
        self.assertEqual([debian_archive.apt_pkg.config.find(name) for name in names], before)

    def test_the_files_apt_reads_in_its_order_each_mirror_once(self):
        etc = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, etc)
        write(f"{etc}/sources.list", "deb http://main.example/d bookworm main\n")
        write(f"{etc}/sources.list.d/b.sources",
              "Types: deb\nURIs: http://b.example/d\nSuites: x\nComponents: main\n")
        write(f"{etc}/sources.list.d/a.list",
              "deb http://a.example/d x main\ndeb http://main.example/d/ x-updates main\n")
        # Files apt leaves alone: another extension, a backup, a disabled list.
        write(f"{etc}/sources.list.d/c.list.save", "deb http://save.example/d x main\n")
        write(f"{etc}/sources.list.d/d.sources.disabled",
              "Types: deb\nURIs: http://off.example/d\nSuites: x\nComponents: main\n")
        write(f"{etc}/sources.list.d/e.list.disabled-by-farm", "deb http://farm.example/d x m\n")
        self.assertEqual(debian_archive.apt_mirrors(etc), [
            "http://main.example/d", "http://a.example/d", "http://b.example/d"])
        os.unlink(f"{etc}/sources.list")
        self.assertEqual(debian_archive.apt_mirrors(etc),
                         ["http://a.example/d", "http://main.example/d", "http://b.example/d"])


class PoolTest(unittest.TestCase):
    def test_a_packages_folder_in_both_pools(self):
        cases = [
            ("curl", "main/c/curl"),
            ("gcc-12", "main/g/gcc-12"),
            ("libz-mingw-w64", "main/libz/libz-mingw-w64"),
            ("libcurl", "main/libc/libcurl"),
            ("lib2geom", "main/lib2/lib2geom"),
            ("li", "main/l/li"),
            ("0ad", "main/0/0ad"),
        ]
        for package, folder in cases:
            with self.subTest(package):
                self.assertEqual(debian_archive.pool_folder(package), folder)
                tail = folder.split("/", 1)[1]
                self.assertEqual(debian_archive.pool_urls("http://m.example/d/", package, "f.dsc"),
                                 [f"http://m.example/d/pool/main/{tail}/f.dsc",
                                  f"http://m.example/d/pool/updates/main/{tail}/f.dsc"])

    def test_the_snapshot_archives_address(self):
        cases = [("curl", "7.88.1-10+deb12u15", "curl/7.88.1-10%2Bdeb12u15/"),
                 ("gcc-12", "1:12.2.0~rc1-1", "gcc-12/1%3A12.2.0~rc1-1/")]
        for package, version, tail in cases:
            with self.subTest(version):
                self.assertEqual(debian_archive.snapshot_url(package, version),
                                 "https://snapshot.debian.org/package/" + tail)


SHA_A, SHA_B, SHA_C = "a" * 64, "b" * 64, "c" * 64


class DscTest(unittest.TestCase):
    DSC = ("Format: 3.0 (quilt)\nSource: pkg\nChecksums-Sha1:\n 0000 12 pkg_1.0.orig.tar.xz\n"
           f"Checksums-Sha256:\n {SHA_A} 12 pkg_1.0.orig.tar.xz\n"
           f" {SHA_C} 7 pkg_1.0.orig.tar.xz.asc\n"
           f" {SHA_B} 9 pkg_1.0-1.debian.tar.xz\nFiles:\n 0 12 pkg_1.0.orig.tar.xz\n")

    def setUp(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        self.path = os.path.join(folder, "pkg_1.0-1.dsc")

    def check(self, text, pinned, exactly):
        write(self.path, text)
        debian_archive.check_dsc(self.path, pinned + [("pkg_1.0-1.dsc", "d" * 64)], exactly)

    def test_the_dsc_lists_the_pinned_files_with_their_checksums(self):
        orig, debian, asc = ("pkg_1.0.orig.tar.xz", SHA_A), ("pkg_1.0-1.debian.tar.xz", SHA_B), \
            ("pkg_1.0.orig.tar.xz.asc", SHA_C)
        cases = [
            ("all pinned, exactly", self.DSC, [orig, asc, debian], True, None),
            ("a file left unpinned", self.DSC, [orig, debian], False, None),
            ("a file left unpinned, exactly", self.DSC, [orig, debian], True,
             "lists pkg_1.0.orig.tar.xz.asc, which windows/pins.txt does not pin"),
            ("another checksum", self.DSC, [orig, ("pkg_1.0-1.debian.tar.xz", SHA_A)], False,
             f"gives pkg_1.0-1.debian.tar.xz the SHA-256 '{SHA_B}', windows/pins.txt pins "
             f"{SHA_A}"),
            ("a pinned file it lacks", self.DSC, [orig, ("pkg_1.0-2.debian.tar.xz", SHA_B)],
             False, "gives pkg_1.0-2.debian.tar.xz the SHA-256 ''"),
            ("no .dsc at all", "<html>Not Found</html>\n", [orig], False,
             "gives pkg_1.0.orig.tar.xz the SHA-256 ''"),
            ("only the SHA-1 list", self.DSC.replace("Checksums-Sha256", "Checksums-Sha512"),
             [orig], False, "gives pkg_1.0.orig.tar.xz the SHA-256 ''"),
            ("signed, as the archive serves it",
             f"-----BEGIN PGP SIGNED MESSAGE-----\nHash: SHA256\n\n{self.DSC}\n"
             "-----BEGIN PGP SIGNATURE-----\n\niQIzBAEBCgAd\n-----END PGP SIGNATURE-----\n",
             [orig, asc, debian], True, None),
        ]
        for what, text, pinned, exactly, message in cases:
            with self.subTest(what):
                if message is None:
                    self.check(text, pinned, exactly)
                    continue
                with self.assertRaises(pins_file.SourcesError) as raised:
                    self.check(text, pinned, exactly)
                self.assertIn(message, str(raised.exception))


class SourcesIndexTest(unittest.TestCase):
    def test_the_versions_an_index_gives_the_pinned_packages(self):
        index = ("Package: curl\nBinary: curl, libcurl4\nVersion: 8.21.0-2\n"
                 "Package-List:\n curl deb web optional arch=any\n\n"
                 "Package: icu\nVersion: 76.1-4\n\n"
                 "Package: curl\nVersion: 1:8.23.0-1\nChecksums-Sha256:\n"
                 f" {SHA_A} 12 curl_8.23.0.orig.tar.xz\n\n"
                 "Package: zlib\n\nPackage: re2\nVersion: 20251105-1\n")
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        path = os.path.join(folder, "Sources")
        write(path, index)
        self.assertEqual(debian_archive.sources_versions(path, {"curl", "zlib", "re2"}),
                         {"curl": ["8.21.0-2", "1:8.23.0-1"], "re2": ["20251105-1"]})

    def test_versions_compared_by_debians_rule(self):
        cases = [("1.0-10", "1.0-9", True), ("1:0.9-1", "2.0-1", True),
                 ("8.23.0~rc3-1", "8.23.0-1", False), ("8.23.0-1", "8.23.0-1", False),
                 ("1.0+dfsg-1", "1.0-1", True), ("20251105", "20220601+dfsg", True)]
        for left, right, newer in cases:
            with self.subTest(f"{left} {right}"):
                self.assertEqual(debian_archive.version_newer(left, right), newer)

    def test_a_newer_revision_that_apt_offers(self):
        source = pins_file.PinnedSource("demo-lib", "1:1.0+dfsg-2", "libdemo-dev", (), ())
        for offered, newer in (("1:1.0+dfsg-3", "1:1.0+dfsg-3"), ("1:1.0+dfsg-2", None),
                               ("1:1.0+dfsg-1", None), ("1.0+dfsg-9", None),
                               ("", None), (None, None)):
            with self.subTest(offered=offered):
                self.assertEqual(debian_archive.newer_revision(source, offered), newer)

    def test_apts_candidate_of_a_package_it_does_not_know(self):
        self.assertIsNone(debian_archive.offered_source_version("zab-no-such-package"))

    def test_the_upstream_part_of_a_version(self):
        cases = [("1:8.23.0-1", "8.23.0"), ("20220601+dfsg", "20220601+dfsg"),
                 ("1.3.dfsg+really1.3.1-1+b1", "1.3.dfsg+really1.3.1"), ("2:1.0-rc1-3", "1.0-rc1")]
        for version, upstream in cases:
            with self.subTest(version):
                self.assertEqual(debian_archive.upstream_version(version), upstream)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *arguments):
        pass


class DownloadTest(unittest.TestCase):
    """A mirror whose port takes no connection, one that serves nothing (404), and one that holds
    the file in its security pool only: the download goes on to the last."""

    GOOD = b"the pinned bytes\n"
    SHA = hashlib.sha256(GOOD).hexdigest()
    NAME = "libpkg_1.0-1.debian.tar.xz"

    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        self.downloads = os.path.join(self.root, "downloads")
        os.makedirs(self.downloads)
        patcher = mock.patch.dict(os.environ, {"no_proxy": "*", "NO_PROXY": "*"})
        patcher.start()
        self.addCleanup(patcher.stop)
        # Bound but not listening: a connection to it is refused, and no one else takes the port.
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        self.addCleanup(closed.close)
        self.refused = f"http://127.0.0.1:{closed.getsockname()[1]}/debian"
        self.empty = self.serve(os.path.join(self.root, "empty"))
        self.security = self.serve(os.path.join(self.root, "security"))

    def serve(self, folder):
        os.makedirs(folder, exist_ok=True)
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(QuietHandler, directory=folder))
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        self.addCleanup(thread.join, 10)
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return f"http://127.0.0.1:{server.server_address[1]}/debian"

    def put(self, mirror_folder, pool, data):
        write(os.path.join(self.root, mirror_folder, "debian", pool, "main/libp/libpkg",
                           self.NAME), data)

    def fetch(self, mirrors, sha256=SHA):
        return debian_archive.fetch_pinned("libpkg", "1.0-1", self.NAME, sha256, self.downloads,
                                           mirrors)

    def test_a_mirror_that_does_not_serve_is_given_up_for_the_next(self):
        self.put("security", "pool/updates", self.GOOD)
        cases = [
            ("refused, then served", [self.refused, self.security]),
            ("not found, then served", [self.empty, self.security]),
            ("both, then served", [self.refused, self.empty, self.security]),
        ]
        for what, mirrors in cases:
            with self.subTest(what):
                for name in os.listdir(self.downloads):
                    os.unlink(os.path.join(self.downloads, name))
                path = self.fetch(mirrors)
                self.assertEqual(path, os.path.join(self.downloads, self.NAME))
                with open(path, "rb") as file:
                    self.assertEqual(file.read(), self.GOOD)
                self.assertEqual(os.stat(path).st_mode & 0o777, 0o644)
                self.assertEqual(os.listdir(self.downloads), [self.NAME])

    def test_a_file_in_place_is_not_fetched_again_and_one_off_its_pin_is(self):
        self.put("security", "pool/updates", self.GOOD)
        write(os.path.join(self.downloads, self.NAME), self.GOOD)
        self.fetch([self.refused])
        write(os.path.join(self.downloads, self.NAME), b"an older download\n")
        self.fetch([self.security])
        with open(os.path.join(self.downloads, self.NAME), "rb") as file:
            self.assertEqual(file.read(), self.GOOD)

    def test_a_download_off_its_pin_is_deleted_and_stops(self):
        self.put("empty", "pool", b"not the pinned bytes\n")
        self.put("security", "pool/updates", self.GOOD)
        with self.assertRaises(pins_file.SourcesError) as raised:
            self.fetch([self.empty, self.security])
        self.assertIn(f"{self.empty}/pool/main/libp/libpkg/{self.NAME} has the SHA-256 "
                      f"{hashlib.sha256(b'not the pinned bytes' + bytes([10])).hexdigest()}, "
                      f"windows/pins.txt pins {self.SHA}: nothing was kept",
                      str(raised.exception))
        self.assertEqual(os.listdir(self.downloads), [])

    def test_a_file_no_mirror_serves_names_the_snapshot_archive(self):
        with self.assertRaises(pins_file.SourcesError) as raised:
            self.fetch([self.refused, self.empty])
        message = str(raised.exception)
        self.assertIn(f"{self.NAME}, pinned in windows/pins.txt, is in neither pool/main nor "
                      f"pool/updates/main of any mirror ({self.refused} {self.empty})", message)
        self.assertIn("https://snapshot.debian.org/package/libpkg/1.0-1/", message)
        self.assertEqual(os.listdir(self.downloads), [])
        with self.assertRaises(pins_file.SourcesError) as raised:
            self.fetch([])
        self.assertIn("(apt has none set up)", str(raised.exception))


if __name__ == "__main__":
    unittest.main()
