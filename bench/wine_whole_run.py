#!/usr/bin/env python3
"""The timed part of the Windows whole-run benchmark: zab.exe and its floor (fetch_floor.cc
cross-built from the same libraries) run under Wine in one prefix, in turns, round after round,
each round starting one later in the line, so that load from elsewhere falls on all alike.
bench/whole_run_windows.sh sets up the prefix, the sites and the list of links, then runs this.

    wine_whole_run.py --wine-dir DIR --log FILE --work DIR [--samples N] [--quick]
                      --run LABEL KIND [NAME=VALUE...] PROGRAM [ARGUMENT...] --run ...

Each --run is one contender, its arguments up to the next --run. KIND is "zab" (its output must
end the run normally) or "floor" (its output must be the floor's summary line) for whole runs;
"zab-nothing" (a run that reached no site: its output must say to check the connection) or
"floor-nothing" (a floor with nothing to fetch) for the start-up alone. The first "zab"
contender is judged against the first "floor" one; the others are rows beside them, each whole
run set against that floor and each start-up row against the first "floor-nothing". PROGRAM and
its arguments are as Wine takes them; each NAME=VALUE before them is set for that contender's runs. Every run is timed from the start of Wine's loader to its
end, with the resident set, CPU time and minor faults of Wine's process of the program (the
Wine server's own work is not in them); --log is the demo sites' request log, from which each
run's requests are counted.

Exits 1 when a run fails or does not end the way its kind must.
"""

import os
import re
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "support"))
import proxy_variables  # noqa: E402

WALL_TARGET = 1.05
KINDS = ("zab", "floor", "zab-nothing", "floor-nothing")
RUN_LIMIT_SECONDS = 300


def parse_arguments(argv):
    options = {"samples": 7, "runs": []}
    i = 0
    while i < len(argv):
        arg = argv[i]
        if arg == "--run":
            end = i + 1
            while end < len(argv) and argv[end] != "--run":
                end += 1
            words = argv[i + 1:end]
            if len(words) < 3 or words[1] not in KINDS:
                sys.exit("--run LABEL %s PROGRAM [ARGUMENT...]" % "|".join(KINDS))
            command = words[2:]
            variables = {}
            while len(command) > 1 and re.match(r"[A-Za-z_][A-Za-z0-9_]*=", command[0]):
                name, _, value = command.pop(0).partition("=")
                variables[name] = value
            options["runs"].append({"label": words[0], "kind": words[1], "argv": command,
                                    "variables": variables})
            i = end
            continue
        if arg == "--quick":
            options["samples"] = 3
        elif arg == "--samples" and i + 1 < len(argv):
            i += 1
            options["samples"] = int(argv[i]) if argv[i].isdigit() and int(argv[i]) > 0 else 7
        elif arg in ("--wine-dir", "--log", "--work") and i + 1 < len(argv):
            i += 1
            options[arg[2:].replace("-", "_")] = argv[i]
        i += 1
    for needed in ("wine_dir", "log", "work"):
        if needed not in options:
            sys.exit(__doc__)
    kinds = [run["kind"] for run in options["runs"]]
    if "zab" not in kinds or "floor" not in kinds:
        sys.exit("needs a zab and a floor contender")
    return options


