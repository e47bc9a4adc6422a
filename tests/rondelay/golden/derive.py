#!/usr/bin/env python3
"""A second, independent derivation of rondelay's output, for reviewing the
golden files by hand. Needs python3-mpmath. Not run by the test suite.

    derive.py INPUT EXPECTED TYPE MIN CIRCLES STEP MIN_ANGLE MAX_ANGLE [alt]

It reads the plot file INPUT (header blocks -1 to -4, plain number lines,
marker lines), works every number out with exact rational arithmetic rounded
the way the x87 rounds (64-bit significands) and the way doubles are stored
(53 bits), takes sin, cos and ln from mpmath at 200 bits rounded to 64, formats
reals with the 18-digit / 15-digit rule, and compares its lines with the file
EXPECTED. Every line that differs is printed; the exit code is the count.
"""
import sys
from fractions import Fraction as F

from mpmath import mp, mpf, sin as msin, cos as mcos, log as mlog, pi as mpi

mp.prec = 200


def round_bits(x, bits):
    """x rounded to a binary significand of the given bits, ties to even."""
    x = F(x)
    if x == 0:
        return x
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if F(2) ** e > a:
        e -= 1
    scaled = a / F(2) ** (e - bits + 1)
    q, r = divmod(scaled.numerator, scaled.denominator)
    if 2 * r > scaled.denominator or (2 * r == scaled.denominator and q % 2 == 1):
        q += 1
    return sign * F(q) * F(2) ** (e - bits + 1)


def ext(x):
    return round_bits(x, 64)


def dbl(x):
    return round_bits(x, 53)


def to_mpf(x):
    return mpf(x.numerator) / x.denominator


def from_mpf(v):
    sign, m, e, _ = mpf(v)._mpf_
    return (-1 if sign else 1) * F(int(m)) * F(2) ** int(e)


def sinl(t):
    return ext(from_mpf(msin(to_mpf(t))))


def cosl(t):
    return ext(from_mpf(mcos(to_mpf(t))))


PI = ext(from_mpf(mpi))

# --- six-byte reals --------------------------------------------------------


def to_six(x):
    """NarrowToSixByte: the top 40 bits plus the first dropped bit."""
    x = ext(x)
    if x == 0:
        return F(0)
    sign = -1 if x < 0 else 1
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if F(2) ** e > a:
        e -= 1
    if e + 129 <= 0:
        return F(0)
    m = a / F(2) ** (e - 63)  # 64-bit integer significand
    assert m.denominator == 1
    m = m.numerator
    top = (m >> 24) + ((m >> 23) & 1)
    if top == 1 << 40:
        top = 1 << 39
        e += 1
    assert e + 129 < 256, "run-time error 205"
    return sign * F(top) * F(2) ** (e - 39)


LN10 = F(316464885461, 2 ** 37)


def log10real(x):
    ln = ext(from_mpf(mlog(to_mpf(x))))
    return to_six(ext(ln / LN10))


# --- number text -----------------------------------------------------------

POW_CONST = [ext(F(10) ** (8 * 2 ** k)) for k in range(9)]
POW_4096 = ext(F(10) ** 4096)


def scale_pow10(x, n):
    if n > 4096:
        x, n = ext(x * POW_4096), n - 4096
    elif n < -4096:
        x, n = ext(x / POW_4096), n + 4096
    if n == 0:
        return x
    a = abs(n)
    p = F(10 ** (a % 8))
    d, k = a // 8, 0
    while d:
        if d & 1:
            p = ext(p * POW_CONST[k])
        d >>= 1
        k += 1
    return ext(x * p) if n > 0 else ext(x / p)


def round_int_even(x):
    q, r = divmod(x.numerator, x.denominator)
    if 2 * r > x.denominator or (2 * r == x.denominator and q % 2 == 1):
        q += 1
    return q


def real_to_digits(x):
    a = abs(x)
    e2 = a.numerator.bit_length() - a.denominator.bit_length()
    if F(2) ** e2 > a:
        e2 -= 1
    E = (e2 * 19728) >> 16
    y = F(round_int_even(scale_pow10(a, 17 - E)))
    if y >= 10 ** 18:
        y = ext(y / 10)
        E += 1
    y = round_int_even(F(y))
    return "%018d" % y, E


