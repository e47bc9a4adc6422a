// The command-line parameters: the argv elements after the program name,
// each cut at 255 characters, without the options the program recognises.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "textnum/shorttext.h"

namespace runtime {

// The options a program may recognise. Which of them it does, and by which
// spellings, is its own table (OptionSpelling below).
enum class Option : unsigned char { kHelp, kVersion, kForce, kAtomic, kProgress, kNoProgress };
inline constexpr int kOptionKinds = 6;

// One spelling of an option: {"--force", Option::kForce}, {"-f", Option::kForce}.
struct OptionSpelling {
  std::string_view text;
  Option option;
};

// Takes the command line. Without spellings every argv element after the
// name is a parameter. With them, an element that is exactly one of the
// spellings, anywhere before a "--", is an option: it is noted and left out
// of the parameters; the first "--" is left out too and makes every later
// element a parameter. Everything else keeps its place in order:
//   rondelay --force in out 0 0 2 10 0 180   -> 8 parameters, kForce
//   numfix a --help                           -> "a", kHelp
//   numfix -- --help                          -> "--help" (a file name)
//   rondelay in out 0 -40 ... /alt ./-f       -> "-40", "/alt", "./-f" stay
// The table must outlive the run (a constant of the program).
void SetParameters(int argc, char** argv, std::span<const OptionSpelling> spellings = {});

int ParameterCount();
// Parameter n (from 1); the empty text when there are fewer than n.
textnum::ShortText ParameterText(int n);
// The whole length of parameter n, before any cut; 0 when there are fewer
// than n. A caller that must not use a cut parameter tells it by this.
//   "data" -> 4     300 letters -> 300 (ParameterText holds the first 255)
std::size_t ParameterLength(int n);

// Whether the option was given (by any of its spellings).
bool OptionGiven(Option option);
// Where it was given last: the argv index of its last spelling, 0 when it
// was not given. Of two options that undo each other (--progress,
// --no-progress) the later one holds.
int OptionPlace(Option option);
// Notes an option that the program read with a parser of its own (GNU
// getopt_long style) as given at place (an order: the later, the higher).
//   NoteOption(Option::kNoProgress, 1) -> OptionPlace(kNoProgress) == 1
void NoteOption(Option option, int place);
// Whether the program passed a table of options at all.
bool OptionsRecognised();

}  // namespace runtime
