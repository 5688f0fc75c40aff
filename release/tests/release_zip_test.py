#!/usr/bin/env python3
"""The release's zip (release/release_zip.py): what each entry carries, and the same bytes from
the same members whatever their files' own times, modes and folders."""

import os
import random
import sys
import tempfile
import unittest
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "release"))
import release_zip  # noqa: E402

# 2026-12-31 23:59:58 UTC: a zip keeps even seconds only.
EPOCH = 1798761598


def program_bytes():
    """Text that zlib deflates to other bytes at level 9 than at its default level."""
    rng = random.Random(7)
    words = [bytes(rng.choice(b"abcdefghij") for _ in range(rng.randint(2, 9)))
             for _ in range(300)]
    return b" ".join(rng.choice(words) for _ in range(20000))


def deflated_size(data, level):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -zlib.MAX_WBITS)
    return len(compressor.compress(data) + compressor.flush())


class ReleaseZipTest(unittest.TestCase):
    def setUp(self):
        scratch = tempfile.TemporaryDirectory()
        self.addCleanup(scratch.cleanup)
        self.scratch = scratch.name

    def members(self, folder, mode=0o644, mtime=0):
        os.makedirs(os.path.join(self.scratch, folder))
        paths = []
        for name, data in (("zab.exe", program_bytes()),
                           ("README.txt", b"Read me\r\n"), ("LICENSE.txt", b"")):
            path = os.path.join(self.scratch, folder, name)
            with open(path, "wb") as file:
                file.write(data)
            os.chmod(path, mode)
            os.utime(path, (mtime, mtime))
            paths.append(path)
        return paths

    def write(self, name, members, epoch=EPOCH):
        target = os.path.join(self.scratch, name)
        release_zip.write_zip(target, members, epoch)
        return target

    def test_entries(self):
        members = self.members("in")
        with zipfile.ZipFile(self.write("release.zip", members)) as archive:
            entries = archive.infolist()
            self.assertEqual([e.filename for e in entries],
                             ["zab.exe", "README.txt", "LICENSE.txt"])
            for entry, path in zip(entries, members):
                with self.subTest(entry=entry.filename):
                    self.assertEqual(entry.date_time, (2026, 12, 31, 23, 59, 58))
                    self.assertEqual(entry.create_system, 0)
                    self.assertEqual(entry.external_attr, 0o600 << 16)
                    self.assertEqual(entry.compress_type, zipfile.ZIP_DEFLATED)
                    with open(path, "rb") as file:
                        data = file.read()
                    self.assertEqual(archive.read(entry), data)
                    self.assertEqual(entry.compress_size, deflated_size(data, 9))

    def test_same_bytes(self):
        first = self.write("first.zip", self.members("one", 0o644, 1000000000))
        second = self.write("second.zip", self.members("two", 0o755, 1700000000))
        with open(first, "rb") as one, open(second, "rb") as two:
            self.assertEqual(one.read(), two.read())

    def test_entry_time(self):
        for epoch, expected in ((0, (1980, 1, 1, 0, 0, 0)),
                                (315532799, (1980, 1, 1, 0, 0, 0)),
                                (315532800, (1980, 1, 1, 0, 0, 0)),
                                ("1798761599", (2026, 12, 31, 23, 59, 59))):
            with self.subTest(epoch=epoch):
                self.assertEqual(release_zip.entry_time(epoch), expected)


if __name__ == "__main__":
    unittest.main()
