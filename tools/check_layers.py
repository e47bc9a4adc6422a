#!/usr/bin/env python3
"""The layers, checked: every #include of the project's code against the
table of allowed edges below.

    check_layers.py [ROOT]      (ROOT: the repository, by default this
                                 script's parent folder)

Prints one line "path:line: what is wrong" per fault and exits with 1 when
there is any, else prints nothing and exits with 0. A fault is
  - an include of another folder's header along an edge the table does not
    allow (one that climbs a layer, or skips one the table leaves out),
  - an include the check cannot place (a quoted name that is neither
    "folder/..." of a known folder nor a file of the includer's own folder),
  - a POSIX or Linux header outside platform/ (tests/ may: see TESTS),
  - a vector intrinsics header outside platform/ and the vector kernels,
    or a use of the x86 intrinsics there (a header of the kernels may have
    brought them in),
  - a file in a folder the table does not know,
  - a call that ends the process in a library outside the files of
    ENDING_HOMES (the libraries return outcomes; the programs end), or in
    a program outside its main.cpp (its steps return outcomes; main ends
    the run in one place), or a second one in a program's main.cpp (a
    poll or a step there that ends from inside the calls it is given to),
    or a call of platform::ExitProcess outside platform/ and the one end
    of runtime/termination.cpp.

The layers, bottom up (an arrow: "may include the headers of"):
    platform                      the Linux stand-ins, machine code
    textnum                       number text, the extended arithmetic
    runtime   -> textnum          text files, parameters, termination
    conkit, plotfile -> runtime   console entry / the plot file format
    rondelay, numfix, plotsvg     the programs
"""

import os
import re
import sys

# Which folder's code may include which folder's headers (besides its own).
# Edges point down only; a program never includes another program.
ALLOWED = {
    "platform": set(),
    # Pure arithmetic and text: no OS, no floating-point setting, no machine
    # code, so the same bits on every machine.
    "textnum": set(),
    "runtime": {"textnum", "platform"},
    # conkit's console entry stands on platform's console.
    "conkit": {"runtime", "textnum", "platform"},
    # The plot file format needs no OS call of its own: files go through runtime.
    "plotfile": {"runtime", "textnum"},
    # The programs use every library; their files and the console through
    # platform where runtime has no call for it.
    "rondelay": {"conkit", "plotfile", "runtime", "textnum", "platform"},
    "numfix": {"conkit", "runtime", "textnum", "platform"},
    "plotsvg": {"conkit", "plotfile", "runtime", "textnum", "platform"},
}
PRODUCT = set(ALLOWED)

# Tests and benchmarks may include what they test: tests/<folder> what
# <folder> may include and <folder> itself; the folders listed here the whole
# system. Every test folder may include the tests' own headers ("tests/...").
# POSIX headers are allowed in all of tests/: the tests drive the programs
# from outside as a shell does (child processes, pseudo-terminals, signals,
# resource limits, guard pages); tests/support is the kit that holds them,
# and the x87 reference (x87.h), which bridges textnum's extended type and
# the machine's long double.
WHOLE_SYSTEM = PRODUCT
TESTS = {
    "support": {"textnum"},
    "fuzz": WHOLE_SYSTEM,
    "hardening": WHOLE_SYSTEM,
    "docs": WHOLE_SYSTEM,
    "install": WHOLE_SYSTEM,
    "layers": WHOLE_SYSTEM,   # the build's own layers, tried on real headers
}
for folder in PRODUCT:
    TESTS[folder] = {folder} | ALLOWED[folder]
# conkit's probe runs the console entry and the interrupt menu with each
# program's own choices (their console_choices.h), so that the tests see the
# programs' real texts.
TESTS["conkit"] |= {"rondelay", "numfix"}
# The number text's tests run it under the platform's floating-point traps
# and settings, to show that it raises and reads none.
TESTS["textnum"] |= {"platform"}
# Benchmarks compare with the x87 through the test kit's reference.
BENCH = WHOLE_SYSTEM | {"tests"}

