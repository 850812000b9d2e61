#!/usr/bin/env python3
"""Prints the medians of hyperfine runs and how the first command compares with the others.

    summary.py [--target NAME=RATIO]... RESULT.json...

The results of several hyperfine exports are pooled by command name, so that rounds run at
different moments on a busy machine all count. The first command of the first export is the
one under test; each line gives its median time divided by that line's median. A target says
how large that ratio may be for the named command.
"""

import argparse
import json
import statistics


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", action="append", default=[],
                        help="NAME=RATIO: the most the ratio may be for that command")
    parser.add_argument("results", nargs="+")
    args = parser.parse_args()

    targets = {}
    for target in args.target:
        name, ratio = target.rsplit("=", 1)
        targets[name] = float(ratio)

    times = {}  # command name -> every run's wall-clock time, in the order first seen
    for path in args.results:
        with open(path) as f:
            for result in json.load(f)["results"]:
                times.setdefault(result["command"], []).extend(result["times"])

    names = list(times)
    subject = statistics.median(times[names[0]])
    width = max(len(name) for name in names)
    print("  %-*s  %5s  %9s  %9s  %s" % (width, "command", "runs", "median", "min",
                                          names[0] + " / this"))
    for name in names:
        median = statistics.median(times[name])
        ratio = subject / median
        line = "  %-*s  %5d  %8.3fs  %8.3fs  %5.2fx" % (width, name, len(times[name]), median,
                                                     min(times[name]), ratio)
        if name in targets:
            met = ratio <= targets[name]
            line += "  (target <= %.2fx: %s)" % (targets[name], "met" if met else "MISSED")
        print(line)


if __name__ == "__main__":
    main()
