"""HTTPS on loopback for the demo sites: one threaded server per site and address family, the TLS
handshake done on the connection's own thread, gzip when the client accepts it."""

import errno
import gzip
import http.server
import socket
import ssl
import sys
import threading
import urllib.parse

LOOPBACK_V4 = "127.0.0.1"
LOOPBACK_V6 = "::1"


class Request:
    def __init__(self, path, query, headers):
        self.path = path
        self.query = query
        self.headers = headers

    def arg(self, name):
        values = self.query.get(name)
        return values[0] if values else None

    def cookie(self, name):
        for header in self.headers.get_all("Cookie") or ():
            for pair in header.split(";"):
                key, _, value = pair.strip().partition("=")
                if key == name:
                    return value
        return None


class Response:
    def __init__(self, body, status=200, charset="utf-8", headers=(), gzip_allowed=False):
        self.status = status
        self.charset = charset
        self.body = body.encode(charset) if isinstance(body, str) else body
        self.headers = list(headers)
        self.gzip_allowed = gzip_allowed
        self._gzipped = None

    def gzipped(self):
        # Pages are kept and served many times over; compress each once.
        if self._gzipped is None:
            self._gzipped = gzip.compress(self.body, mtime=0)
        return self._gzipped


def redirect(location, status=302, headers=()):
    return Response(b"", status=status, headers=[("Location", location)] + list(headers))


def accepts_gzip(accept_encoding):
    for item in (accept_encoding or "").split(","):
        name, _, params = item.strip().partition(";")
        quality = params.strip()
        if name.strip().lower() in ("gzip", "x-gzip", "*"):
            if quality.startswith("q="):
                try:
                    return float(quality[2:]) > 0
                except ValueError:
                    return False
            return True
    return False


class _Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "zab-demo"
    sys_version = ""
    # An idle or stalled client cannot hold a thread for long.
    timeout = 30

    def handle(self):
        self.request_lines = 0
        how = "closed"  # as a client that refuses the certificate after the handshake leaves it
        try:
            super().handle()
        except (ConnectionError, ssl.SSLError) as error:
            # Expected of a client that distrusts the certificate or goes away.
            how = error
        if self.request_lines == 0:
            self.server.note_unused_connection(self.client_address, how)

    def handle_one_request(self):
        super().handle_one_request()
        if getattr(self, "raw_requestline", b""):
            self.request_lines += 1

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        response = self.server.site.respond(Request(parts.path, query, self.headers))
        body = response.body
        headers = list(response.headers)
        if response.status not in (301, 302, 303, 307, 308):
            headers.append(("Content-Type", "text/html; charset=" + response.charset))
        if response.gzip_allowed and accepts_gzip(self.headers.get("Accept-Encoding")):
            body = response.gzipped()
            headers.append(("Content-Encoding", "gzip"))
        headers.append(("Vary", "Accept-Encoding"))
        self.send_response(response.status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        log = self.server.log
        if log is not None:
            with self.server.log_lock:
                log.write("%s %s\n" % (self.server.site.name, format % args))
                log.flush()


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64
    allow_reuse_address = True

    def __init__(self, family, address, site, tls, log, log_lock):
        self.address_family = family
        self.site = site
        self.tls = tls
        self.log = log
        self.log_lock = log_lock
        super().__init__(address, _Handler)

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()

    def get_request(self):
        connection, address = self.socket.accept()
        # As web servers do: otherwise a page's last short segment can wait for the client's
        # delayed acknowledgement of the one before, some 40 ms, on pages of some sizes only.
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # The handshake happens on the first read, in the connection's thread, so a client that
        # stalls in it holds up no one else.
        return self.tls.wrap_socket(connection, server_side=True,
                                    do_handshake_on_connect=False), address

    def note_unused_connection(self, client_address, how):
        # A connection that never became a request leaves no line in the log: this is its trace,
        # for a test that must tell a client that refused the sites from one that never came.
        if self.log is not None:
            print("%s: connection from %s ended before a request: %s"
                  % (self.site.name, client_address[0], how), file=sys.stderr, flush=True)

    def handle_error(self, request, client_address):
        if self.log is not None:
            super().handle_error(request, client_address)


class PortTaken(Exception):
    pass


def _bind(family, host, port, make):
    try:
        return make(family, (host, port))
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            raise PortTaken("port %d on %s is in use" % (port, host)) from error
        raise


def serve(site, port, tls, log):
    """Starts serving `site` on `port` of both loopback addresses (IPv6 where the machine has it).
    Returns the servers; each runs on a thread of its own until shut down."""
    lock = threading.Lock()

    def make(family, address):
        return _Server(family, address, site, tls, log, lock)

    servers = [_bind(socket.AF_INET, LOOPBACK_V4, port, make)]
    try:
        servers.append(_bind(socket.AF_INET6, LOOPBACK_V6, port, make))
    except PortTaken:
        servers[0].server_close()
        raise
    except OSError:
        pass  # no IPv6 loopback here: clients fall back to IPv4
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    return servers


def refuse(port):
    """Holds `port` on both loopback addresses bound but not listening, so that connections to it
    are refused. Fails when a server listens there. Returns the sockets."""
    held = []
    for family, host in ((socket.AF_INET, LOOPBACK_V4), (socket.AF_INET6, LOOPBACK_V6)):
        try:
            sock = socket.socket(family, socket.SOCK_STREAM)
        except OSError:
            continue
        try:
            # Lets it bind over connections of an earlier server still in TIME_WAIT; a listening
            # server still makes the bind fail.
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            if family == socket.AF_INET6:
                sock.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
            sock.bind((host, port))
        except OSError as error:
            sock.close()
            if error.errno == errno.EADDRINUSE:
                for other in held:
                    other.close()
                raise PortTaken("port %d on %s is in use" % (port, host)) from error
            continue  # no such loopback address here
        held.append(sock)
    return held