# POSIX and Linux headers: only platform/ (and tests/) include them. The C++
# forms of the standard C headers (<csignal>, <csetjmp>) are not among them.
POSIX_HEADERS = {
    "unistd.h", "fcntl.h", "termios.h", "signal.h", "pty.h", "utmp.h",
    "glob.h", "fnmatch.h", "dirent.h", "pthread.h", "poll.h", "spawn.h",
    "sched.h", "dlfcn.h", "pwd.h", "grp.h", "libgen.h", "wordexp.h", "ftw.h",
    "utime.h", "ucontext.h", "execinfo.h", "semaphore.h", "mqueue.h", "aio.h",
    "netdb.h", "syslog.h", "err.h", "strings.h", "malloc.h", "features.h",
    "link.h", "elf.h", "termio.h", "sgtty.h", "paths.h", "error.h", "getopt.h",
}
POSIX_PREFIXES = ("sys/", "linux/", "asm/", "bits/", "netinet/", "arpa/", "net/")

# Vector intrinsics: platform/ and the vector kernels only (numfix's line
# repair and run of lines, the runtime's search for a line end, the digits
# of a point's two coordinate fields). A kernel
# may get the intrinsics through another kernel's file (the AVX-512 run of
# lines through the 32-byte vectors' one), so their use is checked too: the
# x86 vector types, the _mm and mask intrinsics, pdep and pext.
INTRINSICS = re.compile(r"^(?:[a-z0-9]*intrin\.h|cpuid\.h|arm_neon\.h)$")
INTRINSIC_USE = re.compile(
    r"\b(?:_mm[0-9]*_[a-z0-9_]+|__m(?:128|256|512)[di]?|__mmask(?:8|16|32|64)"
    r"|_k[a-z]+_mask(?:8|16|32|64)|_(?:pdep|pext)_u(?:32|64))\b")
VECTOR_KERNELS = {
    "numfix/fixline.h",
    "numfix/linerun.cpp",
    "numfix/linerun_vectors32.inc",
    "numfix/linerun_avx512.cpp",
    "numfix/linerun_windows64.inc",
    "runtime/linestop.cpp",
    "textnum/digitwords_sse2.h",
    "textnum/digitwords_avx2.h",
    "textnum/digitwords_steps.inc",
}

# The calls that end the process. A library returns how a call ended as an
# outcome (runtime/outcome.h) and leaves the end to the program; only the
# library files below make such a call:
ENDING_CALL = re.compile(
    r"\b(HaltProgram|RaiseRuntimeError|RaiseRuntimeErrorHere|CheckBreakKey|HaltAtEndOfConsoleInput"
    r"|EndRun|EndUnlessDone|End|EndByBreak|ExitProcess)\s*\(")
LIBRARIES = {"textnum", "runtime", "conkit", "plotfile"}
# A program ends in one place: its main.cpp, which gives the outcome its
# steps return to the end.
PROGRAMS = {"rondelay", "numfix", "plotsvg"}
ENDING_HOMES = {
    # The ends themselves, which the programs call.
    "runtime/termination.h",
    "runtime/termination.cpp",
    # The handlers of a floating-point trap and of memory running out.
    "runtime/startup.cpp",
}
# The process exits in one place besides platform/ (where the fatal-signal
# handler and a child that could not start a shell end themselves).
EXIT_HOMES = {"runtime/termination.cpp"}
EXIT_CALL = re.compile(r"\bExitProcess\s*\(")

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inc")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def is_posix(name):
    return name in POSIX_HEADERS or name.startswith(POSIX_PREFIXES)


def allowed_for(rel):
    """The folders the file at rel (a path under ROOT) may include, or None
    when the table does not know its folder."""
    parts = rel.split("/")
    if parts[0] in PRODUCT:
        return ALLOWED[parts[0]] | {parts[0]}
    if parts[0] == "bench":
        return set(BENCH)
    if parts[0] == "tests":
        if len(parts) < 3 or parts[1] not in TESTS:
            return None
        return TESTS[parts[1]] | {"tests"}
    return None


