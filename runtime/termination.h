// How a program ends: EndRun with an outcome (runtime/outcome.h), HaltProgram,
// the run-time error line, and the value forms of the checks that end a run
// (the double store, the break key, the complete blocks, the log of zero).
// Only programs call the ends; the libraries return outcomes.
#pragma once

#include <cstdint>

#include "runtime/outcome.h"
#include "textnum/extended_arith.h"

namespace runtime {

// The orderly end: the console is written out, the terminal restored, and
// the process ends with code & 0xFF. Files the program opened are neither
// written out nor closed: their unwritten buffers are lost. A file written
// in large blocks (SetLargeBuffer) first gets its complete blocks written,
// so it ends as a block-sized buffer leaves it. So do the run-time error
// and the break key below.
//
// A failed write is never lost: while the error of a write to a file is
// pending (IoState::failed_write of the state the program gave the
// console, runtime/textfile.h), or when writing out the complete blocks
// fails, HaltProgram, the break key and RaiseRuntimeError end the program
// with that write's run-time error instead, located at their caller:
// "Runtime error 101 at SSSS:OOOO." and exit code 101 where a halt with 1
// was asked for after a full disk. A program that takes the error with
// FetchIoError reports it itself.
[[noreturn]] void HaltProgram(int code);

// The one way a program turns an outcome into its exit: done ends with 0,
// refused writes its message (if any) and a line end to the console and ends
// with its code, a run-time error ends with its line and number, break with
// "^C" and 255. An outcome that is not located is located at the caller.
// A pending failed write is reported in place of any of them, as above, and
// a stop that the text files hold (the pending stop of the state the
// program gave the console, runtime/textfile.h) ends the run in place of
// the outcome given: it came first.
//   EndRun(Outcome::Refused(1, "Error: input and output are the same file.  Program halted."))
//     -> that line, exit 1
//   EndRun(Outcome::RuntimeError(2, a)) -> "Runtime error 002 at SSSS:OOOO.", exit 2
[[noreturn]] void EndRun(const Outcome& outcome);
// EndRun for an outcome that ends the run; a done one returns.
inline void EndUnlessDone(const Outcome& outcome) {
  if (outcome.ends()) EndRun(outcome);
}

// Writes out the complete blocks of every file written in large blocks and
// keeps the rest buffered: the files then hold what writing each block as
// it fills gives, as before a shell is started. Every end does it. Returns
// done, or the failed write's run-time error located at the caller.
Outcome TryWriteOutCompleteBlocks();

// The end by a run-time error: like HaltProgram(number), but first the line
// "Runtime error NNN at SSSS:OOOO." goes to standard output, NNN the low 8
// bits of number as three digits, SSSS:OOOO the high and low 16 bits of the
// code address relative to the program's load address.
[[noreturn]] void RaiseRuntimeError(int number, std::uintptr_t code_address);
// The same, located at the caller of this function.
[[noreturn]] void RaiseRuntimeErrorHere(int number);
// Its value form: run-time error number, located at the caller of this
// function, for a program's step to return.
//   RuntimeErrorHere(205) -> {runtime error 205, the address behind the call}
Outcome RuntimeErrorHere(int number);

// "Runtime error 002 at 0001:2A3C.\n" for (2, 0x00012A3C): writes the line
// with its line end into out (at least 40 bytes) and returns its length.
int FormatRuntimeErrorLine(int number, std::uint32_t offset, char* out);

// Stores an extended value as a double (round to nearest). A magnitude beyond
// the double range is run-time error 205, located at the caller (value 0);
// one below the smallest double becomes subnormal or 0 silently; infinities
// and NaNs pass through.
//   1 + 2^-53 + 2^-60 -> {1 + 2^-52};  2^-1075 -> {0};  0x1.fffffffffffff8p+1023 -> {0, error 205}
struct StoredDouble {
  double value = 0.0;
  Outcome outcome;
};
StoredDouble TryStoreAsDouble(textnum::Extended value);

// True when the variable named 87 selects the software arithmetic (it is set
// and its value does not begin with Y or y).
bool SoftwareArithmetic();

// The logarithm of zero: run-time error 207 on the coprocessor arithmetic,
// 200 in the software arithmetic, located at the caller.
Outcome LogOfZeroOutcome();

// The break key as an outcome: when Ctrl-C has been pressed, discards the
// waiting keys and returns break, located at the caller; else done. The
// "^C" is written by the end (EndRun). The text files hold it as their
// pending stop (runtime::TakeStop, runtime/textfile.h).
Outcome TakeBreakKey();

// For in-process harnesses (fuzz targets): when a hook is set, every end
// (EndRun, HaltProgram, RaiseRuntimeError) calls it with the exit code,
// after writing its text, instead of ending the process. The hook must not
// return: it long-jumps back into the harness. Never set in the programs.
using TerminationHook = void (*)(int exit_code);
void SetTerminationHook(TerminationHook hook);

}  // namespace runtime
