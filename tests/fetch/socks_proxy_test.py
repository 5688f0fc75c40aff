"""The real client through a SOCKS5 proxy that resolves host names for it (socks5h://, named by
all_proxy in the client's environment, which libcurl reads), served on loopback by this script,
which answers the client's greeting only after a pause, as a proxy across a slow network does. A
SOCKS5 request carries a host name of at most 255 bytes: such a name goes to the proxy, and a
longer one is refused with libcurl's own message before the proxy is sent anything, never sent
with its length cut to a byte nor resolved on this machine instead. The client offers the proxy
no authentication method but "none" (its link holds no user and password), GSS-API least of all.

Usage: socks_proxy_test.py PROBE_COMMAND...
PROBE_COMMAND is a plain_fetch_probe with whatever runs it (windows/wine_run.sh for the Windows
build)."""

import os
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import proxy_variables  # noqa: E402

TOO_LONG = "SOCKS5: the destination hostname is too long to be resolved remotely by the proxy."
BODY = b"through the proxy"
# What keeps the client's first read of the greeting's answer empty, so that it comes back for
# the answer later.
GREETING_PAUSE = 0.5
# Every read and the whole run are bounded, so that a client that misbehaves fails the test
# instead of hanging it.
SOCKET_TIMEOUT = 20
PROBE_TIMEOUT = 120


def host_name(length):
    """A host name under .localhost of `length` bytes, its labels within DNS's 63."""
    suffix = ".localhost"
    labels = []
    remaining = length - len(suffix)
    while remaining > 0:
        label = min(remaining, 63)
        if remaining - label == 1:  # a dot without a label after it
            label -= 2
        labels.append("h" * label)
        remaining -= label + 1
    name = ".".join(labels) + suffix
    assert len(name) == length, (len(name), length)
    return name


def read_exactly(connection, count, received):
    """`count` bytes from `connection`, each also added to `received`."""
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise EOFError(f"the connection ended after {len(data)} of {count} bytes")
        received += chunk
        data += chunk
    return data


def serve(listener, seen):
    """Acts as the proxy and as the site behind it for one connection; records in `seen` what
    the client sent, every byte of it in seen["received"]."""
    received = seen["received"]
    try:
        connection, _ = listener.accept()
    except OSError as error:
        seen["error"] = f"no connection: {error}"
        return
    with connection:
        connection.settimeout(SOCKET_TIMEOUT)
        try:
            version, methods = read_exactly(connection, 2, received)
            seen["methods"] = list(read_exactly(connection, methods, received))
            seen["greeting"] = version
            time.sleep(GREETING_PAUSE)
            connection.sendall(b"\x05\x00")  # no authentication
            head = read_exactly(connection, 4, received)
            if head[3] == 3:
                length = read_exactly(connection, 1, received)
                name = read_exactly(connection, length[0], received)
                seen["host"] = name.decode("ascii", errors="replace")
            else:
                seen["host"] = f"address type {head[3]}"
            read_exactly(connection, 2, received)  # the port
            connection.sendall(b"\x05\x00\x00\x01" + socket.inet_aton("127.0.0.1") +
                               struct.pack(">H", 80))
            http = b""
            while b"\r\n\r\n" not in http:
                chunk = connection.recv(65536)
                if not chunk:
                    return
                received += chunk
                http += chunk
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\n"
                               b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(BODY) +
                               BODY)
        except (EOFError, OSError) as error:
            seen["ended"] = str(error)


def fetch_through_proxy(probe, link):
    """The probe's one line for `link`, fetched through a proxy of this script, and what the
    proxy saw."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(PROBE_TIMEOUT)
    seen = {"received": bytearray()}
    server = threading.Thread(target=serve, args=(listener, seen), daemon=True)
    server.start()
    environment = proxy_variables.without_proxy(os.environ)
    environment["all_proxy"] = f"socks5h://127.0.0.1:{listener.getsockname()[1]}"
    try:
        result = subprocess.run(probe + [link], capture_output=True, text=True,
                                env=environment, timeout=PROBE_TIMEOUT, stdin=subprocess.DEVNULL)
    finally:
        # Wakes an accept() that no connection reached.
        listener.close()
    server.join(SOCKET_TIMEOUT)
    return result.stdout.strip(), seen


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    probe = argv[1:]
    cases = [
        # (what, host name length, the probe's line, whether anything reaches the proxy)
        ("255 bytes, the most a request carries, go to the proxy", 255,
         f"body {len(BODY)} {BODY.decode()}", True),
        ("256 bytes are refused before the proxy is sent anything", 256,
         f"failure connection {TOO_LONG}", False),
        ("so is one longer than libcurl's 16 KiB buffer", 17000,
         f"failure connection {TOO_LONG}", False),
    ]
    failures = 0
    for what, length, expected, reaches_proxy in cases:
        name = host_name(length)
        line, seen = fetch_through_proxy(probe, f"http://{name}/")
        problems = []
        if line != expected:
            problems.append(f"the probe printed {line[:300]!r}, expected {expected!r}")
        # No credentials in the proxy link: "no authentication" is all the client may offer,
        # never GSS-API (1), which a proxy could take to get the user's own login.
        if reaches_proxy and seen.get("methods") != [0]:
            problems.append(f"the client offered the methods {seen.get('methods')}, not [0]")
        if reaches_proxy and seen.get("host") != name:
            problems.append(f"the proxy was asked for {seen.get('host', 'nothing')[:80]!r}..., "
                            "not the link's host name")
        if not reaches_proxy and seen["received"]:
            problems.append(f"the proxy was sent {len(seen['received'])} bytes, starting "
                            f"{bytes(seen['received'][:8])!r}, for a name it was not to be sent")
        print(("FAIL" if problems else "ok") + f": {what}")
        for problem in problems:
            print(f"    {problem}")
        failures += bool(problems)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
