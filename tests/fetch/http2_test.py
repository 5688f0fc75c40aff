"""The real client over HTTP/2 against a scripted server on loopback: a stream reset or GOAWAY
before the response is a connection failure, once the response has begun the other kind. A
certificate of the trusted authority for another host name is refused in the handshake, before
any request, as a connection failure. libcurl gathers a response's header fields, and its
trailers, before it hands on any of them, so its own cap of each meets an endless one before the
program's limits can; the program names either as the limit it is, a failure of the other kind as
over HTTP/1.1, never a lost connection. The hops of a fetch still count together against the
program's limit.

Usage: http2_test.py FETCH_PROBE CA_DIR
FETCH_PROBE is a fetch_probe built to trust CA_DIR/ca.pem, which this script makes afresh."""

import os
import socket
import ssl
import subprocess
import sys
import threading
import time

import h2.config
import h2.connection
import h2.errors
import h2.events

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "demo"))
import demo_ca  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import proxy_variables  # noqa: E402

INTERNAL_ERROR = h2.errors.ErrorCodes.INTERNAL_ERROR
HEADERS = [(":status", "200"), ("content-type", "text/html; charset=utf-8")]
# Responses whose header fields are of about this size.
HEADER_FIELDS = {
    "header fields past libcurl's own cap": 150 << 10,
    "header fields past the program's limit": 300 << 10,
}
HEADER_FIELDS_REFUSED = "failure other the response's header fields pass 128 KiB over HTTP/2"


def filler(size):
    """Header fields that libcurl hands on as about `size` bytes of header lines."""
    return [("x-filler-%d" % i, "f" * 80) for i in range(size // 100)]


def answer(scenario, connection, stream):
    """Acts out `scenario` on a request; returns whether the connection should then close, or
    "later" when the response has begun and end_response() is to end it."""
    if scenario == "whole":
        connection.send_headers(stream, HEADERS)
        connection.send_data(stream, b"fine", end_stream=True)
        return False
    if scenario == "reset before the response":
        connection.reset_stream(stream, error_code=INTERNAL_ERROR)
        return False
    if scenario == "goaway before the response":
        connection.close_connection(error_code=INTERNAL_ERROR, last_stream_id=0)
        return True
    if scenario in HEADER_FIELDS:
        connection.send_headers(stream, HEADERS + filler(HEADER_FIELDS[scenario]),
                                end_stream=True)
        return False
    if scenario == "trailers past libcurl's own cap":
        connection.send_headers(stream, HEADERS)
        connection.send_data(stream, b"coupon")
        connection.send_headers(stream, filler(150 << 10), end_stream=True)
        return False
    if scenario == "redirects past the fetch's limit":
        connection.send_headers(stream, [(":status", "302"), ("location", "/%d" % stream)] +
                                filler(100 << 10), end_stream=True)
        return False
    connection.send_headers(stream, HEADERS + [("content-length", "100000")])
    connection.send_data(stream, b"x" * 16000)
    return "later"


def end_response(scenario, connection, stream):
    """The end of a response that has begun; returns whether the connection should then close."""
    if scenario == "reset in the body":
        connection.reset_stream(stream, error_code=INTERNAL_ERROR)
        return False
    connection.close_connection(error_code=INTERNAL_ERROR, last_stream_id=stream)
    return True


def serve(listener, context, scenario, problems, requests):
    try:
        raw, _ = listener.accept()
        raw.settimeout(10)
        with context.wrap_socket(raw, server_side=True) as tls:
            if tls.selected_alpn_protocol() != "h2":
                problems.append("the client did not negotiate h2")
                return
            connection = h2.connection.H2Connection(h2.config.H2Configuration(client_side=False))
            connection.initiate_connection()
            tls.sendall(connection.data_to_send())
            closing = False
            while not closing:
                data = tls.recv(65536)
                if not data:
                    return
                for event in connection.receive_data(data):
                    if isinstance(event, h2.events.RequestReceived):
                        requests.append(event.stream_id)
                        outcome = answer(scenario, connection, event.stream_id)
                        if outcome == "later":
                            tls.sendall(connection.data_to_send())
                            # Long enough for the client to take the response's start in.
                            time.sleep(0.5)
                            outcome = end_response(scenario, connection, event.stream_id)
                        closing = outcome or closing
                tls.sendall(connection.data_to_send())
    except (OSError, ssl.SSLError) as error:
        problems.append("server: %s" % error)


def run(probe, context, scenario):
    listener = socket.create_server(("127.0.0.1", 0))
    listener.settimeout(10)
    port = listener.getsockname()[1]
    problems = []
    requests = []
    server = threading.Thread(target=serve,
                              args=(listener, context, scenario, problems, requests))
    server.start()
    done = subprocess.run([probe, "https://localhost:%d/" % port], capture_output=True,
                          text=True, timeout=30, env=proxy_variables.without_proxy(os.environ))
    server.join(15)
    listener.close()
    return done.stdout.strip(), problems, requests


def server_context(ca_dir, host_name):
    """A TLS context whose certificate, of a fresh authority in ca_dir, names `host_name`."""
    certificate, key = demo_ca.make(ca_dir, [host_name])
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(certificate, key)
    context.set_alpn_protocols(["h2"])
    return context


def refuses_another_name(probe, ca_dir):
    """Whether a certificate of the trusted authority for another host name is refused in the
    handshake, before any request, as a connection failure."""
    context = server_context(ca_dir, "www.elsewhere.localhost")
    got, _, requests = run(probe, context, "whole")
    if not got.startswith("failure connection") or requests:
        print("FAIL another host name: got %r after %d requests, expected a connection failure "
              "before any" % (got, len(requests)))
        return False
    print("ok   another host name: %s" % got)
    return True


def main():
    probe, ca_dir = sys.argv[1], sys.argv[2]
    failed = not refuses_another_name(probe, ca_dir)
    context = server_context(ca_dir, "localhost")
    expected = {
        "whole": "body 4 fine",
        "reset before the response": "failure connection",
        "goaway before the response": "failure connection",
        "reset in the body": "failure other",
        "goaway in the body": "failure other",
        "header fields past libcurl's own cap": HEADER_FIELDS_REFUSED,
        "header fields past the program's limit": HEADER_FIELDS_REFUSED,
        "trailers past libcurl's own cap":
            "failure other the response's trailers pass 128 KiB over HTTP/2",
        "redirects past the fetch's limit":
            "failure other the header lines of the fetch's responses pass 288 KiB",
    }
    for scenario, outcome in expected.items():
        got, problems, _ = run(probe, context, scenario)
        if not got.startswith(outcome) or problems:
            print("FAIL %s: got %r, expected %r %s" % (scenario, got, outcome, problems))
            failed = True
        else:
            print("ok   %s: %s" % (scenario, got))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
