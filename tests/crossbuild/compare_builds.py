#!/usr/bin/env python3
"""The same bytes from two builds of rondelay, numfix and plotsvg.

From a fixed seed, makes a few hundred plot files and numfix inputs, runs
the programs of a reference build (the native x86-64 one) and of another
build (the arm64 one, through an emulator such as qemu-aarch64) on each with
the same parameters and environment (some runs with the variable 87 set),
standard input from /dev/null, each run in a folder of
its own that holds the same files under the same names, and compares byte for
byte: every file in the folder after the run, standard output, standard error
and the exit code. The one part allowed to differ is the code address of a
run-time error line ("Runtime error 205 at 0000:1A2B."), which names a place
in each build's own machine code: it is replaced by XXXX:XXXX on both sides.

plotsvg draws plot files of the same kind and scatter plot files that the
reference rondelay made from them, as SVG (with and without --exact and
--no-legend). Its PNG pictures are left out: their pixels come from the
system's rasterizing library, whose per-machine code paths are not ours.

Prints the first differences (case, parameters, and a hex dump of the first
differing region) and exits 1 on any; also fails when the runs do not reach
the paths they are made for (completed conversions, data-line errors, header
rejections, run-time errors), so that a pair of builds that both fail early
in the same way cannot pass.

  compare_builds.py --reference build/bin --other build-arm64/bin \\
      --emulator qemu-aarch64 [--seed 25] [--plots 300] [--fixes 120] [--draws 80]
"""

import argparse
import concurrent.futures
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

RUNTIME_ERROR_ADDRESS = re.compile(rb"(Runtime error \d{3} at )[0-9A-F]{4}:[0-9A-F]{4}")
RUN_SECONDS = 120

# ---------------------------------------------------------------------------
# Numbers as the files write them: plain, signed, bare points, exponents of
# every size, and the values at the edges of the double and the six-byte real
# (largest and smallest normal six-byte magnitudes about 1.7e38 and 2.9e-39).
EDGE_VALUES = [
    "0", "-0", "0.0", ".5", "-.5", "7.", "+3", "1E0", "1e-5", "-2.5E+3",
    "1.7976931348623157E+308", "1.7976931348623158E308", "1.8E308", "-1.7976931348623157e308",
    "2.2250738585072014E-308", "4.9E-324", "2.4703282292062328E-324", "1E-330", "1E-5000",
    "1.7014118346046923E38", "1.70141183460469E+38", "1.7014118346046924E38", "1.8E38",
    "-1.7014118346046923E38", "2.9387358770557188E-39", "2.938735877055718E-39",
    "1.4693679385278594E-39", "1E-40", "9.99999999999999999999E37", "1E4932", "1.1E4932",
    "123456789012345678901234567890", "0.000000000000000000000000000001",
    "3.14159265358979323846", "-273.15", "100", "-100", "65535", "-32768", "2147483647",
]
RUBBISH = ["abc", "E5", "-", "+", ".", "--5", "1.2.3", "1e", "$", "\t", "x1"]