def wine_environment(wine_dir):
    """As cmake/wine_run.sh sets it, without its start of the server, which is up already."""
    environment = proxy_variables.without_proxy(os.environ)
    for variable in ("DISPLAY", "WAYLAND_DISPLAY"):
        environment.pop(variable, None)
    environment.update(HOME=os.path.join(wine_dir, "home"),
                       WINEPREFIX=os.path.join(wine_dir, "prefix"), WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
    return environment


def count_lines(path):
    with open(path, "rb") as log:
        return sum(1 for _ in log)


def run_once(contender, environment, output_path):
    """Seconds, CPU seconds, minor faults, peak RSS in MiB, exit status."""
    with open(output_path, "wb") as output, open(os.devnull, "rb") as nothing:
        start = time.perf_counter()
        child = subprocess.Popen(["wine"] + contender["argv"], stdin=nothing, stdout=output,
                                 stderr=subprocess.STDOUT,
                                 env=dict(environment, **contender["variables"]))
        # A run that hangs is ended; its status then fails the benchmark.
        limit = threading.Timer(RUN_LIMIT_SECONDS, child.kill)
        limit.start()
        try:
            _, status, usage = os.wait4(child.pid, 0)
        finally:
            limit.cancel()
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
    return (seconds, usage.ru_utime + usage.ru_stime, usage.ru_minflt, usage.ru_maxrss / 1024,
            child.returncode)


def check_output(contender, path):
    with open(path, "rb") as output:
        text = output.read().decode("latin-1").replace("\r\n", "\n")
    kind = contender["kind"]
    if kind == "zab":
        return "[+] File Location" in text and "\n[-]" not in text
    if kind == "zab-nothing":
        return "\n[-] Please check your internet connection" in text
    return text.startswith("pages=") or "\npages=" in text


def best_and_median(values, decimals):
    return "%.*f (%.*f)" % (decimals, min(values), decimals, statistics.median(values))


def print_table(headers, rows):
    widths = [max(len(headers[i]), *(len(row[i]) for row in rows)) for i in range(len(headers))]

    def line(cells):
        return "  ".join(cell.ljust(widths[i]) if i == 0 else cell.rjust(widths[i])
                         for i, cell in enumerate(cells))

    print(line(headers))
    print("-" * (sum(widths) + 2 * (len(widths) - 1)))
    for row in rows:
        print(line(row))


def print_rows(contenders, reference, samples, decimals):
    """One row a contender: its times, also against the reference's (best to best, median to
    median, and the difference of medians)."""
    reference_best = min(reference["seconds"])
    reference_median = statistics.median(reference["seconds"])
    rows = []
    for contender in contenders:
        seconds = contender["seconds"]
        requests = contender["requests"]
        rows.append([
            contender["label"], best_and_median(seconds, 3),
            "%.3f-%.3f" % (min(seconds), max(seconds)),
            "%.2f (%.2f)" % (min(seconds) / reference_best,
                             statistics.median(seconds) / reference_median),
            "%+.*f" % (decimals, (statistics.median(seconds) - reference_median) * 1000),
            best_and_median(contender["cpu"], 3), "%.0f" % statistics.median(contender["faults"]),
            "%.1f" % statistics.median(contender["rss"]),
            str(min(requests)) if min(requests) == max(requests)
            else "%d-%d" % (min(requests), max(requests)),
        ])
    print_table(["run", "wall s, best (median) of %d" % samples, "lowest-highest",
                 "x " + reference["label"], "ms over it, median", "CPU s, best (median)",
                 "minor faults, median", "peak RSS MiB, median", "requests"], rows)


def main():
    options = parse_arguments(sys.argv[1:])
    environment = wine_environment(options["wine_dir"])
    runs = options["runs"]
    samples = options["samples"]
    for contender in runs:
        contender.update(seconds=[], cpu=[], faults=[], rss=[], requests=[],
                         output=os.path.join(options["work"], "timed-%d.out" % runs.index(contender)))
    for round_number in range(samples):
        for turn in range(len(runs)):
            contender = runs[(round_number + turn) % len(runs)]
            before = count_lines(options["log"])
            seconds, cpu, faults, rss, status = run_once(contender, environment,
                                                         contender["output"])
            if status != 0 or not check_output(contender, contender["output"]):
                with open(contender["output"], "rb") as output:
                    shown = output.read()[-3000:].decode("latin-1")
                print("Windows whole run stopped: %s ended with status %d; its output:\n%s"
                      % (contender["label"], status, shown))
                return 1
            contender["seconds"].append(seconds)
            contender["cpu"].append(cpu)
            contender["faults"].append(faults)
            contender["rss"].append(rss)
            contender["requests"].append(count_lines(options["log"]) - before)

    zab = next(run for run in runs if run["kind"] == "zab")
    floor = next(run for run in runs if run["kind"] == "floor")
    print("Windows whole run under Wine: zab.exe (demo build) against the same fetches in a bare "
          "libcurl loop of the same libraries, in one Wine prefix, runs taken in turns")
    print_rows([run for run in runs if run["kind"] in ("zab", "floor")], floor, samples, 0)
    nothing = [run for run in runs if run["kind"].endswith("-nothing")]
    reference = next((run for run in nothing if run["kind"] == "floor-nothing"), None)
    if reference:
        print()
        print("Start-up: the same programs with nothing fetched")
        print_rows(nothing, reference, samples, 1)
    best_ratio = min(zab["seconds"]) / min(floor["seconds"])
    median_ratio = statistics.median(zab["seconds"]) / statistics.median(floor["seconds"])
    print()
    print_table(["target", "limit", "measured", "met"], [[
        "wall time, zab.exe / floor, best (median)", "%.2f" % WALL_TARGET,
        "%.2f (%.2f)" % (best_ratio, median_ratio), "yes" if median_ratio <= WALL_TARGET else "no"
    ]])
    return 0


if __name__ == "__main__":
    sys.exit(main())
