#!/usr/bin/env python3
"""Writes a Windows icon holding each picture at the three depths: 16 colours, 24-bit and
32-bit, the masks made from the pictures' transparency. A picture of 256 pixels goes in once, as
the PNG file itself, the form in which Windows (from Vista on) reads that size.

    make-icon.py OUT.ico PICTURE.png...      (pictures read through ImageMagick's convert)
"""
import struct
import subprocess
import sys

# The 16 colours every Windows display has, in the order of the system's palette.
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def rgba_rows(path):
    size = subprocess.run(['identify', '-format', '%w %h', path], check=True,
                          capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    data = subprocess.run(['convert', path, '-depth', '8', 'rgba:-'], check=True,
                          capture_output=True).stdout
    return width, height, [[tuple(data[(y * width + x) * 4:(y * width + x) * 4 + 4])
                            for x in range(width)] for y in range(height)]


def nearest(rgb):
    return min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(rgb, VGA[i])))


def padded(row):
    return row + b'\0' * (-len(row) % 4)


def image(width, height, rows, bits):
    """The DIB of one icon image: header, palette, colour bits and mask, rows bottom-up."""
    header = struct.pack('<IiiHHIIiiII', 40, width, height * 2, 1, bits, 0, 0, 0, 0,
                         16 if bits == 4 else 0, 0)
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in VGA) if bits == 4 else b''
    colour, mask = b'', b''
    for row in reversed(rows):
        if bits == 4:
            indexes = [nearest(p[:3]) if p[3] >= 128 else 0 for p in row] + [0]
            line = bytes(indexes[i] << 4 | indexes[i + 1] for i in range(0, width, 2))
        elif bits == 24:
            line = b''.join(struct.pack('<BBB', b, g, r) if a >= 128 else b'\0\0\0'
                            for r, g, b, a in row)
        else:
            line = b''.join(struct.pack('<BBBB', b, g, r, a) for r, g, b, a in row)
        colour += padded(line)
        bitsline = 0
        for p in row:
            bitsline = bitsline << 1 | (p[3] < 128)
        bitsline <<= -width % 8
        mask += padded(bitsline.to_bytes((width + 7) // 8, 'big'))
    return header + palette + colour + mask


def main(out, pictures):
    entries = []
    for path in pictures:
        width, height, rows = rgba_rows(path)
        if width >= 256:
            with open(path, 'rb') as f:
                entries.append((width, height, 32, f.read()))
            continue
        for bits in (4, 24, 32):
            entries.append((width, height, bits, image(width, height, rows, bits)))
    directory = struct.pack('<HHH', 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = b''
    for width, height, bits, data in entries:
        directory += struct.pack('<BBBBHHII', width % 256, height % 256, 16 if bits == 4 else 0,
                                 0, 1, bits, len(data), offset + len(body))
        body += data
    with open(out, 'wb') as f:
        f.write(directory + body)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2:])
