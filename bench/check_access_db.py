#!/usr/bin/env python3
"""Reads a database that make_access_db.py wrote back with mdbtools, and compares.

    check_access_db.py DATABASE CSV_DIR

CSV_DIR holds TABLE.csv for each user table, as make_access_db.py --csv writes them. The check:

- the file is a whole number of 4096-byte pages, and mdb-ver calls it JET4;
- mdb-tables lists exactly those tables, and mdb-schema defines each of them;
- for every table, system tables included, the count that its definition stores (which
  mdb-count prints) is the number of rows that mdb-export prints;
- mdb-export -b hex -T '%Y-%m-%d %H:%M:%S' prints each CSV byte for byte, memo and OLE values
  whole; the catalog (MSysObjects) exports too;
- no mdbtools command writes to stderr (libmdb warns there, and only there);
- every page that a table, a long-value column or a usage map names lies inside the file, is
  of the kind and owner it should be and is claimed once, and the global map calls every page
  of the file used.

Prints what it checked, and exits with 1 if anything differs.
"""

import csv
import io
import itertools
import mmap
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from jet4_pages import MAP_BITS, PAGE, page_rows, u16, u32  # noqa: E402
from jet4_writer import map_pages  # noqa: E402

EXPORT = ["mdb-export", "-b", "hex", "-T", "%Y-%m-%d %H:%M:%S"]


