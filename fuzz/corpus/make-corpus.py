#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: small valid backups of several kinds and damaged
ones. The files are kept in the repository; run this only to change them."""
import os
import random
import zlib

here = os.path.dirname(os.path.abspath(__file__))


def records(size, seed):
    """Bytes shaped like an Access table: repeated fields with a little noise."""
    rnd = random.Random(seed)
    names = [b"Cafe expresso", b"Pao de queijo", b"Agua mineral", b"Refrigerante lata"]
    out = bytearray()
    while len(out) < size:
        out += b"ITEM" + rnd.choice(names) + b"|%d|%d\x00" % (rnd.randrange(100000), rnd.randrange(50))
        out.append(rnd.randrange(256))
    return bytes(out[:size])


def deflate(data, level=9, zdict=None):
    c = zlib.compressobj(level, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY, **({"zdict": zdict} if zdict else {}))
    return c.compress(data) + c.flush()


def write(folder, name, data):
    os.makedirs(os.path.join(here, folder), exist_ok=True)
    with open(os.path.join(here, folder, name), "wb") as f:
        f.write(data)


jet = b"\x00\x01\x00\x00Standard Jet DB\x00" + records(400, 1)
db = records(6000, 2)
good = deflate(db)

restore = {
    "empty-database.Tvl": deflate(b""),
    "jet-header.Tvl": deflate(jet),
    "records.Tvl": good,
    # Expands past the codec's 65,536-byte pieces from a few hundred bytes.
    "zeros-200000.Tvl": deflate(bytes(200000)),
    "level-1.Tvl": deflate(db, 1),
    "stored.Tvl": deflate(jet, 0),
    "default-level.Tvl": deflate(db, 6),
    "truncated.Tvl": good[: len(good) // 2],
    "header-only.Tvl": good[:2],
    "wrong-adler.Tvl": good[:-1] + bytes([good[-1] ^ 1]),
    "flipped-bit.Tvl": good[:100] + bytes([good[100] ^ 0x10]) + good[101:],
    "preset-dictionary.Tvl": deflate(jet, 9, b"Zorvana"),
    "trailing-bytes.Tvl": good + b"\x00junk",
    "not-zlib.mdb": jet,
}
for name, data in restore.items():
    write("restore", name, data)

roundtrip = {
    "empty": b"",
    "jet-header": jet,
    "records": records(3000, 3),
    "random": random.Random(4).randbytes(2000),
}
for name, data in roundtrip.items():
    write("roundtrip", name, data)
