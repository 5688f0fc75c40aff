"""A throwaway RFC 3161 time-stamp authority over HTTP on loopback, for the signing test: each
request answered by `openssl ts -reply` with the configuration WORK/tsa.cnf, the request kept as
WORK/query.tsq. The port, of the system's choice, is written to WORK/tsa.port once it listens.

  time_stamp_authority.py WORK
"""

import http.server
import pathlib
import subprocess
import sys


def authority(work):
    class TimeStampAuthority(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            (work / "query.tsq").write_bytes(self.rfile.read(int(self.headers["Content-Length"])))
            subprocess.run(["openssl", "ts", "-reply", "-config", str(work / "tsa.cnf"),
                            "-queryfile", str(work / "query.tsq"), "-out",
                            str(work / "reply.tsr")], check=True, capture_output=True)
            reply = (work / "reply.tsr").read_bytes()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

        def log_message(self, *args):
            pass

    return TimeStampAuthority


def serve(work):
    server = http.server.HTTPServer(("127.0.0.1", 0), authority(work))
    # Written whole before it is named, so that the test never reads half a port.
    (work / "tsa.port.part").write_text(str(server.server_port))
    (work / "tsa.port.part").rename(work / "tsa.port")
    server.serve_forever()


def main(arguments):
    if len(arguments) != 1:
        sys.stderr.write(__doc__.split("\n\n")[-1])
        return 2
    serve(pathlib.Path(arguments[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
