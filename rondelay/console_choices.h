// The converter's choices where the console helpers let programs differ:
// answers typed on the prompt's line, existence by a directory search, and
// the interrupt menu after a blank line, the waiting key its first answer.
#pragma once

#include <string_view>

#include "conkit/conkit.h"
#include "runtime/params.h"

namespace rondelay {

inline constexpr conkit::PromptOptions kPromptOptions{.answer_below = false};

// A search: a name in a missing directory, a directory or a matching
// pattern counts as existing.
inline constexpr conkit::ExistenceTest kExistenceTest = conkit::ExistenceTest::kSearch;

// The shell that could not be started for want of memory (code 8).
inline constexpr std::string_view kShellOutOfMemoryLines[] = {
    "Not enough memory!  Use memory option in",
    "main program.  For example:  {$M $8000, $1000, $1000}",
};

inline constexpr conkit::InterruptMenu kInterruptMenu{
    .key_is_first_answer = true,
    .line_ends_before = 2,
    .out_of_memory_lines = kShellOutOfMemoryLines,
};

// The options recognised anywhere on the command line (up to "--"); every
// other word is a positional parameter, /alt and a number such as -40
// included. None of them counts for the "a" of /alt.
inline constexpr runtime::OptionSpelling kOptions[] = {
    {"--help", runtime::Option::kHelp},         {"-h", runtime::Option::kHelp},
    {"--version", runtime::Option::kVersion},   {"--force", runtime::Option::kForce},
    {"-f", runtime::Option::kForce},            {"--atomic", runtime::Option::kAtomic},
    {"--progress", runtime::Option::kProgress}, {"--no-progress", runtime::Option::kNoProgress},
};

}  // namespace rondelay
