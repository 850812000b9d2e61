#!/usr/bin/env python3
"""Prints the medians of hyperfine runs and how the command under test compares with the others.

    summary.py --subject NAME [--target NAME=RATIO]... ROUND.json...

Each export is one round: every command run once, one after the other. The subject is the
command under test and comes first; the others follow, fastest first. For each command the
table gives its median wall-clock time, its fastest, its median CPU time (user + system), and
two ratios of the command under test to it: of the medians, and the median of the ratios round
by round, which a slow drift in the machine's load moves less. A target says how large the
ratio of the medians may be for the named command.
"""

import argparse
import json
import statistics


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--subject", required=True, help="the name of the command under test")
    parser.add_argument("--target", action="append", default=[],
                        help="NAME=RATIO: the most the ratio may be for that command")
    parser.add_argument("rounds", nargs="+")
    args = parser.parse_args()

    targets = {}
    for target in args.target:
        name, ratio = target.rsplit("=", 1)
        targets[name] = float(ratio)

    wall = {}  # command name -> wall-clock time of each round
    cpu = {}
    for path in args.rounds:
        with open(path) as f:
            for result in json.load(f)["results"]:
                # One run per round, so the means hyperfine exports are that run's own times.
                wall.setdefault(result["command"], []).append(result["times"][0])
                cpu.setdefault(result["command"], []).append(result["user"] + result["system"])

    subject = args.subject
    others = sorted((name for name in wall if name != subject),
                    key=lambda name: statistics.median(wall[name]))
    names = [subject] + others
    width = max(len(name) for name in names)
    print("  %-*s  %4s  %8s  %8s  %8s  %6s  %9s" % (width, "command", "runs", "median", "min",
                                                  "cpu", "ratio", "per round"))
    for name in names:
        median = statistics.median(wall[name])
        ratio = statistics.median(wall[subject]) / median
        per_round = statistics.median(s / t for s, t in zip(wall[subject], wall[name]))
        line = "  %-*s  %4d  %7.3fs  %7.3fs  %7.3fs  %5.2fx  %8.2fx" % (
            width, name, len(wall[name]), median, min(wall[name]),
            statistics.median(cpu[name]), ratio, per_round)
        if name in targets:
            met = ratio <= targets[name]
            line += "  (target <= %.2fx: %s)" % (targets[name], "met" if met else "MISSED")
        print(line)
    print("  ratio: the median of %s over this one's; per round: the median of the same ratio"
          % subject)
    print("  taken round by round; cpu: median user + system time.")


if __name__ == "__main__":
    main()