def random_number(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return rng.choice(EDGE_VALUES)
    if kind == 1:
        return str(rng.randint(-1000, 1000))
    if kind == 2:
        return "%.*f" % (rng.randint(0, 6), rng.uniform(-500, 500))
    if kind == 3:
        return "%.*E" % (rng.randint(0, 20), rng.uniform(-9.99, 9.99) * 10.0 ** rng.randint(-320, 307))
    if kind == 4:
        return repr(rng.uniform(-50, 200))
    return "%.17g" % (rng.uniform(0.001, 99.0) * 10.0 ** rng.randint(-40, 40))


def plain_value(rng):
    """Plain data (levels in dB, field strengths) for a curve."""
    return "%.*f" % (rng.randint(0, 8), rng.uniform(-60, 60) if rng.random() < 0.5 else rng.uniform(0, 1e4))


class PlotMaker:
    """One plot file and its rondelay parameters per call."""

    def __init__(self, rng):
        self.rng = rng

    def eol(self):
        return b"\r\n" if self.rng.random() < 0.9 else self.rng.choice([b"\n", b"\r\n"])

    def number_line(self, text):
        r = self.rng
        lead = b""
        if r.random() < 0.15:
            lead += b"\r\n"  # empty lines in front of a number line are passed over
        if r.random() < 0.2:
            lead += r.choice([b"  ", b"\t", b" \t "])
        tail = r.choice([b"", b"", b"", b" points", b"\tcomment", b"  "])
        return lead + text.encode() + tail + b"\r\n"

    def header(self, curves, points):
        r = self.rng
        out = b""
        if r.random() < 0.5:
            out += self.number_line("-1")
            out += ("Title %d" % r.randint(0, 999)).encode() + b"\r\n"
            out += r.choice([b"", b"Second title", b"x" * 300]) + b"\r\n"
        if r.random() < 0.5:
            n = r.choice([0, 1, 3, 16, 16, 2, 5, 0, 1, 17, -2])
            out += self.number_line("-2") + self.number_line(str(n))
            for i in range(max(n, 0)):
                out += ("icon %d style %d" % (i, r.randint(0, 9))).encode() + b"\r\n"
        if r.random() < 0.5:
            out += self.number_line("-3")
            for _ in range(4):
                out += self.number_line(random_number(r) if r.random() < 0.5 else "%.3f" % r.uniform(-1e4, 1e4))
        if r.random() < 0.5:
            n = r.choice([0, 1, 2, 5, 25])
            out += self.number_line("-4") + self.number_line(str(n))
            for i in range(n):
                out += self.number_line(random_number(r) if r.random() < 0.3 else "%.2f" % r.uniform(-100, 100))
                out += self.number_line("%.2f" % r.uniform(-100, 100))
                out += ("label %d" % i).encode() + b"\r\n"
        if r.random() < 0.3:
            out += self.number_line("-5")
            for _ in range(r.randint(0, 4)):
                out += r.choice([b"skipped line", b"", b"123", b"-3"]) + b"\r\n"
            out += r.choice([b"End", b"e", b"E of block"]) + b"\r\n"
        if r.random() < 0.04:
            # A flag out of order (taken as the line count and rejected) or a
            # count below 1.
            out += self.number_line(r.choice(["-1", "-3", "0", "-7"]))
        else:
            out += self.number_line(str(curves))
        out += self.number_line(str(points))
        return out

    def data(self, curves, points):
        r = self.rng
        out = b""
        bad_at = None
        if r.random() < 0.08:
            bad_at = r.randrange(curves * points)
        short_by = r.randint(1, points) if r.random() < 0.06 else 0
        total = curves * points - short_by
        # A third of the files hold some numbers of every shape (edge values
        # among them), the others plain data only.
        spice = 0.05 if r.random() < 0.33 else 0.0
        words = r.random() < 0.3  # text around the numbers
        for k in range(total):
            if r.random() < 0.05:
                out += r.choice([b"B", b"D", b"b", b"d move", b"Break"]) + self.eol()
                if r.random() < 0.3:
                    out += b"d" + self.eol()
            if k == bad_at:
                text = r.choice(RUBBISH)
            else:
                text = random_number(r) if r.random() < spice else plain_value(r)
            lead = r.choice(["", "  ", "v=", "level "]) if words else ""
            tail = r.choice(["", " dB", ",1", "\t9"]) if words else ""
            out += (lead + text + tail).encode() + self.eol()
        if r.random() < 0.05:
            out += b"\x1a" + b"ignored after Ctrl-Z 1.0\r\n"
        return out

    def make(self):
        r = self.rng
        curves = r.choice([1, 1, 2, 3, 4])
        points = r.choice([2, 3, 5, 10, 36, 37, 100, r.randint(2, 400)])
        plot = self.header(curves, points) + self.data(curves, points)
        output_type = r.choice([0, 1, 2, 3] * 6 + [4, -1])
        if output_type in (1, 2):
            minimum = r.choice(["-40", "-60", "0", "-20.5", random_number(r)])
        else:
            minimum = r.choice(["0", "-10", "1", "0.001", random_number(r)])
        circles = r.choice(["0", "1", "4", "6", "10"] * 3 + ["-2"])
        step = r.choice(["10", "5", "0.5", "1", "0", "-3", random_number(r)])
        start, end = r.choice([
            ("0", "360"), ("90", "450"), ("0", "360.005"), ("-180", "180"),  # full turns
            ("0", "359.98"), ("360", "0"), ("0", "-360"), ("0", "180"),      # partial turns
            ("-45", "45"), ("10", "10"), ("0", "720"),
            (random_number(r), random_number(r)),
        ])
        args = ["in.dat" if r.random() < 0.5 else "in", "out", str(output_type), minimum,
                circles, step, start, end]
        extra = r.choice([[], [], [], ["/alt"], ["/ALT"], ["-a"], ["/x"], ["/x", "/alt"]])
        if r.random() < 0.04:
            args[r.randrange(3, 8)] = r.choice(RUBBISH[:4])  # a parameter that is no number
        if r.random() < 0.02:
            args[0] = "missing"
        return {"in.dat": plot}, args + extra


class FixMaker:
    """One numfix input and its parameters per call."""

    LINES = [".5", "-.5", "7.", "-7.", "   .25", "  - .5", "+.5", "+ 3", ".", "-.", "-", "", "   ",
             "3.14", "1.5 2.", ".5 .5", "5. ", "-+5", "+-5", "--.5", "  Title text", "\t.5", "1E5.",
             "  +  .", "- - .5"]

    def __init__(self, rng):
        self.rng = rng

    def make(self):
        r = self.rng
        eol = r.choice([b"\r\n", b"\r\n", b"\n", b"\r", b"\r\r\n"])
        lines = []
        for _ in range(r.choice([0, 1, 5, 50, 400, 3000])):
            kind = r.random()
            if kind < 0.5:
                lines.append(r.choice(self.LINES))
            elif kind < 0.8:
                lines.append(" " * r.randint(0, 3) + r.choice(["", "-", "+"]) + " " * r.randint(0, 2)
                             + random_number(r))
            elif kind < 0.9:
                lines.append("x" * r.randint(250, 600) + r.choice(["", "."]))  # cut at 255
            else:
                lines.append(" " * r.randint(200, 300) + ".5")
        body = eol.join(line.encode() for line in lines)
        if r.random() < 0.7:
            body += eol
        if r.random() < 0.1:
            cut = r.randint(0, len(body))
            body = body[:cut] + b"\x1a" + body[cut:]
        args = [r.choice(["data", "data.dat"]), r.choice(["fixed", "fixed.dat", "out.txt"])]
        if r.random() < 0.03:
            args[0] = "nothing"
        return {"data.dat": body}, args


# ---------------------------------------------------------------------------

def run_case(command, files, args, environment, folder):
    os.makedirs(folder)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    with open(os.devnull, "rb") as devnull:
        try:
            done = subprocess.run(command + args, cwd=folder, stdin=devnull, capture_output=True,
                                  env=environment, timeout=RUN_SECONDS)
            code = done.returncode
            out, err = done.stdout, done.stderr
        except subprocess.TimeoutExpired as e:
            code, out, err = "timeout", e.stdout or b"", e.stderr or b""
    result = {"exit code": str(code).encode(),
              "stdout": RUNTIME_ERROR_ADDRESS.sub(rb"\1XXXX:XXXX", out),
              "stderr": RUNTIME_ERROR_ADDRESS.sub(rb"\1XXXX:XXXX", err)}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            result["file " + name] = f.read()
    return result


def scatter_file(reference, files, args, environment):
    """The scatter plot file the reference rondelay makes of a plot file, or
    None where the run makes none."""
    folder = tempfile.mkdtemp(prefix="compare_builds_scatter_")
    try:
        result = run_case([os.path.abspath(os.path.join(reference, "rondelay"))], files, args, environment,
                          os.path.join(folder, "run"))
        return result.get("file out.dat") if result["exit code"] == b"0" else None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def first_difference(a, b):
    n = min(len(a), len(b))
    for i in range(n):
        if a[i] != b[i]:
            return i
    return n


def hex_region(data, at):
    start = max(0, at - 32) & ~15
    lines = []
    for row in range(start, min(len(data), at + 48), 16):
        chunk = data[row:row + 16]
        lines.append("    %08x  %-48s %s" % (row, " ".join("%02x" % c for c in chunk),
                                             "".join(chr(c) if 32 <= c < 127 else "." for c in chunk)))
    return "\n".join(lines) if lines else "    (empty)"


def describe(case_name, args, ref, other):
    text = ["DIFFER %s: %s" % (case_name, " ".join(shlex.quote(a) for a in args))]
    for key in sorted(set(ref) | set(other)):
        a, b = ref.get(key), other.get(key)
        if a == b:
            continue
        if a is None or b is None:
            text.append("  %s: only in the %s run" % (key, "reference" if b is None else "other"))
            continue
        at = first_difference(a, b)
        text.append("  %s: first difference at byte %d (lengths %d and %d)" % (key, at, len(a), len(b)))
        text.append("   reference:\n" + hex_region(a, at))
        text.append("   other:\n" + hex_region(b, at))
    return "\n".join(text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--reference", required=True, help="folder of the reference rondelay, numfix and plotsvg")
    parser.add_argument("--other", required=True, help="folder of the build compared with it")
    parser.add_argument("--emulator", default="", help="command in front of the other build's programs")
    parser.add_argument("--seed", type=int, default=25)
    parser.add_argument("--plots", type=int, default=300)
    parser.add_argument("--fixes", type=int, default=120)
    parser.add_argument("--draws", type=int, default=80)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--show", type=int, default=5, help="differences printed in full")
    opts = parser.parse_args()

    rng = random.Random(opts.seed)
    cases = []
    plots, fixes = PlotMaker(rng), FixMaker(rng)
    # The variable 87 chooses the software arithmetic (any value but one
    # beginning with Y), which changes the error number of a logarithm of 0.
    base = {k: v for k, v in os.environ.items() if k != "87"}

    def environment():
        choice = rng.random()
        return dict(base, **{"87": "N"}) if choice < 0.15 else dict(base, **{"87": "Y"}) if choice < 0.2 else base

    for i in range(opts.plots):
        files, args = plots.make()
        cases.append(("plot%03d" % i, "rondelay", files, args, environment()))
    for i in range(opts.fixes):
        files, args = fixes.make()
        cases.append(("fix%03d" % i, "numfix", files, args, environment()))

    for i in range(opts.draws):
        files, args = plots.make()
        picture = {"in.dat": files["in.dat"]}
        if i % 2 == 0:
            args[:2] = ["in.dat", "out.dat"]
            scatter = scatter_file(opts.reference, files, args, base)
            if scatter is not None:
                picture = {"in.dat": scatter}
        options = rng.choice([[], [], ["--exact"], ["--no-legend"], ["--exact", "--no-legend"]])
        cases.append(("draw%03d" % i, "plotsvg", picture, options + ["in.dat", "picture.svg"], base))

    emulator = shlex.split(opts.emulator)
    work = tempfile.mkdtemp(prefix="compare_builds_")

    def both(case):
        name, program, files, args, env = case
        ref = run_case([os.path.abspath(os.path.join(opts.reference, program))], files, args, env,
                       os.path.join(work, "reference", name))
        other = run_case(emulator + [os.path.abspath(os.path.join(opts.other, program))], files, args, env,
                         os.path.join(work, "other", name))
        shutil.rmtree(os.path.join(work, "reference", name))
        shutil.rmtree(os.path.join(work, "other", name))
        return case, ref, other

    differ = 0
    codes = {}
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=opts.jobs) as pool:
            for (name, program, files, args, env), ref, other in pool.map(both, cases):
                code = ref["exit code"].decode()
                codes[(program, code)] = codes.get((program, code), 0) + 1
                if ref != other:
                    differ += 1
                    if differ <= opts.show:
                        shown = ["87=" + env["87"]] if "87" in env else []
                        print(describe("%s (%s)" % (name, program), shown + [program] + args, ref, other), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("exit codes of the reference runs: " +
          ", ".join("%s %s: %d" % (p, c, n) for (p, c), n in sorted(codes.items())))
    # The runs must reach every path they are made for; otherwise equality
    # says little (two builds that both stop at the start agree).
    needed = {("rondelay", "0"): len(cases) // 5, ("rondelay", "1"): 5, ("rondelay", "205"): 1,
              ("rondelay", "200"): 1, ("rondelay", "207"): 1,
              ("numfix", "0"): opts.fixes // 2, ("plotsvg", "0"): opts.draws // 2}
    short = [("%s exit %s" % key, codes.get(key, 0), n) for key, n in needed.items() if codes.get(key, 0) < n]
    for what, got, n in short:
        print("too few runs reach %s: %d, need %d" % (what, got, n))
    print("compare_builds: %d runs equal, %d differ (seed %d)" % (len(cases) - differ, differ, opts.seed))
    return 1 if differ or short else 0


if __name__ == "__main__":
    sys.exit(main())
