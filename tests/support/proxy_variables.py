#!/usr/bin/env python3
"""The environment variables that choose a proxy for the program's fetches, read from the
program's own list (fetch/proxy_variables.h), for the scripts that start the program or its
client against servers on loopback, which no proxy can reach.

    python3 tests/support/proxy_variables.py   # the names, one a line

names(): the names as the header lists them.
without_proxy(environment): a copy of `environment` without any of them, in whatever case: on
Windows, zab.exe under Wine included, a variable's name matches whatever its case, so that there
HTTP_PROXY counts as http_proxy.
"""

import os
import re
import sys

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fetch",
                      "proxy_variables.h")
LIST = re.compile(r"kProxyVariables\s*=\s*\{([^}]*)\}")
NAME = re.compile(r'\s*"([A-Za-z_]+)"\s*(?:,|$)')


def names():
    """The names in the header's kProxyVariables; raises ValueError when its braces hold anything
    but quoted names and commas."""
    with open(HEADER, encoding="utf-8") as header:
        found = LIST.search(header.read())
    if not found:
        raise ValueError(f"{HEADER}: no kProxyVariables = {{...}}")
    listed, position = [], 0
    text = found.group(1).rstrip()
    while position < len(text):
        name = NAME.match(text, position)
        if not name:
            raise ValueError(f"{HEADER}: kProxyVariables holds {text[position:][:40]!r}")
        listed.append(name.group(1))
        position = name.end()
    if not listed:
        raise ValueError(f"{HEADER}: kProxyVariables is empty")
    return listed


def without_proxy(environment):
    folded = {name.lower() for name in names()}
    return {name: value for name, value in environment.items() if name.lower() not in folded}


if __name__ == "__main__":
    print("\n".join(names()))
    sys.exit(0)
