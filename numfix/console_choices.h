// The fixer's choices where the console helpers let programs differ:
// answers typed on the line below the prompt, existence by a trial opening,
// and the interrupt menu that drops the key which opened it.
#pragma once

#include <string_view>

#include "conkit/conkit.h"
#include "runtime/params.h"

namespace numfix {

inline constexpr conkit::PromptOptions kPromptOptions{.answer_below = true};

// A trial opening for reading: a directory or a pattern does not exist.
inline constexpr conkit::ExistenceTest kExistenceTest = conkit::ExistenceTest::kTrialOpen;

// The shell that could not be started for want of memory (code 8).
inline constexpr std::string_view kShellOutOfMemoryLines[] = {
    "Not enough memory for dos shell.",
};

inline constexpr conkit::InterruptMenu kInterruptMenu{
    .key_is_first_answer = false,
    .line_ends_before = 1,
    .out_of_memory_lines = kShellOutOfMemoryLines,
};

// The options recognised anywhere on the command line (up to "--"); every
// other word is a file name.
inline constexpr runtime::OptionSpelling kOptions[] = {
    {"--help", runtime::Option::kHelp},         {"-h", runtime::Option::kHelp},
    {"--version", runtime::Option::kVersion},   {"--atomic", runtime::Option::kAtomic},
    {"--progress", runtime::Option::kProgress}, {"--no-progress", runtime::Option::kNoProgress},
};

}  // namespace numfix
