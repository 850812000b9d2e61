#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: small valid backups of several kinds and damaged
ones. The files are kept in the repository; run this only to change them."""
import os
import random
import struct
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


class Bits:
    """A deflate bit stream: fields least significant bit first, Huffman codes most significant
    bit first."""

    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits += [(value >> i) & 1 for i in range(count)]

    def code(self, code, length):
        self.bits += [(code >> i) & 1 for i in reversed(range(length))]

    def bytes(self):
        padded = self.bits + [0] * (-len(self.bits) % 8)
        return bytes(sum(b << i for i, b in enumerate(padded[n:n + 8])) for n in range(0, len(padded), 8))


def canonical(lengths):
    codes, code = {}, 0
    for length in range(1, 16):
        for symbol, l in enumerate(lengths):
            if l == length:
                codes[symbol] = (code, length)
                code += 1
        code <<= 1
    return codes


def dynamic_stream(code_lengths, litlen, dist, literals):
    """One final dynamic block, hand-made: the code of code lengths (symbol: length), the lengths of
    the literal/length and distance codes, and literals; then zlib's header and Adler-32."""
    order = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]
    cl = [code_lengths.get(s, 0) for s in range(19)]
    ncl = max(4, max(i for i, s in enumerate(order) if cl[s]) + 1)
    b = Bits()
    b.put(1, 1)
    b.put(2, 2)
    b.put(len(litlen) - 257, 5)
    b.put(len(dist) - 1, 5)
    b.put(ncl - 4, 4)
    for i in range(ncl):
        b.put(cl[order[i]], 3)
    clc = canonical(cl)
    lengths = litlen + dist
    i = 0
    while i < len(lengths):
        run = 0
        while i + run < len(lengths) and lengths[i + run] == 0 and run < 138:
            run += 1
        if run >= 11:
            b.code(*clc[18])
            b.put(run - 11, 7)
            i += run
        else:
            b.code(*clc[lengths[i]])
            i += 1
    llc = canonical(litlen)
    for c in literals:
        b.code(*llc[c])
    b.code(*llc[256])
    data = bytes(literals)
    return b"\x78\xda" + b.bytes() + struct.pack(">I", zlib.adler32(data))


def litlen(**lengths):
    codes = [0] * 257
    for symbol, length in lengths.items():
        codes[256 if symbol == "end" else ord(symbol)] = length
    return codes


# Where the two inflaters part: Huffman codes with unused codes, which ISA-L decodes and zlib
# refuses, and one with too many codes, which both refuse.
inflaters = {
    "incomplete-literals.Tvl": dynamic_stream({0: 1, 2: 2, 18: 2}, litlen(A=2, end=2), [0], b"AAAA"),
    "incomplete-distances.Tvl": dynamic_stream({0: 1, 1: 2, 2: 3, 18: 3}, litlen(A=1, end=1), [2, 0], b"AAAA"),
    "incomplete-code-lengths.Tvl": dynamic_stream({0: 2, 1: 2, 18: 2}, litlen(A=1, end=1), [0], b"AAAA"),
    "oversubscribed-literals.Tvl": dynamic_stream({0: 1, 1: 2, 18: 2}, litlen(A=1, B=1, end=1), [0], b"AAAA"),
    "two-streams.Tvl": good + deflate(jet),
    "dictionary-id-only.Tvl": deflate(jet, 9, b"Zorvana")[:6],
}
for name, data in inflaters.items():
    write("inflaters", name, data)
