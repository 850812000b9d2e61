#!/usr/bin/env python3
"""Writes the backup of a large, mostly empty database without writing the database itself.

    sparse_backup.py DATABASE MIB OUTPUT

The database stands for DATABASE followed by zero bytes up to MIB mebibytes, like an Access
file with many free pages. The backup is one zlib stream of it at level 1: a few megabytes for a
4 GiB database, made in seconds, so that a restore of that size can be measured without a
full-size input on the disk. Memory stays bounded: the data goes through in 1 MiB pieces.
"""

import sys
import zlib

PIECE = 1024 * 1024


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: sparse_backup.py DATABASE MIB OUTPUT")
    database, total, output = sys.argv[1], int(sys.argv[2]) * PIECE, sys.argv[3]
    compressor = zlib.compressobj(1)
    written = 0
    with open(database, "rb") as source, open(output, "wb") as out:
        while written < total:
            piece = source.read(min(PIECE, total - written))
            if not piece:
                break
            out.write(compressor.compress(piece))
            written += len(piece)
        zeros = bytes(PIECE)
        while written < total:
            n = min(PIECE, total - written)
            out.write(compressor.compress(zeros[:n]))
            written += n
        out.write(compressor.flush())


if __name__ == "__main__":
    main()
