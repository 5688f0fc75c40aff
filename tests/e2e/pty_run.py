#!/usr/bin/python3
"""Runs the program on a pseudo-terminal and renders what it writes with a terminal emulator
(pyte), to check what a user sees: while the demo's slow page is held, a status line whose seconds
grow; when the run has ended, exactly the screen that the run's redirected output gives.

    pty_run.py REDIRECTED_OUTPUT -- COMMAND...

REDIRECTED_OUTPUT holds the standard output of the same run with output redirected. A key is
sent when the closing pause asks for one. Exit status 0 when all is as expected, 1 otherwise.
"""

import fcntl
import os
import re
import select
import struct
import subprocess
import sys
import termios
import time

import pyte

COLUMNS, ROWS = 120, 60
DEADLINE_SECONDS = 120
STATUS = re.compile(r"^\[\+\] Reading the (offer|card) site: .* \((\d+\.\d) s on this page\)$")
PAUSE = "Press any key to continue . . . "


def render(data):
    screen = pyte.Screen(COLUMNS, ROWS)
    pyte.ByteStream(screen).feed(data)
    return screen


def lines_of(screen):
    return [line.rstrip() for line in screen.display]


def run_on_terminal(command):
    """Runs `command` on a new pseudo-terminal; returns its exit status, the screen at its end,
    and the seconds the status line showed, in the order they were drawn."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave,
                               start_new_session=True)
    os.close(slave)
    screen = pyte.Screen(COLUMNS, ROWS)
    stream = pyte.ByteStream(screen)
    shown_seconds = []
    key_sent = False
    deadline = time.monotonic() + DEADLINE_SECONDS
    try:
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.05)
            if ready:
                try:
                    data = os.read(master, 65536)
                except OSError:  # the terminal's other end is closed: the program has ended
                    break
                if not data:
                    break
                stream.feed(data)
                for line in lines_of(screen):
                    match = STATUS.match(line)
                    if match:
                        shown_seconds.append(float(match.group(2)))
                if not key_sent and any(line.startswith(PAUSE.rstrip()) for line in lines_of(screen)):
                    os.write(master, b"x")
                    key_sent = True
            elif process.poll() is not None:
                break
        else:
            process.kill()
            raise SystemExit("FAIL: the program did not end in time")
        return process.wait(timeout=10), screen, shown_seconds
    finally:
        os.close(master)
        if process.poll() is None:
            process.kill()


def main(argv):
    if len(argv) < 4 or argv[2] != "--":
        raise SystemExit(__doc__)
    with open(argv[1], "rb") as redirected:
        # The terminal turns every line feed into CR LF; a redirected run's bytes lack the CR.
        expected = lines_of(render(redirected.read().replace(b"\n", b"\r\n")))
    status, screen, shown_seconds = run_on_terminal(argv[3:])
    failures = []
    if status != 0:
        failures.append("exit status %d, expected 0" % status)
    if lines_of(screen) != expected:
        failures.append("the final screen differs from the redirected run's:\n" + "\n".join(
            "%s %r" % ("  " if a == b else "! ", b) for a, b in zip(expected, lines_of(screen))))
    # The slow page is held for 4 seconds: the count must rise by at least 2 of them while it is.
    rising = [b - a for a, b in zip(shown_seconds, shown_seconds[1:]) if b > a]
    if not shown_seconds or max(shown_seconds) < 2.0 or len(rising) < 5:
        failures.append("no status line with growing seconds was shown: %r" % shown_seconds[-40:])
    if failures:
        print("FAIL: " + "\nFAIL: ".join(failures))
        return 1
    print("on a terminal: a status line up to %.1f s on the slow page; the final screen as "
          "redirected" % max(shown_seconds))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
