#!/usr/bin/env python3
"""Writes a point-of-sale Access database (Jet 4, Access 2000-2003) of about the given size.

    make_access_db.py OUTPUT [--size SIZE] [--seed N] [--template MDB] [--csv DIR] [--check]

The database holds a shop's tables: Produtos (with a photo in an OLE column), Clientes (with
notes in a memo column, some of them many pages long, and from 4M on one of 100,000 characters),
Vendas, ItensVenda and Pagamentos, in the common column types (long and short integers, a byte,
text, currency, double, date/time, yes/no, memo, OLE). Products and customers grow with the size;
sales fill the rest. The rows depend only on the seed and the size: every run writes the same
bytes.

SIZE is in bytes, or with K, M or G (KiB, MiB, GiB): from 1M to 16G. The file ends within a few
pages of it. Past 2G it is larger than Access itself opens (Jet 4's limit), but libmdb reads it.

It starts from an empty Jet 4 database made by ADOX, which is not part of the repository: by
default ../shared/data/mdb/jet4-adox-minimal.mdb beside the checkout (--template names another).

--csv DIR also writes, for each table, DIR/TABLE.csv: its rows as mdbtools prints them with
`mdb-export -b hex -T '%Y-%m-%d %H:%M:%S' OUTPUT TABLE`. --check then reads the database back
with mdbtools and compares (bench/check_access_db.py); without --csv, in a temporary folder.
"""

import argparse
import os
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the checkout
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import jet4_writer  # noqa: E402
import pos_data  # noqa: E402
from jet4_pages import FormatError  # noqa: E402

UNITS = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30}
SMALLEST, LARGEST = 1 << 20, 16 << 30


def parse_size(text):
    text = text.strip().upper().removesuffix("B").removesuffix("I")
    unit = text[-1:] if text[-1:] in "KMG" else ""
    try:
        size = int(float(text[:len(text) - len(unit)]) * UNITS[unit])
    except ValueError:
        raise argparse.ArgumentTypeError("not a size: %r" % text)
    if not SMALLEST <= size <= LARGEST:
        raise argparse.ArgumentTypeError("the size must be between 1M and 16G")
    return size


def mib(size):
    return "%.1f MiB" % (size / (1 << 20))


class CsvTable:
    """A table whose rows also go to a CSV file, as mdb-export prints them."""

    def __init__(self, table, folder):
        self.table = table
        self.file = open(os.path.join(folder, table.name + ".csv"), "w", encoding="utf-8",
                         newline="")
        self.formats = [pos_data.csv_format(c.kind) for c in table.columns]
        self.file.write(",".join(c.name for c in table.columns) + "\n")

    def append(self, values):
        self.table.append(values)
        self.file.write(",".join("" if v is None else f(v) for f, v in zip(self.formats, values)))
        self.file.write("\n")


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    default_template = os.path.join(os.path.dirname(repo), "shared", "data", "mdb",
                                    "jet4-adox-minimal.mdb")
    parser = argparse.ArgumentParser(
        description="Writes a point-of-sale Access (Jet 4) database of about the given size.")
    parser.add_argument("output")
    parser.add_argument("--size", type=parse_size, default=parse_size("50M"),
                        help="about how large: bytes, or with K, M, G (default 50M)")
    parser.add_argument("--seed", type=int, default=20140217)
    parser.add_argument("--template", default=default_template,
                        help="an empty Jet 4 database (default: %(default)s)")
    parser.add_argument("--csv", metavar="DIR",
                        help="also write the rows of each table to DIR/TABLE.csv")
    parser.add_argument("--check", action="store_true",
                        help="read the database back with mdbtools and compare")
    args = parser.parse_args()

    if not os.path.isfile(args.template):
        sys.exit("make_access_db: the empty Jet 4 database %s is missing; give one with "
                 "--template (jet4-adox-minimal.mdb of the shared sample databases)"
                 % args.template)
    scratch = None
    csv_folder = args.csv
    if args.check and not csv_folder:
        scratch = tempfile.TemporaryDirectory(prefix="tvl-access-db.")
        csv_folder = scratch.name
    if csv_folder:
        os.makedirs(csv_folder, exist_ok=True)

    started = time.monotonic()
    try:
        with jet4_writer.Database(args.template, args.output) as db:
            def add(name, columns):
                table = db.add_table(name, columns)
                return CsvTable(table, csv_folder) if csv_folder else table

            shop = pos_data.Shop(args.seed, args.size)
            tables = {name: add(name, columns) for name, columns in pos_data.TABLES}
            shop.fill(tables, db.size_when_closed)
            for table in tables.values():
                if isinstance(table, CsvTable):
                    table.file.close()
            size = db.close(shop.last_date)
    except (FormatError, OSError) as e:
        sys.exit("make_access_db: %s" % e)
    elapsed = time.monotonic() - started
    rows = ", ".join("%s %d" % (t.name, t.rows) for t in db.tables)
    print("%s: %s (%d bytes) in %.1f s; rows: %s" % (args.output, mib(size), size, elapsed, rows))

    if args.check:
        import check_access_db
        ok = check_access_db.check(args.output, csv_folder)
        if scratch:
            scratch.cleanup()
        sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
