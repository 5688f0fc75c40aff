#!/usr/bin/env python3
"""The demo sites: an offer site and a card site served over HTTPS on loopback only, for zab
builds made by scripts/build_demo.sh, so that the program can be run and tested end to end on a
machine without internet.

    python3 demo/zab_demo_sites.py --ca-dir DIR [--offer-port 18443] [--card-port 18444]
        [--offer-site serve|refuse|off] [--card-site serve|refuse|off]
        [--scenario normal|redirect-loop|file-link|wide-link|code-page-link|slow-page]
        [--certificate-host NAME] [--offer-domain offers.localhost]
        [--card-host www.cards.localhost]
        [--scale 6] [--page-kb 150 | --page-kb-range 20:400]
        [--max-seconds 600] [--ready-file PATH] [--log PATH]

--ca-dir      where a fresh certificate authority is written on every start; the program trusts
              DIR/ca.pem (build_demo.sh compiles in BUILD_DIR/demo-ca/ca.pem)
--offer-port  port of the offer site, https://www.offers.localhost:PORT/free-courses/?page=1
--card-port   port of the card site, https://www.cards.localhost:PORT/language/english; the same
              port as the offer site's serves both there, each under its own Host
--offer-domain, --card-host
              the names the sites are served under, as a build's ZAB_OFFER_SITE_DOMAIN and
              ZAB_CARD_SITE_HOST give them: the offer site's host is www.DOMAIN (names outside
              localhost need the client's resolver to give loopback for them)
--offer-site, --card-site
              serve: serve the site; refuse: hold its port closed, so that connections to it are
              refused; off: leave its port alone
--scenario    normal: every page leads where it should; redirect-loop: one offer page redirects
              without end; file-link: one card links to file:///etc/passwd; wide-link: one more
              card whose coupon link holds letters outside windows-1252; code-page-link: one
              more card whose coupon link holds Japanese, Cyrillic, an accented Latin letter
              and the euro sign, for runs under other code pages; slow-page: the first offer page
              is answered only after 4 seconds
--certificate-host
              the only name the sites' certificate gives, instead of theirs (a client must refuse
              it)
--scale       offers on each of the two listing pages, and cards on the start page (6 to 500)
--page-kb     about how many kilobytes each page weighs
--page-kb-range
              LOW:HIGH, instead of --page-kb: each page weighs its own number of kilobytes
              from LOW to HIGH, fixed for the page, most of them nearer LOW
--max-seconds the sites stop by themselves after this long (they also stop on SIGTERM or SIGINT)
--ready-file  written, with the sites' addresses, once every site is listening
--log         where to write one line per request; with it, each connection that ends before a
              request (a client that refuses the certificate, say) is a line on standard error

Exit status: 0 after the lifetime or a signal; 2 on bad arguments; 3 when a port is taken (try
again later, or other ports); 1 on any other failure to start.
"""

import argparse
import os
import signal
import sys
import threading

# Leaves the source tree as it was: no compiled modules beside these files.
sys.dont_write_bytecode = True

from card_site import CardSite
from offer_site import OfferSite
import demo_ca
import page_kit
import https_server

OFFER_DOMAIN = "offers.localhost"
CARD_HOST = "www.cards.localhost"
HTTPS_PORT = 443
MIN_SCALE = 6
# Pages are kept once made: this bounds the memory they take.
MAX_SCALE = 500


def _kb_range(text):
    low, _, high = text.partition(":")
    try:
        low, high = int(low), int(high)
    except ValueError:
        low = high = 0
    if not 0 < low <= high:
        raise argparse.ArgumentTypeError("not LOW:HIGH with 0 < LOW <= HIGH: %r" % text)
    return low, high


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="ZAB demo sites on loopback")
    parser.add_argument("--ca-dir", required=True)
    parser.add_argument("--offer-port", type=int, default=18443)
    parser.add_argument("--card-port", type=int, default=18444)
    modes = ("serve", "refuse", "off")
    parser.add_argument("--offer-site", choices=modes, default="serve")
    parser.add_argument("--card-site", choices=modes, default="serve")
    parser.add_argument("--scenario", default="normal",
                        choices=("normal", "redirect-loop", "file-link", "wide-link",
                                 "code-page-link", "slow-page"))
    parser.add_argument("--certificate-host")
    parser.add_argument("--offer-domain", default=OFFER_DOMAIN)
    parser.add_argument("--card-host", default=CARD_HOST)
    parser.add_argument("--scale", type=int, default=MIN_SCALE)
    parser.add_argument("--page-kb", type=int, default=150)
    parser.add_argument("--page-kb-range", type=_kb_range)
    parser.add_argument("--max-seconds", type=float, default=600)
    parser.add_argument("--ready-file")
    parser.add_argument("--log")
    arguments = parser.parse_args(argv)
    for port in (arguments.offer_port, arguments.card_port):
        if not 1 <= port <= 65535:
            parser.error("not a port: %d" % port)
    if arguments.offer_port == arguments.card_port:
        if "www." + arguments.offer_domain == arguments.card_host:
            parser.error("two sites on one port need two host names")
        if arguments.offer_site != "serve" or arguments.card_site != "serve":
            parser.error("two sites on one port are both served")
    if not MIN_SCALE <= arguments.scale <= MAX_SCALE:
        parser.error("--scale must be from %d to %d" % (MIN_SCALE, MAX_SCALE))
    if arguments.page_kb < 0 or not 0 < arguments.max_seconds <= 24 * 3600:
        parser.error("--page-kb must not be negative, --max-seconds within a day")
    return arguments


