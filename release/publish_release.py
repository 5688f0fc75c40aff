"""Publishes a release made whole in a staging folder: RELEASE (a folder named for its version,
holding every file of the release) takes its place as DIST_DIR/<its name> by one rename, so that a
reader of DIST_DIR finds either no release of that version or a whole one, whatever fails and
whatever signal comes, SIGKILL included.

  publish_release.py [--replace] RELEASE DIST_DIR
  publish_release.py --steps                        the STEPS, in order, on one line

RELEASE must lie on DIST_DIR's file system (beside it, say): a rename cannot cross file systems,
and a copy would show a half-written release. A version already in DIST_DIR is refused (exit 3)
unless --replace is given: then the two folders are swapped in one step (renameat2's
RENAME_EXCHANGE), and the old release, now at RELEASE's place, is removed. Exits 0 when the release
is published, 1 when it is not (DIST_DIR as it was), 3 when refused; each time saying which.
SIGTERM and SIGINT end it with a message that tells what DIST_DIR holds, status 143 or 130.

ZAB_PUBLISH_PAUSE=STEP, for the tests that kill it from outside: stops before STEP (one of
STEPS), saying so on standard error, until a signal ends it.
"""

import ctypes
import errno
import os
import signal
import sys

STEPS = ("check", "flush", "rename", "remove-old", "flush-dist", "done")
AT_FDCWD = -100
RENAME_NOREPLACE = 1
RENAME_EXCHANGE = 2


class Refused(Exception):
    pass


class NotPublished(Exception):
    pass


def renameat2(source, target, flags):
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.renameat2(AT_FDCWD, os.fsencode(source), AT_FDCWD, os.fsencode(target), flags) != 0:
        code = ctypes.get_errno()
        raise OSError(code, os.strerror(code), target)


def flush(path):
    """The file or folder at `path` on disk, so that a crash after the rename cannot leave a
    published folder whose files are empty."""
    descriptor = os.open(path, os.O_RDONLY)
    try:
        os.fsync(descriptor)
    finally:
        os.close(descriptor)


def flush_tree(top):
    for folder, _, names in os.walk(top):
        for name in names:
            flush(os.path.join(folder, name))
        flush(folder)


def identity(path):
    try:
        status = os.lstat(path)
    except OSError:
        return None
    return status.st_dev, status.st_ino


def remove_tree(top):
    for folder, folders, names in os.walk(top, topdown=False):
        for name in names:
            os.unlink(os.path.join(folder, name))
        for name in folders:
            os.rmdir(os.path.join(folder, name))
    os.rmdir(top)


class Publisher:
    def __init__(self, release, dist_dir, replace):
        self.release = os.path.abspath(release)
        self.dist_dir = os.path.abspath(dist_dir)
        self.target = os.path.join(self.dist_dir, os.path.basename(self.release))
        self.replace = replace
        self.staged = identity(self.release)

    def renamed(self):
        """Whether the staged folder is the published one: looked at, not remembered, so that a
        signal that comes right after the rename is told the truth."""
        return self.staged is not None and identity(self.target) == self.staged

    def state(self):
        """What DIST_DIR holds of this version now, in words that are true at every step."""
        if self.renamed():
            return f"{self.target} is the new release, whole"
        if self.replace and os.path.isdir(self.target):
            return f"no release published; {self.target} is the old release, whole, as it was"
        return f"no release published; {self.dist_dir} is as it was"

    def step(self, name):
        if os.environ.get("ZAB_PUBLISH_PAUSE") == name:
            print(f"paused before {name}", file=sys.stderr, flush=True)
            while True:
                signal.pause()

    def publish(self):
        self.step("check")
        if not os.path.isdir(self.release):
            raise NotPublished(f"{self.release} is no folder")
        exists = os.path.lexists(self.target)
        if exists and not self.replace:
            raise Refused(f"{self.target} is published already; ZAB_RELEASE_REPLACE=1 replaces "
                          "it")
        if self.replace and exists and not os.path.isdir(self.target):
            raise NotPublished(f"{self.target} is no folder, so no release to replace")
        os.makedirs(self.dist_dir, exist_ok=True)
        self.step("flush")
        flush_tree(self.release)
        self.step("rename")
        try:
            if exists:
                renameat2(self.release, self.target, RENAME_EXCHANGE)
            else:
                renameat2(self.release, self.target, RENAME_NOREPLACE)
        except OSError as error:
            if error.errno == errno.EEXIST:
                raise Refused(f"{self.target} was published meanwhile") from error
            raise NotPublished(f"cannot rename {self.release} to {self.target}: "
                               f"{error.strerror}") from error
        self.step("remove-old")
        if exists:
            # The old release now lies where the staged one was, outside DIST_DIR.
            remove_tree(self.release)
        self.step("flush-dist")
        flush(self.dist_dir)
        self.step("done")


def main(arguments):
    if arguments == ["--steps"]:
        print(" ".join(STEPS))
        return 0
    replace = arguments[:1] == ["--replace"]
    arguments = arguments[1:] if replace else arguments
    if len(arguments) != 2:
        sys.stderr.write(__doc__.split("\n\n")[1] + "\n")
        return 2
    publisher = Publisher(arguments[0], arguments[1], replace)

    def stopped(number, _frame):
        print(f"{sys.argv[0]}: stopped by signal {number}: {publisher.state()}", file=sys.stderr,
              flush=True)
        os._exit(128 + number)

    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, stopped)
    try:
        publisher.publish()
    except Refused as error:
        print(f"{sys.argv[0]}: refused: {error}; {publisher.state()}", file=sys.stderr)
        return 3
    except (NotPublished, OSError) as error:
        if publisher.renamed():
            # Only the clean-up after the rename failed: the release is out, whole.
            print(f"{sys.argv[0]}: {error}; {publisher.state()}", file=sys.stderr)
            return 0
        print(f"{sys.argv[0]}: {error}; {publisher.state()}", file=sys.stderr)
        return 1
    print(f"Published {publisher.target}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
