"""The scripts' proxy variables are the program's: tests/support/proxy_variables.py reads the
names that the program is compiled with, and it and shell/proxy_variables.sh take every one of
them out of an environment, in whatever case, and nothing else.

Usage: proxy_variables_test.py PROXY_VARIABLES_PROBE
PROXY_VARIABLES_PROBE prints the program's list, one name a line."""

import os
import subprocess
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import proxy_variables  # noqa: E402

# Beside the listed names: their other cases, and names that only look like them.
OTHER_CASES = ["HTTP_PROXY", "Https_Proxy", "No_Proxy"]
KEPT = ["PROXY", "proxy", "ftp_proxy", "no_proxy_x", "xhttp_proxy", "PATH"]


def shell_unsets(environment):
    """The names that shell/proxy_variables.sh unsets in `environment`."""
    script = ('source "$1/shell/proxy_variables.sh" && zab_without_proxy_arguments arguments && '
              'printf "%s\\n" "${arguments[@]}"')
    done = subprocess.run(["bash", "-c", script, "bash", ROOT], env=environment,
                          capture_output=True, text=True, timeout=60, check=True)
    words = done.stdout.split()
    if words[0::2] != ["-u"] * (len(words) // 2) or len(words) % 2:
        raise AssertionError(f"not env(1)'s -u arguments: {words}")
    return set(words[1::2])


def main(argv):
    problems = []
    compiled = subprocess.run([argv[1]], capture_output=True, text=True, timeout=60,
                              check=True).stdout.split()
    if proxy_variables.names() != compiled:
        problems.append(f"the scripts read {proxy_variables.names()}, the program has {compiled}")
    dropped = set(compiled + OTHER_CASES)
    environment = {name: "http://127.0.0.1:9" for name in dropped | set(KEPT)}
    environment["PATH"] = os.environ["PATH"]
    left = proxy_variables.without_proxy(environment)
    if set(left) != set(KEPT):
        problems.append(f"without_proxy() left {sorted(left)}, expected {sorted(KEPT)}")
    unset = shell_unsets(environment)
    if unset != dropped:
        problems.append(f"the shell unsets {sorted(unset)}, expected {sorted(dropped)}")
    for problem in problems:
        print(f"FAIL {problem}")
    if not problems:
        print(f"ok   {len(compiled)} names, read and taken out alike")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
