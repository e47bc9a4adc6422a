#!/usr/bin/env python3
"""The layer check on small trees written here: a clean tree passes, and
each bad include is reported at its file and line.

    check_layers_test.py CHECK_LAYERS_PY
"""

import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "tools", "check_layers.py")
found = importlib.util.spec_from_file_location("check_layers", CHECKER)
check_layers = importlib.util.module_from_spec(found)
found.loader.exec_module(check_layers)

# A tree that keeps every rule, with one file of each kind of include.
CLEAN = {
    "platform/console.h": "#pragma once\n#include <csignal>\n",
    "platform/console.cpp": '#include "platform/console.h"\n#include <termios.h>\n#include <sys/ioctl.h>\n',
    "textnum/format.cpp": '#include "textnum/format.h"\n#include <cstring>\n',
    "runtime/textfile.h": '#pragma once\n#include "textnum/shorttext.h"\n',
    "runtime/linestop.cpp": '#include "runtime/textfile.h"\n#include <emmintrin.h>\n',
    "conkit/conkit.h": '#pragma once\n#include "platform/console.h"\n',
    "plotfile/header.h": '#pragma once\n#include "runtime/textfile.h"\n',
    "rondelay/run.cpp": '#include "conkit/conkit.h"\n#include "plotfile/header.h"\n#include "platform/fileio.h"\n',
    "numfix/linerun.cpp": '#include "numfix/linerun.h"\n#include <emmintrin.h>\n',
    "numfix/linerun_kernel.inc": '#include <csignal>\n',
    "plotsvg/reader.cpp": '#include "plotsvg/reader.h"\n#include "model.h"\n',
    "plotsvg/model.h": "#pragma once\n",
    "tests/support/ptydriver.h": "#pragma once\n#include <pty.h>\n",
    "tests/plotsvg/text_test.cpp": '#include "plotsvg/svg.h"\n#include "platform/fpu.h"\n#include "ptydriver.h"\n'
                                   '#include "tests/support/temp_folder.h"\n#include <unistd.h>\n',
    "tests/fuzz/fuzz_rondelay.cpp": '#include "rondelay/rondelay.h"\n#include "plotsvg/svg.h"\n',
    "bench/format_bench.cpp": '#include "textnum/format.h"\n#include <benchmark/benchmark.h>\n',
    "docs/notes.md": "#include <unistd.h> is text, not code\n",
}

