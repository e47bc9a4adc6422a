#!/usr/bin/env python3
"""--help and --version of the three programs, one style for all: the usage
and "See NAME(1)." on standard output with exit code 0; a write that fails
(a full disk, a pipe that no one reads) gives one line on standard error and
exit code 1.
  usage: options_test.py RONDELAY NUMFIX PLOTSVG"""
import os
import subprocess
import sys
import unittest

PROGRAMS = dict(zip(("rondelay", "numfix", "plotsvg"), sys.argv[1:4]))
LICENCE = "Copyright (c) 2026 The rondelay and numfix authors. MIT License.\n"

# Lines each help must hold, besides the common ones, with the reason.
KEY_LINES = {
    "rondelay": [
        "Usage: rondelay [--force] [--atomic] [--progress | --no-progress]\n"
        "                infile outfile output_type min num_circles step\n",  # the legacy parameter names
        "0 degrees lies along +x (to the right) and angles grow counter-clockwise;\n",  # as the output has it
        "with /alt, 0 degrees points up (+y) and angles grow clockwise.\n",
        "Parameters missing from the command line are asked for",  # the prompts
        "  output_type  how a value v becomes a radius: 0 v itself (linear),\n",
        "  -f, --force    replace an existing outfile without asking",  # for scripts
        "      --atomic   write into a temporary file beside outfile",  # for scripts
        "Options may stand anywhere on the command line; -- ends them",
        "- is standard input",
    ],
    "numfix": ["Usage: numfix [--atomic] [--progress | --no-progress] [INPUT [OUTPUT]]\n",
               "Options may stand anywhere on the command line; -- ends them", "Names missing from the command line are asked for.",
               "- is standard input\n", "- is standard output",
               "      --atomic       write into a temporary file beside OUTPUT"],
    "plotsvg": ["Usage: plotsvg [OPTIONS] INFILE [OUTFILE]\n", "without parameters this\nhelp is shown.",
                "      --format=svg|png|html  the kind of picture",  # PNG pictures, the page
                "      --width=PIXELS    the picture's width",  # pictures for reports
                "      --progress        show the progress line on standard error",
                "Example: plotsvg antenna_polar.dat antenna_polar.png\n",
                "- is standard input\n"],
}
COMMON_LINES = [
    "  -h, --help     show this help and exit\n",
    "      --version  show the version and exit\n",
    "\nExit status: 0 ",
]


def run(program, args, **kwargs):
    return subprocess.run([PROGRAMS[program]] + args, stdin=subprocess.DEVNULL,
                          capture_output="stdout" not in kwargs, timeout=20, **kwargs)


class HelpAndVersion(unittest.TestCase):
    def test_help_holds_the_key_lines(self):
        for program in PROGRAMS:
            for option in ("--help", "-h"):
                with self.subTest(program=program, option=option):
                    r = run(program, [option])
                    self.assertEqual(r.returncode, 0)
                    self.assertEqual(r.stderr, b"")
                    text = r.stdout.decode()
                    self.assertTrue(text.startswith("Usage: " + program), text)
                    for line in KEY_LINES[program] + COMMON_LINES:
                        self.assertIn(line, text)
                    self.assertTrue(text.endswith("\n\nSee %s(1).\n" % program), text)
                    self.assertTrue(all(len(l) <= 79 for l in text.splitlines()), "fits 80 columns")

    def test_version_is_the_version_then_the_licence(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                r = run(program, ["--version"])
                self.assertEqual(r.returncode, 0)
                self.assertEqual(r.stdout.decode(), "%s 1.0.0\n%s" % (program, LICENCE))

    def test_full_disk_is_reported(self):
        for program in PROGRAMS:
            for option in ("--help", "--version"):
                with self.subTest(program=program, option=option), open("/dev/full", "wb") as full:
                    r = run(program, [option], stdout=full, stderr=subprocess.PIPE)
                    self.assertEqual(r.returncode, 1)
                    self.assertEqual(r.stderr.decode(), program + ": write error: No space left on device\n")

    def test_closed_pipe_is_reported(self):
        # The reading end is closed before the program starts: its first
        # write fails (EPIPE) instead of ending it by SIGPIPE.
        for program in PROGRAMS:
            with self.subTest(program=program):
                read_end, write_end = os.pipe()
                os.close(read_end)
                try:
                    r = run(program, ["--help"], stdout=write_end, stderr=subprocess.PIPE)
                finally:
                    os.close(write_end)
                self.assertEqual(r.returncode, 1)
                self.assertEqual(r.stderr.decode(), program + ": write error: Broken pipe\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