def write_ready_file(path, lines):
    partial = path + ".partial"
    with open(partial, "w") as out:
        out.write("".join(line + "\n" for line in lines))
    os.replace(partial, path)


class SitesByHost:
    """Sites that share a port, each answering the requests whose Host names it."""
    name = "sites"

    def __init__(self, served):
        self.sites = dict(served)

    def respond(self, request):
        site = self.sites.get((request.headers.get("Host") or "").lower())
        if site is None:
            return https_server.Response(b"", status=421)
        return site.respond(request)


def _one_site(served):
    """The site a port serves: the one given, or the ones given chosen by Host."""
    return served[0][1] if len(served) == 1 else SitesByHost(served)


def _host_port(host, port):
    # As a browser gives it: the default port is left out of links and Host.
    return host if port == HTTPS_PORT else "%s:%d" % (host, port)


def start(arguments, log):
    """Starts the sites; returns what to close at the end and the lines that tell where they are."""
    weight = page_kit.weights(arguments.page_kb, arguments.page_kb_range)
    offer_host = "www." + arguments.offer_domain
    sites = (
        ("offer", arguments.offer_site, arguments.offer_port, offer_host,
         lambda host: OfferSite(host, arguments.scale, arguments.scenario, weight),
         "/free-courses/?page=1"),
        ("card", arguments.card_site, arguments.card_port, arguments.card_host,
         lambda host: CardSite(host, arguments.scale, arguments.scenario, weight,
                               first_number=2 * arguments.scale + 2),
         "/language/english"),
    )
    tls = None
    if any(mode == "serve" for _, mode, _, _, _, _ in sites):
        names = ([arguments.certificate_host] if arguments.certificate_host
                 else [offer_host, arguments.card_host])
        certificate, key = demo_ca.make(arguments.ca_dir, names)
        tls = https_server.ssl.SSLContext(https_server.ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(certificate, key)
    servers, held, lines = [], [], []
    by_port = {}
    try:
        for name, mode, port, host, make, start_path in sites:
            if mode == "serve":
                host_port = _host_port(host, port)
                by_port.setdefault(port, []).append((host_port, make(host_port)))
                lines.append("%s site: https://%s%s" % (name, host_port, start_path))
            elif mode == "refuse":
                held += https_server.refuse(port)
                lines.append("%s site: refusing connections on port %d" % (name, port))
        for port, served in by_port.items():
            servers += https_server.serve(_one_site(served), port, tls, log)
    except BaseException:
        close(servers, held)
        raise
    return servers, held, lines


def close(servers, held):
    for server in servers:
        server.shutdown()
        server.server_close()
    for sock in held:
        sock.close()


def main(argv):
    arguments = parse_arguments(argv)
    stop = threading.Event()
    for signal_number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(signal_number, lambda *_: stop.set())
    log = open(arguments.log, "a") if arguments.log else None
    try:
        servers, held, lines = start(arguments, log)
    except https_server.PortTaken as error:
        print("zab demo sites: %s" % error, file=sys.stderr)
        return 3
    except (demo_ca.CaError, OSError) as error:
        print("zab demo sites: cannot start: %s" % error, file=sys.stderr)
        return 1
    try:
        if arguments.ready_file:
            write_ready_file(arguments.ready_file, lines)
        print("\n".join(lines), flush=True)
        stop.wait(arguments.max_seconds)
    finally:
        close(servers, held)
        if log is not None:
            log.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