# (file, its text, what the report must say; None: no fault). Each is added
# alone to the clean tree.
CASES = [
    ("textnum/parse.cpp", '#include "runtime/textfile.h"\n',
     'textnum/parse.cpp:1: "runtime/textfile.h": textnum may not include runtime/', "climbs a layer"),
    ("plotfile/sixbyte.cpp", '#include <cstdint>\n#include "platform/console.h"\n',
     'plotfile/sixbyte.cpp:2: "platform/console.h": plotfile may not include platform/', "skips runtime"),
    ("conkit/files.cpp", '#include "plotfile/header.h"\n',
     "conkit may not include plotfile/", "sideways between two libraries of one layer"),
    ("rondelay/grid.cpp", '#include "numfix/fixline.h"\n',
     "rondelay may not include numfix/", "one program into another"),
    ("platform/fileio.cpp", '#include "runtime/termination.h"\n',
     "platform may not include runtime/", "the bottom layer includes nothing above"),
    ("runtime/textfile.cpp", "#include <unistd.h>\n",
     "runtime/textfile.cpp:1: <unistd.h> is a POSIX or Linux header", "POSIX outside platform"),
    ("plotsvg/main.cpp", "  #  include <sys/stat.h>\n",
     "<sys/stat.h> is a POSIX or Linux header", "a sys/ header, spaced out"),
    ("numfix/main.cpp", "#include <signal.h>\n",
     "<signal.h> is a POSIX or Linux header", "the POSIX form of the signal header"),
    ("conkit/entry.cpp", "#include <linux/limits.h>\n",
     "<linux/limits.h> is a POSIX or Linux header", "a Linux header"),
    ("runtime/textfile.h", "#include <emmintrin.h>\n",
     "runtime/textfile.h:1: <emmintrin.h> outside platform/", "intrinsics in a public header"),
    ("plotfile/extract.cpp", '#include "shorttext.h"\n',
     '"shorttext.h" cannot be placed', "a bare name that is no file of the folder"),
    ("tests/textnum/format_test.cpp", '#include "runtime/textfile.h"\n',
     "tests/textnum may not include runtime/", "a test includes more than what it tests"),
    ("textnum/format.cpp", '#include "platform/fpu.h"\n',
     'textnum/format.cpp:1: "platform/fpu.h": textnum may not include platform/',
     "the number text reads no floating-point setting"),
    ("tests/support/kit.h", '#include "rondelay/rondelay.h"\n',
     "tests/support may not include rondelay/", "the test kit stands below every program"),
    ("tests/support/x87.h", '#include "textnum/extended.h"\n', None,
     "the x87 reference bridges textnum's type and the machine's long double"),
    ("tests/support/x87.h", '#include "platform/machine.h"\n',
     "tests/support may not include platform/", "the kit's machine code is its own"),
    ("bench/extended_bench.cpp", '#include "tests/support/x87.h"\n', None,
     "benchmarks compare with the test kit's x87 reference"),
    ("bench/x_bench.cpp", "#include <fcntl.h>\n",
     "<fcntl.h> is a POSIX or Linux header", "benchmarks are not tests"),
    ("tests/newfolder/x_test.cpp", "#include <cstdint>\n",
     "tests/newfolder/x_test.cpp:1: the folder is not in the table", "a test folder without a row"),
    ("gadgets/x.cpp", "#include <cstdint>\n",
     "gadgets/x.cpp:1: the folder is not in the table", "code in a folder without a row"),
    ("tests/rondelay/steps_test.cpp", "#include <sys/wait.h>\n#include <csignal>\n", None,
     "tests run programs as a shell does"),
    ("numfix/fixline.h", "#include <emmintrin.h>\n", None, "a vector kernel of numfix"),
    ("plotfile/header.cpp", "  if (failed) runtime::HaltProgram(1);\n",
     "plotfile/header.cpp:1: HaltProgram: a library ends the process", "a library ends instead of returning"),
    ("conkit/files.cpp", "  runtime::EndUnlessDone(outcome);\n",
     "conkit/files.cpp:1: EndUnlessDone: a library ends the process", "the programs' end called in a library"),
    ("runtime/params.cpp", "  CheckBreakKey();\n",
     "runtime/params.cpp:1: CheckBreakKey: a library ends the process", "runtime outside the homes of its ends"),
    ("runtime/textfile.cpp", "  if (n <= 0) EndRun(EndOfConsoleInput());\n",
     "runtime/textfile.cpp:1: EndRun: a library ends the process", "the text files hold a stop, never end the run"),
    ("runtime/textfile.cpp", "  End(255, where, false);\n",
     "runtime/textfile.cpp:1: End: a library ends the process", "the ends' own core called outside them"),
    ("conkit/entry.cpp", "  // the program ends with HaltProgram(1) there\n", None, "a comment names an end"),
    ("runtime/startup.cpp", "  RaiseRuntimeError(203, where);\n", None, "the out-of-memory handler ends"),
    ("rondelay/run.cpp", "  platform::ExitProcess(1);\n",
     "rondelay/run.cpp:1: ExitProcess outside platform/", "a program exits past the one end"),
    ("numfix/main.cpp", "  runtime::EndRun(outcome);\n", None, "a program ends with its outcome"),
    ("rondelay/convert.cpp", "  if (n == 1) runtime::RaiseRuntimeErrorHere(207);\n",
     "rondelay/convert.cpp:1: RaiseRuntimeErrorHere: a program's step ends the process",
     "a step ends deep inside the run instead of returning its outcome"),
    ("plotsvg/reader.cpp", "  runtime::EndUnlessDone(outcome);\n",
     "plotsvg/reader.cpp:1: EndUnlessDone: a program's step ends", "the end called outside main.cpp"),
    ("rondelay/main.cpp", "  runtime::EndRun(rondelay::RunConverter());\n", None, "the program's one end"),
    ("plotsvg/main.cpp", "void Poll() { runtime::EndUnlessDone(runtime::TakeBreakKey()); }\n"
     "  runtime::EndRun(DrawPicture(argc, argv));\n",
     "plotsvg/main.cpp:2: EndRun: a program ends in one place", "a poll in main.cpp that ends inside the calls"),
    ("numfix/linerun_avx512.cpp", '#include "numfix/linerun_vectors32.inc"\n__m512i w = _mm512_loadu_si512(p);\n',
     None, "the AVX-512 kernel, its intrinsics through another kernel's file"),
    ("numfix/main.cpp", '#include "numfix/linerun_vectors32.inc"\n// a comment\n__m256i w = _mm256_loadu_si256(p);\n'
     "__m256i v = w;\n",
     "numfix/main.cpp:3: __m256i: vector intrinsics outside platform/", "intrinsics used, not included: once per file"),
    ("plotfile/sixbyte.cpp", "std::uint64_t bits = _pdep_u64(x, mask);\n",
     "plotfile/sixbyte.cpp:1: _pdep_u64: vector intrinsics outside", "a bit deposit outside the kernels"),
    ("rondelay/grid.cpp", "int my_mm_x = 1;  // m512i, kor_mask64\n", None, "names that only look alike"),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)


class CheckLayers(unittest.TestCase):
    def test_a_clean_tree_passes_through_the_command(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
            self.assertEqual(run.stdout, "")
            self.assertEqual(run.returncode, 0)

    def test_each_bad_include_is_reported_at_its_line(self):
        for rel, text, expected, reason in CASES:
            with self.subTest(reason=reason), tempfile.TemporaryDirectory() as root:
                write_tree(root, CLEAN)
                write_tree(root, {rel: text})
                faults = check_layers.check_tree(root)
                if expected is None:
                    self.assertEqual(faults, [])
                else:
                    self.assertEqual(len(faults), 1, faults)
                    self.assertIn(expected, faults[0])

    def test_a_fault_fails_the_command(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN)
            write_tree(root, {"textnum/parse.cpp": '#include <cstdint>\n\n#include "conkit/conkit.h"\n'})
            run = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stdout, 'textnum/parse.cpp:3: "conkit/conkit.h": textnum may not include conkit/\n')


if __name__ == "__main__":
    unittest.main()
