// Console and parameter utilities shared by both programs: parameter-or-
// prompt entry, default extensions, file existence, the "--more--" pause and
// the keyboard interrupt menu.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/console.h"
#include "runtime/outcome.h"
#include "runtime/progress.h"
#include "textnum/shorttext.h"

namespace conkit {

// conkit knows no program: where programs differ, each passes its choices
// in, as a small struct per family of calls (the prompts, the existence
// test, the interrupt menu). A default-made struct gives the plain form.

// How a text prompt takes its answer.
struct PromptOptions {
  // false: the answer is typed after the prompt, on its line ("Name: in");
  // true: a line end follows the prompt and the answer is typed below it.
  bool answer_below = false;
};

// Parameter `position` when the command line has that many, else a prompt on
// the console, repeated after "*** Error in entry; try again ***" until the
// typed entry reads without error. A number parameter that does not convert
// gives 0 and the line "Warning!  Error in command line parameter NN" (NN the
// parameter's position, field of 2). Integers keep their low 16 bits.
// The outcome: done, or what ends the run at the prompt: the break key
// (break) or the console input ended (refused, 1, "Error: end of input
// reached while a value was expected.  Program halted." on a line of its own).
runtime::Outcome ReadStringParam(int position, std::string_view prompt, textnum::ShortText& value,
                                 const PromptOptions& options = {});
runtime::Outcome ReadIntegerParam(int position, std::string_view prompt, std::int16_t& value);
// The same outcomes; besides, a real beyond the double range, given or
// typed, is run-time error 205 (located in ReadRealParam, where it is stored).
runtime::Outcome ReadRealParam(int position, std::string_view prompt, double& value);

// Appends the extension ("data" + ".dat" -> "data.dat") unless the name has
// one: a dot not followed by a dot among all but the last character, or a
// dot as the last character. The result is cut at 255 characters.
void AddDefaultExtension(textnum::ShortText& name, std::string_view extension);

// A file name by ReadStringParam (with its outcomes at a prompt), refused when it does not fit in 255
// characters as given, or once AddDefaultExtension(name, extension) would
// add the extension, before the caller looks at any file:
//   refused, 1, "Error: the file name is longer than 255 characters.  Program halted."
// The name is given back without the extension, for the caller to add it
// where it always did (value holds what was read, refused or not). A
// parameter counts whole (not as cut at 255). A typed or piped answer
// counts with the characters that the console's line input dropped beyond
// its 126; the name keeps those 126, with room for the extension.
//   parameter "x.txt" of 255 characters -> done      of 256 -> refused
//   parameter of 251 letters -> done (255 with .dat)  of 252 letters -> refused
//   a piped line of 256 letters -> refused;  of 255 -> done, its first 126 letters
runtime::Outcome TryReadFileNameParam(int position, std::string_view prompt, std::string_view extension,
                                      textnum::ShortText& value, const PromptOptions& options = {});

// Whether a file exists, by one of two tests:
//   kSearch     a directory search for entries of every kind, false only for
//               "no more files" (so a name in a missing directory is true,
//               and a directory or a matching pattern is found)
//   kTrialOpen  a trial opening for reading (a FIFO only tested for access)
enum class ExistenceTest : std::uint8_t { kSearch, kTrialOpen };
bool FileExists(const textnum::ShortText& name, ExistenceTest test);

// When the two names are one file on disk (the same name, another path, or
// a link): refused, 1, "Error: input and output are the same file.  Program
// halted."; otherwise done. Names that do not both exist are not the same
// file.
runtime::Outcome TryRefuseSameFile(const textnum::ShortText& input, const textnum::ShortText& output);

// Standard input and output as files: a file name given as exactly "-"
// (a parameter or an answer) is standard input for the input and standard
// output for the output. Such a name gets no extension and is not tested
// for existence, for being the other file, nor for being overwritten; the
// caller gives it no large blocks (a device's block rules).
//   "-" -> true     "./-", "-.dat", "--", "" -> false
bool IsStandardStream(const textnum::ShortText& name);
// The input is standard input: its data cannot also answer prompts. With
// fewer than parameters_needed command-line parameters this is refused, 1,
//   "Error: parameters must be given on the command line when the input is standard input.  Program halted."
// else done, and the console's keys (the interrupt menu, the break key's
// terminal) move to the controlling terminal, or are off when there is none
// or standard input is that terminal.
runtime::Outcome TryTakeStandardInput(int parameters_needed);
// The output is standard output: the console's messages go to standard
// error from now on, so that the output holds only the file's bytes.
void TakeStandardOutput();
// The message of TryTakeStandardInput, for a question that standard input
// would have to answer (such as the overwrite question).
inline constexpr std::string_view kParametersOnCommandLine =
    "Error: parameters must be given on the command line when the input is standard input.  Program halted.";

// "--more--", wait for a key, erase the prompt ("\r        \r"), read the key.
// Off a terminal it reads one character, and the end of the input goes on
// as any other key.
//   Esc -> refused, 0, no message (the run ends with 0)
//   Ctrl-C -> break             any other key, the end of the input -> done
runtime::Outcome TryMorePause();

// The interrupt menu's choices, installed once by the program at start-up
// (the check runs from deep inside its loops, which need not know them).
struct InterruptMenu {
  // true: the key that opened the menu is its first answer; false: that key
  // and all typed ahead of it are dropped before the menu is shown.
  bool key_is_first_answer = true;
  // Line ends written before the menu's first line.
  int line_ends_before = 1;
  // The lines after "Error in executing DOS shell: " when the shell could
  // not be started for want of memory (code 8), each ending with a line end.
  std::span<const std::string_view> out_of_memory_lines;
};
// The menu is kept by reference: it must outlive the run (a constant).
void InstallInterruptMenu(const InterruptMenu& menu);

// Returns done at once when no key is pending (a few loads, no system call,
// when nothing was typed); otherwise the menu C / D / H. D runs the user's
// shell ($SHELL when absolute, else /bin/sh) in place of the command
// interpreter. The outcome:
//   C, D (the shell's run over)  -> done
//   H                            -> refused, 1, no message
//   Ctrl-C, before or in the menu -> break
//   the console input ends while the menu waits -> refused, 1,
//     "Error: end of input reached while a value was expected.  Program halted."
//   writing the output's complete blocks fails -> that write's run-time error
inline runtime::Outcome CheckUserInterrupt();
// CheckUserInterrupt past its one-load test.
runtime::Outcome CheckUserInterruptNow();

// The message for a shell that could not be started (part of the menu's D):
// "Error in executing DOS shell: " and then, by the code,
//   2  "Command.com not found."      10 "Invalid environment."
//   11 "Invalid format."             other: nothing, not even a line end
//   8  the installed menu's out_of_memory_lines
// each ending with a line end.
void WriteShellErrorMessage(int code);

inline runtime::Outcome CheckUserInterrupt() {
  if (platform::KeyMayBePending()) {
    // An outcome that ends the run goes back before the progress line moves.
    const runtime::Outcome outcome = CheckUserInterruptNow();
    if (outcome.ends()) return outcome;
  }
  // The fixed point of each program's main loop is where its progress line
  // (if any) is looked after: one decrement here.
  runtime::TickProgress();
  return {};
}

}  // namespace conkit
