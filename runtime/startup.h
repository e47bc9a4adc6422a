// The start of a program, before its own code: everything that the text
// files, the termination and the parameters rely on.
#pragma once

#include <span>

#include "runtime/params.h"
#include "runtime/textfile.h"

namespace runtime {

// Console files (given io, the program's I/O state, which its own files
// get too), terminal mode, break key, parameters, and (when fp_traps is
// true, as in the converter) the floating-point exceptions invalid,
// zero-divide and overflow unmasked so that they end the program with
// run-time error 207, 200 or 205. uses_terminal false (a program that asks
// nothing and reads no key): the terminal is never touched. options: the
// spellings the program recognises anywhere on its command line (see
// SetParameters); none, and every word is a parameter.
void StartProgram(int argc, char** argv, IoState& io, bool fp_traps, bool uses_terminal = true,
                  std::span<const OptionSpelling> options = {});

}  // namespace runtime
