// --help and --version, the same way in every program: written at once to
// standard output, exit code 0; a failed write (a full disk, a pipe that no
// one reads) gives one line on standard error and exit code 1.
#pragma once

#include <string_view>

#include "runtime/outcome.h"

namespace conkit {

// When the program recognises options (runtime::SetParameters with its
// table), acts on --help (-h) or --version wherever it stands, the first of
// the two when both are given; otherwise only on the lone parameter
// "--help", "-h" or "--version" (beside any other parameter such a text
// names a file). --help writes help_text; --version the version text:
//   "rondelay 1.0.0"
//   "Copyright (c) 2026 The rondelay and numfix authors. MIT License."
// (program_name, a blank, the project's version; then the licence line).
// Either ends the run: the outcome is refused with exit code 0, or with 1
// after a failed write's line on standard error,
//   "rondelay: write error: No space left on device"
// (the text is written here; the refusal has no message). Neither given: done.
runtime::Outcome HandleInformationOptions(std::string_view program_name, std::string_view help_text);

// The same texts wherever the program's own option parser found --help or
// --version. Each returns the exit code for the program to end with: 0, or
// 1 after the write error's line as above.
int ShowHelp(std::string_view program_name, std::string_view help_text);
int ShowVersion(std::string_view program_name);

}  // namespace conkit
