#!/usr/bin/python3
"""Runs the program on a pseudo-terminal and renders what it writes with a terminal emulator
(pyte), to check what a user sees: when the run has ended, exactly the expected screen; with
--held-page, while a demo page is held, a status line whose seconds grow. It serves the POSIX
program on a terminal and zab.exe under Wine, where a pseudo-terminal gives it a real console
(Wine's console host drives the terminal).

    pty_run.py EXPECTED [--held-page] -- COMMAND...

EXPECTED holds, in UTF-8, the text the screen must show at the end, as the program's redirected
output gives it: the banner, every message and the pause's prompt, its last line. A key (Enter)
is sent once that prompt shows. Exit status 0 when all is as expected, 1 otherwise.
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


def lines_of(screen):
    return [line.rstrip() for line in screen.display]


def render(text):
    screen = pyte.Screen(COLUMNS, ROWS)
    # A terminal (and a console) turns every line feed into CR LF; redirected text lacks the CR.
    pyte.ByteStream(screen).feed(text.replace(b"\n", b"\r\n"))
    return screen


def run_on_terminal(command, prompt):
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
                if not key_sent and any(line == prompt for line in lines_of(screen)):
                    # Enter: a console may echo a key that comes before the interpreter reads
                    # it, and Enter's echo leaves every line as it was.
                    os.write(master, b"\r")
                    key_sent = True
            elif process.poll() is not None:
                break
        else:
            process.kill()
            raise SystemExit("FAIL: the program did not end in time")
        return process.wait(timeout=30), screen, shown_seconds
    finally:
        os.close(master)
        if process.poll() is None:
            process.kill()


def main(argv):
    held_page = argv[2:3] == ["--held-page"]
    rest = argv[3:] if held_page else argv[2:]
    if len(argv) < 2 or len(rest) < 2 or rest[0] != "--":
        raise SystemExit(__doc__)
    with open(argv[1], "rb") as text:
        expected = lines_of(render(text.read()))
    prompt = [line for line in expected if line][-1]
    status, screen, shown_seconds = run_on_terminal(rest[1:], prompt)
    failures = []
    if status != 0:
        failures.append("exit status %d, expected 0" % status)
    if lines_of(screen) != expected:
        failures.append("the final screen differs from the expected one:\n" + "\n".join(
            "%s %r" % ("  " if a == b else "! ", b) for a, b in zip(expected, lines_of(screen))))
    # The page is held for 4 seconds: the count must rise by at least 2 of them while it is.
    rising = [b - a for a, b in zip(shown_seconds, shown_seconds[1:]) if b > a]
    if held_page and (not shown_seconds or max(shown_seconds) < 2.0 or len(rising) < 5):
        failures.append("no status line with growing seconds was shown: %r" % shown_seconds[-40:])
    if failures:
        print("FAIL: " + "\nFAIL: ".join(failures))
        return 1
    held = " a status line up to %.1f s on the held page;" % max(shown_seconds) if held_page else ""
    print("on a terminal:%s the final screen as expected" % held)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
