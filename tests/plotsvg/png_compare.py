#!/usr/bin/env python3
"""Compares two renderings of one picture, for the browser test.

    png_compare.py A.png B.png WIDTH

prints "WIDTH_A HEIGHT_A WIDTH_B HEIGHT_B" on the first line; when the
sizes agree, both pictures are scaled down to WIDTH pixels wide (each pixel
the mean of the box of pixels it covers, alpha composited on white) and the
second line gives the number of pixels compared and the fraction of them
that differ: a pixel differs when one of its channels differs by more than
16 of 255. Standard library only (png_pixels.py decodes).
"""
import sys

from png_pixels import decode


def on_white(path):
    """The picture as rows of (r, g, b) tuples composited on white."""
    width, height, channels, rows = decode(path)
    picture = []
    for line in rows:
        out = []
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if channels in (1, 2):
                rgb, alpha = [px[0]] * 3, (px[1] if channels == 2 else 255)
            else:
                rgb, alpha = list(px[:3]), (px[3] if channels == 4 else 255)
            out.append(tuple((c * alpha + 255 * (255 - alpha)) // 255 for c in rgb))
        picture.append(out)
    return width, height, picture


def scaled(width, height, picture, new_width):
    """Box-filtered to new_width, the height in proportion."""
    new_height = max(1, round(height * new_width / width))
    result = []
    for ny in range(new_height):
        y0, y1 = ny * height // new_height, max(ny * height // new_height + 1, (ny + 1) * height // new_height)
        row = []
        for nx in range(new_width):
            x0, x1 = nx * width // new_width, max(nx * width // new_width + 1, (nx + 1) * width // new_width)
            sums, n = [0, 0, 0], 0
            for y in range(y0, y1):
                line = picture[y]
                for x in range(x0, x1):
                    r, g, b = line[x]
                    sums[0] += r
                    sums[1] += g
                    sums[2] += b
                    n += 1
            row.append(tuple(s / n for s in sums))
        result.append(row)
    return result


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    new_width = int(sys.argv[3])
    wa, ha, a = on_white(sys.argv[1])
    wb, hb, b = on_white(sys.argv[2])
    print(wa, ha, wb, hb)
    if (wa, ha) != (wb, hb):
        return
    sa, sb = scaled(wa, ha, a, new_width), scaled(wb, hb, b, new_width)
    total = differing = 0
    for row_a, row_b in zip(sa, sb):
        for pa, pb in zip(row_a, row_b):
            total += 1
            if max(abs(ca - cb) for ca, cb in zip(pa, pb)) > 16:
                differing += 1
    print(total, differing / total)


if __name__ == "__main__":
    main()
