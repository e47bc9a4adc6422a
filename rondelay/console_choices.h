// The converter's choices where the console helpers let programs differ:
// answers typed on the prompt's line, existence by a directory search, and
// the interrupt menu after a blank line, the waiting key its first answer.
#pragma once

#include <string_view>

#include "conkit/conkit.h"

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

}  // namespace rondelay
