#!/usr/bin/env python3
"""How much of a database tvl salvage gets back from a backup cut short.

For each database given, makes its backup with tvl, cuts it at each share, salvages it, and
compares every table that the report calls complete with the intact table (mdb-export, binary
values in hex). Prints, per share, the user tables called complete and the rows in them, as shares
of the intact database's (mdb-tables, mdb-count), and any table called complete that is not exact.

    scripts/salvage-probe.py [--tvl build/test/src/cli/tvl] [--cuts 50,90,99] DATABASE...
"""
import argparse
import json
import os
import subprocess
import sys
import tempfile


def run(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)


def tables(database):
    out = run(["mdb-tables", "-1", database]).stdout.decode("utf-8", "replace")
    return [t for t in out.split("\n") if t]


def count(database, table):
    out = run(["mdb-count", database, table]).stdout.strip()
    return int(out) if out.isdigit() else 0


def exported(database, table, header=None):
    text = run(["mdb-export", "-b", "hex", database, table]).stdout
    # Reading a cut file the library may first print what it cannot parse.
    start = text.find(header) if header else 0
    return text if start < 0 else text[start:]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tvl", default="build/test/src/cli/tvl")
    parser.add_argument("--cuts", default="50,90,99")
    parser.add_argument("databases", nargs="+")
    a = parser.parse_args()
    cuts = [int(c) for c in a.cuts.split(",")]
    totals = {c: [0, 0, 0, 0] for c in cuts}  # tables complete, of, rows in them, of
    wrong = []
    with tempfile.TemporaryDirectory() as work:
        for database in a.databases:
            name = os.path.basename(database)
            intact = {t: count(database, t) for t in tables(database)}
            if not intact:
                print(f"{name}: the library reads no table of it; left out", file=sys.stderr)
                continue
            backup = os.path.join(work, "whole.Tvl")
            subprocess.run([a.tvl, "backup", database, "-o", backup, "-q", "--force"], check=True)
            whole = open(backup, "rb").read()
            for c in cuts:
                cut = os.path.join(work, f"{c}.Tvl")
                partial = os.path.join(work, f"{c}.mdb")
                with open(cut, "wb") as f:
                    f.write(whole[: len(whole) * c // 100])
                r = run([a.tvl, "salvage", cut, "-o", partial, "--force", "--json"])
                t = totals[c]
                t[1] += len(intact)
                t[3] += sum(intact.values())
                if r.returncode != 0:
                    continue
                report = json.loads(r.stdout)
                for table in report["tables"] or []:
                    if table["state"] != "complete" or table["name"] not in intact:
                        continue
                    mine = exported(database, table["name"])
                    header = mine[: mine.find(b"\n") + 1]
                    if exported(partial, table["name"], header) != mine:
                        wrong.append(f"{name} cut at {c}%: {table['name']}")
                        continue
                    t[0] += 1
                    t[2] += intact[table["name"]]
    print("| cut at | tables complete | rows in complete tables |")
    print("|---|---|---|")
    for c in cuts:
        t = totals[c]
        print(f"| {c}% | {t[0]} of {t[1]} ({100 * t[0] // max(t[1], 1)}%) "
              f"| {t[2]} of {t[3]} ({100 * t[2] // max(t[3], 1)}%) |")
    for w in wrong:
        print("called complete, not exact:", w)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
