// The start of a program, before its own code: everything that the text
// files, the termination and the parameters rely on.
#pragma once

namespace runtime {

// Console files, terminal mode, break key, parameters, and (when fp_traps is
// true, as in the converter) the floating-point exceptions invalid,
// zero-divide and overflow unmasked so that they end the program with
// run-time error 207, 200 or 205. uses_terminal false (a program that asks
// nothing and reads no key): the terminal is never touched.
void StartProgram(int argc, char** argv, bool fp_traps, bool uses_terminal = true);

}  // namespace runtime