class Checker:
    def __init__(self, path):
        self.path, self.failures = path, []
        with open(path, "rb") as f:
            self.data = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
        self.total = len(self.data) // PAGE

    def fail(self, message):
        self.failures.append(message)
        print("  FAILED: " + message)

    def page(self, number):
        if number >= self.total:
            self.fail("page %d is past the end (%d pages)" % (number, self.total))
            return bytes(PAGE)
        return self.data[number * PAGE:(number + 1) * PAGE]

    def run(self, *command):
        """An mdbtools command's standard output; anything on stderr is a failure."""
        result = subprocess.run(command, capture_output=True)
        if result.returncode or result.stderr:
            self.fail("%s: exit %d, %s" % (" ".join(command[:1] + command[-1:]), result.returncode,
                                           result.stderr.decode(errors="replace").strip()[:300]))
        return result.stdout.decode()

    def export_matches(self, table, csv):
        """Compares mdb-export's output with the CSV as it streams, row by row."""
        with subprocess.Popen(EXPORT + [self.path, table], stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE) as export, open(csv, "rb") as expected:
            for line, (got, want) in enumerate(itertools.zip_longest(export.stdout, expected)):
                if got != want:
                    self.fail("%s: line %d of the export differs: %r, not %r"
                              % (table, line + 1, (got or b"")[:120], (want or b"")[:120]))
                    export.kill()
                    break
            error = export.stderr.read()
        if export.returncode > 0 or error:
            self.fail("mdb-export %s: exit %d, %s" % (table, export.returncode, error[:300]))

    def definition(self, number):
        """A table definition page's stored row count and the usage maps that it names: its
        own, and each long-value column's."""
        page = self.page(number)
        if page[0] != 2:
            self.fail("page %d is no table definition" % number)
            return 0, []
        columns, indexes, real = u16(page, 45), u32(page, 47), u32(page, 51)
        at = 63 + 12 * real + 25 * columns
        for _ in range(columns):
            at += 2 + u16(page, at)
        at += 52 * real + 28 * indexes
        for _ in range(indexes):
            at += 2 + u16(page, at)
        maps = [(u32(page, 55), number)]
        while u16(page, at) != 0xFFFF:
            maps.append((u32(page, at + 2), b"LVAL"))
            at += 10
        return u32(page, 16), maps

    def map_row(self, pointer):
        rows = page_rows(self.page(pointer >> 8))
        if (pointer & 0xFF) >= len(rows):
            self.fail("usage map %#x names no row" % pointer)
            return b"\0" * 5
        return rows[pointer & 0xFF]

    def pages_claimed(self, tables, template_pages):
        """Checks the pages of the user tables; returns how many pages it accounts for."""
        claimed = {}

        def claim(number, what):
            if number in claimed:
                self.fail("page %d is claimed by %s and by %s" % (number, claimed[number], what))
            claimed[number] = what

        for name, number in tables.items():
            claim(number, name)
            for pointer, owner in self.definition(number)[1]:
                row = self.map_row(pointer)
                claimed.setdefault(pointer >> 8, "usage maps")
                if row[0] == 1:
                    for index in range((len(row) - 1) // 4):
                        if u32(row, 1 + 4 * index):
                            claim(u32(row, 1 + 4 * index), "a usage map of %s" % name)
                for page in map_pages(self, row):
                    header = self.page(page)
                    want = owner if isinstance(owner, bytes) else owner.to_bytes(4, "little")
                    if header[0] != 1 or header[4:8] != want:
                        self.fail("page %d, in a map of %s, is not its data" % (page, name))
                    claim(page, name)
        global_map = page_rows(self.page(1))[0]
        if global_map[0] == 1:
            for index in range((len(global_map) - 1) // 4):
                if u32(global_map, 1 + 4 * index):
                    claim(u32(global_map, 1 + 4 * index), "the global map")
        free = set(map_pages(self, global_map))
        if free & set(range(self.total)):
            self.fail("the global map calls %d pages of the file free"
                      % len(free & set(range(self.total))))
        orphans = [n for n in range(template_pages, self.total) if n not in claimed]
        if orphans:
            self.fail("%d pages belong to nothing, the first %d" % (len(orphans), orphans[0]))
        return len(claimed)


def check(path, csv_folder):
    csv.field_size_limit(1 << 30)  # a memo's value is one field
    checker = Checker(path)
    print("Checking %s (%d bytes) against %s" % (path, len(checker.data), csv_folder))
    if len(checker.data) % PAGE:
        checker.fail("%d bytes is not a whole number of pages" % len(checker.data))
    version = checker.run("mdb-ver", path).strip()
    if version != "JET4":
        checker.fail("mdb-ver says %r" % version)
    wanted = sorted(f[:-4] for f in os.listdir(csv_folder) if f.endswith(".csv"))
    listed = sorted(checker.run("mdb-tables", "-1", path).split())
    if listed != wanted:
        checker.fail("mdb-tables lists %s, not %s" % (listed, wanted))
    schema = checker.run("mdb-schema", path)
    for table in wanted:
        if "CREATE TABLE [%s]" % table not in schema:
            checker.fail("mdb-schema does not define %s" % table)

    catalog = checker.run(*EXPORT, "-Q", path, "MSysObjects").splitlines()
    names = catalog[0].split(",")
    ids = {}
    for line in catalog[1:]:
        row = dict(zip(names, line.split(",")))
        if row["Type"] == "1":
            ids[row["Name"]] = int(row["Id"]) & 0xFFFFFF
    rows = {}
    for table, number in ids.items():
        stored = checker.definition(number)[0]
        if table in wanted:  # the export is compared with it below
            with open(os.path.join(csv_folder, table + ".csv"), newline="", encoding="utf-8") as f:
                records = sum(1 for _ in csv.reader(f)) - 1  # memos hold line breaks
        else:
            export = io.StringIO(checker.run(*EXPORT, path, table), newline="")
            records = sum(1 for _ in csv.reader(export)) - 1
        if records != stored:
            checker.fail("%s: its definition counts %d rows, %d are there"
                         % (table, stored, records))
        counted = int(checker.run("mdb-count", path, table) or -1)
        if counted != stored:
            checker.fail("%s: mdb-count says %d rows, its definition %d" % (table, counted, stored))
        rows[table] = records
    for table in wanted:
        checker.export_matches(table, os.path.join(csv_folder, table + ".csv"))
    user = {t: ids[t] for t in wanted if t in ids}
    pages = checker.pages_claimed(user, min(user.values(), default=checker.total))

    print("  %d pages; %d of them hold the user tables, their data and maps"
          % (checker.total, pages))
    print("  rows: " + ", ".join("%s %d" % (t, n) for t, n in rows.items()))
    print("  mdb-export matches the CSVs" if not checker.failures else
          "  %d failures" % len(checker.failures))
    return not checker.failures


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_access_db.py DATABASE CSV_DIR")
    if not os.path.isfile(sys.argv[1]) or not os.path.isdir(sys.argv[2]):
        sys.exit("check_access_db: %s is no file or %s no folder" % tuple(sys.argv[1:]))
    sys.exit(0 if check(sys.argv[1], sys.argv[2]) else 1)


if __name__ == "__main__":
    main()
