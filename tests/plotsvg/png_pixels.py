#!/usr/bin/env python3
"""Prints the colour of pixels of a PNG file, for the rendering tests.

    png_pixels.py FILE X Y [X Y ...]

prints "WIDTH HEIGHT" on the first line, then "R G B" for each pixel asked
for (alpha composited on white). Handles what rsvg-convert writes: 8-bit
RGB or RGBA, grey or grey+alpha, non-interlaced, all five row filters.
Standard library only (zlib).
"""
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG file: " + path)
    pos, idat = 8, b""
    width = height = depth = colour = interlace = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise SystemExit("unsupported PNG: depth %s colour type %s interlace %s" % (depth, colour, interlace))
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = prev[i]
            upleft = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 255
            elif kind == 4:
                line[i] = (line[i] + paeth(left, up, upleft)) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


def main():
    if len(sys.argv) < 2 or len(sys.argv) % 2 != 0:
        raise SystemExit(__doc__)
    width, height, channels, rows = decode(sys.argv[1])
    print(width, height)
    coords = [int(v) for v in sys.argv[2:]]
    for x, y in zip(coords[0::2], coords[1::2]):
        if not (0 <= x < width and 0 <= y < height):
            raise SystemExit("pixel %d,%d outside the %dx%d picture" % (x, y, width, height))
        px = rows[y][x * channels:(x + 1) * channels]
        if channels in (1, 2):
            rgb, alpha = [px[0]] * 3, (px[1] if channels == 2 else 255)
        else:
            rgb, alpha = list(px[:3]), (px[3] if channels == 4 else 255)
        # Composite on white so that transparent reads as background.
        print(*[(c * alpha + 255 * (255 - alpha)) // 255 for c in rgb])


if __name__ == "__main__":
    main()