def round_digits(digits, E, k):
    if k < 0:
        return "", E
    if k >= 18:
        return digits, E
    kept = [int(c) for c in digits[:k]]
    if int(digits[k]) >= 5:
        i = k - 1
        while i >= 0 and kept[i] == 9:
            kept.pop()
            i -= 1
        if i < 0:
            return "1", E + 1
        kept[i] += 1
    return "".join(map(str, kept)), E


def format_real(x, negative_zero=False, width=23, decimals=-1):
    x = F(x)
    neg = x < 0 or (x == 0 and negative_zero)
    if decimals >= 0:
        D = min(decimals, 18)
    else:
        D = -min(max(width - 8, 2), 18)
    digits, E = "", 0
    if x != 0:
        digits, E = real_to_digits(x)
        if D >= 0 and E >= 36:
            D = -18
        k = -D if D < 0 else D + E + 1
        digits, E = round_digits(digits, E, k)
    dig = lambda i: digits[i] if i < len(digits) else "0"
    if D < 0:
        s = ("-" if neg else " ") + dig(0) + "." + "".join(dig(i) for i in range(1, -D))
        s += "E" + ("+" if E >= 0 else "-") + "%04d" % abs(E)
    else:
        s = "-" if neg else ""
        if E < 0:
            s += "0"
            pos = 0
        else:
            s += "".join(dig(i) for i in range(E + 1))
            pos = E + 1
        if D > 0:
            s += "."
            zeros = min(-E - 1, D) if E < 0 else 0
            s += "0" * zeros
            s += "".join(dig(pos + i) for i in range(D - zeros))
    return s.rjust(width)


def parse_real(text):
    """The real syntax for plain decimals: digits accumulated exactly, one
    scaling by a power of ten, rounded to 64 bits."""
    t = text.strip()
    neg = t.startswith("-")
    t = t.lstrip("+-")
    exp = 0
    if "e" in t.lower():
        t, e = t.lower().split("e")
        exp = int(e or "0")
    whole, _, frac = t.partition(".")
    acc = F(int((whole + frac) or "0"))
    v = scale_pow10(ext(acc), exp - len(frac))
    return -v if neg else v


# --- the converter ---------------------------------------------------------


class Signed:
    """A value with a sign flag, so that negative zero survives."""

    def __init__(self, v, neg0=False):
        self.v, self.neg0 = F(v), neg0


def mul_sign(a, b_value, b_negative):
    """a * b for a Signed a and a plain b, tracking the sign of a zero."""
    v = ext(a.v * b_value)
    neg = (a.v < 0 or a.neg0) != b_negative
    return v, v == 0 and neg


def write_point(lines, alt, r, theta):
    if not alt:
        theta = dbl(PI / 2 - theta)
    s, c = sinl(theta), cosl(theta)
    x, xneg = mul_sign(r, s, s < 0 or (s == 0 and theta < 0))
    y, yneg = mul_sign(r, c, c < 0)
    lines.append(format_real(x, xneg))
    lines.append(format_real(y, yneg))


