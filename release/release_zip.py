"""The Windows release's zip, written so that the same members and the same SOURCE_DATE_EPOCH give
the same bytes: entries in the order given, each stamped with that time, as from MS-DOS with one
mode, deflated at level 9 by Python's zlib; and unpacked again, as a user's unzip would.

  release_zip.py write ZIP MEMBER...           (SOURCE_DATE_EPOCH from the environment)
  release_zip.py extract ZIP FOLDER [ENTRY...]  every entry, or those named, into FOLDER
"""

import os
import sys
import time
import zipfile

# A zip's MS-DOS time cannot go before 1980-01-01.
EARLIEST = 315532800


def entry_time(epoch):
    """The (year, month, day, hour, minute, second) that every entry carries, in UTC."""
    return time.gmtime(max(int(epoch), EARLIEST))[:6]


def write_zip(target, members, epoch):
    stamp = entry_time(epoch)
    with zipfile.ZipFile(target, "w") as archive:
        for path in members:
            entry = zipfile.ZipInfo(os.path.basename(path), date_time=stamp)
            entry.create_system = 0
            # What zipfile gives an entry of no mode (rw-------), stated so that the bytes do not
            # hang on zipfile's default.
            entry.external_attr = 0o600 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as member:
                archive.writestr(entry, member.read(), compresslevel=9)


def extract(source, folder, entries=None):
    with zipfile.ZipFile(source) as archive:
        archive.extractall(folder, entries)


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "extract":
        extract(arguments[1], arguments[2], arguments[3:] or None)
        return 0
    if len(arguments) < 3 or arguments[0] != "write":
        sys.stderr.write(__doc__.split("\n\n")[-1])
        return 2
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch.isdigit():
        print(f"{sys.argv[0]}: SOURCE_DATE_EPOCH is '{epoch}', not a number of seconds",
              file=sys.stderr)
        return 2
    write_zip(arguments[1], arguments[2:], epoch)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