def place(root, rel, kind, name):
    """The folder an include names: a product folder, "tests", "own" (a file
    of the includer's own folder), "system" (an angle include of no project
    folder), or None when it cannot be placed."""
    first = name.split("/")[0]
    if "/" in name and (first in PRODUCT or first == "tests"):
        return first
    if kind == "<":
        return "system"
    here = os.path.dirname(os.path.join(root, rel))
    if os.path.isfile(os.path.join(here, name)):
        return "own"
    if rel.startswith("tests/") and os.path.isfile(os.path.join(root, "tests", "support", name)):
        return "tests"  # the test kit's include directory
    return None


def check_file(root, rel):
    faults = []
    allowed = allowed_for(rel)
    folder = rel.split("/")[0]
    if allowed is None:
        return [f"{rel}:1: the folder is not in the table of layers (tools/check_layers.py)"]
    # The first use of an intrinsic is reported, once per file.
    use_allowed = folder == "platform" or rel in VECTOR_KERNELS
    if folder in LIBRARIES:
        ends_allowed = rel in ENDING_HOMES
    elif folder in PROGRAMS:
        ends_allowed = rel == f"{folder}/main.cpp"
    else:
        ends_allowed = True
    exit_allowed = folder in ("platform", "tests") or rel in EXIT_HOMES
    ends_in_main = 0
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            code = line.split("//", 1)[0]
            ending = None if ends_allowed else ENDING_CALL.search(code)
            if folder in PROGRAMS and ends_allowed:
                main_end = ENDING_CALL.search(code)
                if main_end and main_end.group(1) != "ExitProcess":
                    ends_in_main += 1
                    if ends_in_main > 1:
                        faults.append(f"{rel}:{number}: {main_end.group(1)}: a program ends in one place; "
                                      "a second end in main.cpp")
            if ending and folder in PROGRAMS and ending.group(1) != "ExitProcess":
                faults.append(f"{rel}:{number}: {ending.group(1)}: a program's step ends the process; "
                              "return an outcome to main")
            elif ending and folder in LIBRARIES:
                faults.append(f"{rel}:{number}: {ending.group(1)}: a library ends the process; return an outcome")
            elif not exit_allowed and EXIT_CALL.search(code):
                faults.append(f"{rel}:{number}: ExitProcess outside platform/ and runtime/termination.cpp")
            m = INCLUDE.match(line)
            if not m:
                used = None if use_allowed else INTRINSIC_USE.search(line)
                if used:
                    faults.append(f"{rel}:{number}: {used.group(0)}: vector intrinsics outside platform/ and the vector kernels")
                    use_allowed = True
                continue
            kind, name = m.groups()
            where = f"{rel}:{number}: "
            if kind == "<" and is_posix(name) and folder not in ("platform", "tests"):
                faults.append(where + f"<{name}> is a POSIX or Linux header: only platform/ includes those")
                continue
            if kind == "<" and INTRINSICS.match(name) and folder != "platform" and rel not in VECTOR_KERNELS:
                faults.append(where + f"<{name}> outside platform/ and the vector kernels")
                continue
            target = place(root, rel, kind, name)
            if target is None:
                faults.append(where + f'"{name}" cannot be placed: write "folder/{name}" or include a file of this folder')
            elif target not in ("own", "system") and target not in allowed:
                faults.append(where + f'"{name}": {rel.rsplit("/", 1)[0]} may not include {target}/')
    return faults


def source_files(root):
    for top in sorted(list(PRODUCT) + ["tests", "bench"]):
        base = os.path.join(root, top)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
    # Code in a folder the table does not know.
    for entry in sorted(os.listdir(root)):
        path = os.path.join(root, entry)
        if (os.path.isdir(path) and not entry.startswith(".") and entry not in PRODUCT
                and entry not in ("tests", "bench", "tools", "docs", "examples", "packaging")
                and not entry.startswith("build")):
            for dirpath, _, filenames in os.walk(path):
                for name in sorted(filenames):
                    if name.endswith(SOURCE_SUFFIXES):
                        yield os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")


def check_tree(root):
    faults = []
    for rel in source_files(root):
        faults.extend(check_file(root, rel))
    return faults


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = check_tree(root)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