def main(argv):
    infile, expected = argv[1], argv[2]
    out_type, min_, circles, step = int(argv[3]), dbl(parse_real(argv[4])), int(argv[5]), dbl(parse_real(argv[6]))
    a0, a1 = dbl(parse_real(argv[7])), dbl(parse_real(argv[8]))
    alt = any(("a" in p.lower()) for p in argv[9:])
    factor = {0: None, 1: F(10), 2: F(20), 3: F(1)}[out_type]
    closed = abs(ext(ext(a1 - a0) - 360)) < ext(F(1, 100))
    # angle * pi, then / 180: each step rounded to 64 bits, the result to 53.
    a0, a1 = dbl(ext(ext(a0 * PI) / 180)), dbl(ext(ext(a1 * PI) / 180))
    raw = open(infile, "rb").read().decode("latin-1").split("\r\n")
    lines_in = iter(raw)
    out = []
    first = next(lines_in).strip()
    while first in ("-1", "-2", "-3", "-4", "-5"):
        if first == "-5":
            while next(lines_in)[:1].upper() != "E":
                pass
            first = next(lines_in).strip()
            continue
        out.append(first)
        if first == "-1":
            out += [next(lines_in), next(lines_in)]
        elif first == "-2":
            n = int(next(lines_in).split()[0]); out.append(str(n))
            out += [next(lines_in) for _ in range(n)]
        elif first == "-3":
            out += [format_real(to_six(parse_real(next(lines_in).split()[0]))) for _ in range(4)]
        elif first == "-4":
            n = int(next(lines_in).split()[0]); out.append(str(n))
            for _ in range(n):
                out.append(format_real(to_six(parse_real(next(lines_in).split()[0]))))
                out.append(format_real(to_six(parse_real(next(lines_in).split()[0]))))
                out.append(next(lines_in))
        first = next(lines_in).strip()
    curves = int(first.split()[0])
    npts = int(next(lines_in).split()[0])
    head_points = npts + (1 if closed else 0)
    out += [str(curves + 36 + circles), str(head_points)]
    patterns = [255, 170, 238, 252, 204, 250, 246, 250]
    for k in range(1, curves + 1):
        if k > 1:
            out.append(str(head_points))
        out += ["y", "n"]
        if k > 1:
            out.append("dotted %d" % patterns[(k - 1) % 8])
        values = []
        for _ in range(npts):
            line = next(lines_in)
            for _ in range(2):
                if line[:1] in ("B", "D", "b", "d"):
                    line = next(lines_in)
            values.append(dbl(parse_real(line)) if line.strip() else F(0))
        pts = []
        for v in values:
            if factor is not None:
                if v > 0 or factor == 20:
                    v = log10real(to_six(abs(v)))
                else:
                    v = dbl(ext(min_ / factor))
                v = dbl(ext(v * factor))
            v = dbl(ext(v - min_))
            pts.append(Signed(max(v, F(0))))
        for j in range(1, npts + 1):
            theta = dbl(ext(ext(ext(a1 - a0) * ext(F(j - 1, npts - 1))) + a0))
            write_point(out, alt, pts[j - 1], theta)
        if closed:
            write_point(out, alt, pts[0], a0)
    grid_r = dbl(ext(ext(F(6, 5)) * ext(circles * step)))
    label_r = dbl(ext(ext(F(105, 100)) * grid_r))
    shift = ext(circles * ext(ext(F(3, 100)) * step))
    shift_neg = False  # circles >= 0 and step >= 0 in the golden runs
    for k in range(36):
        theta = dbl(ext(ext(PI * 10 * k) / 180))
        if k % 3 == 0:
            out.append("-1")
            t = theta if alt else dbl(PI / 2 - theta)
            s, c = sinl(t), cosl(t)
            x, xneg = mul_sign(Signed(label_r), s, s < 0)
            # x - shift: a zero minus a zero is negative only for -0 - (+0).
            x, xneg = ext(x - shift), (x == 0 and shift == 0 and xneg and not shift_neg)
            out.append(format_real(x, xneg))
            out.append(format_real(*mul_sign(Signed(label_r), c, c < 0)))
            out.append(str(10 * k))
        if k % 9:
            out += ["-2", "-3", "1"]
        out += ["2", "y", "n"]
        write_point(out, alt, Signed(0), theta)
        write_point(out, alt, Signed(grid_r), theta)
    for i in range(1, circles + 1):
        out.append("-1")
        out.append(format_real(ext(circles * ext(ext(F(1, 100)) * step))))
        out.append(format_real(ext(shift + ext(step * i))))
        out.append(format_real(ext(ext(i * step) + min_), width=10, decimals=1).lstrip(" "))
        out += ["-3", "1", "361", "y", "n"]
        r = dbl(i * step)
        for j in range(361):
            write_point(out, alt, Signed(r), dbl(ext(ext(PI * j) / 180)))
    got = open(expected, "rb").read().decode("latin-1").split("\r\n")
    if got and got[-1] == "":
        got.pop()
    bad = 0
    for n in range(max(len(out), len(got))):
        a = out[n] if n < len(out) else "<missing>"
        b = got[n] if n < len(got) else "<missing>"
        if a != b:
            bad += 1
            print("line %d: derived [%s] file [%s]" % (n + 1, a, b))
    print("%d lines derived, %d in the file, %d differ" % (len(out), len(got), bad))
    return min(bad, 255)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
