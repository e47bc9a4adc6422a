// Console and parameter utilities shared by both programs: parameter-or-
// prompt entry, default extensions, file existence, the "--more--" pause and
// the keyboard interrupt menu.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console.h"
#include "textnum/shorttext.h"

namespace conkit {

// Where the two programs differ (the line end after a text prompt, the file
// existence test, the interrupt menu's details, the shell messages), conkit
// follows the style chosen once at start-up, before any other call.
enum class ProgramStyle : std::uint8_t { kRondelay, kNumfix };
void SelectProgramStyle(ProgramStyle style);
ProgramStyle CurrentProgramStyle();

// Parameter `position` when the command line has that many, else a prompt on
// the console, repeated after "*** Error in entry; try again ***" until the
// typed entry reads without error. A number parameter that does not convert
// gives 0 and the line "Warning!  Error in command line parameter NN" (NN the
// parameter's position, field of 2). Integers keep their low 16 bits.
void ReadStringParam(int position, std::string_view prompt, textnum::ShortText& value);
void ReadIntegerParam(int position, std::string_view prompt, std::int16_t& value);
void ReadRealParam(int position, std::string_view prompt, double& value);

// Appends the extension ("data" + ".dat" -> "data.dat") unless the name has
// one: a dot not followed by a dot among all but the last character, or a
// dot as the last character. The result is cut at 255 characters.
void AddDefaultExtension(textnum::ShortText& name, std::string_view extension);

// A file name by ReadStringParam, refused when it does not fit in 255
// characters as given, or once AddDefaultExtension(name, extension) would
// add the extension, with the line
//   "Error: the file name is longer than 255 characters.  Program halted."
// and exit code 1, before the caller looks at any file. The name is given
// back without the extension, for the caller to add it where it always
// did. A parameter counts whole (not as cut at 255). A typed or piped
// answer counts with the characters that the console's line input dropped
// beyond its 126; the name keeps those 126, with room for the extension.
//   parameter "x.txt" of 255 characters -> kept      of 256 -> refused
//   parameter of 251 letters -> kept (255 with .dat)  of 252 letters -> refused
//   a piped line of 256 letters -> refused;  of 255 -> its first 126 letters
void ReadFileNameParam(int position, std::string_view prompt, std::string_view extension,
                       textnum::ShortText& value);

// What a call below gives back in place of ending the program: ends, the
// exit code it would end with, and the line it would write first (empty:
// none). The forms without "Try" end the program as it says.
struct Ending {
  bool ends = false;
  int exit_code = 0;
  std::string_view message;
};
// ReadFileNameParam's check as a value: a name too long comes back as
// {true, 1, "Error: the file name is longer than 255 characters.  Program halted."}
// (value holds what was read); a name that fits as {false}.
Ending TryReadFileNameParam(int position, std::string_view prompt, std::string_view extension,
                            textnum::ShortText& value);

// The converter's form: a directory search that is false only for "no more
// files" (a name in a missing directory is true). The fixer's form: a trial
// open for reading.
bool FileExists(const textnum::ShortText& name);

// "--more--", wait for a key, erase the prompt ("\r        \r"), read the key;
// Esc ends the program with 0. Off a terminal it reads one character, and
// the end of the input goes on as any other key.
void MorePause();
// MorePause without its end: Esc comes back as {true, 0, ""}, any other key
// (or the end of the input) as {false}.
Ending TryMorePause();

// Returns at once when no key is pending (a few loads, no system call, when
// nothing was typed); otherwise the menu C / D / H. D runs the user's shell
// ($SHELL when absolute, else /bin/sh) in place of the command interpreter.
// Should the console input end while the menu waits, the program ends with 1
// after "Error: end of input reached while a value was expected.  Program halted."
inline void CheckUserInterrupt();
// CheckUserInterrupt past its one-load test.
void CheckUserInterruptNow();

// The message for a shell that could not be started (part of the menu's D):
// "Error in executing DOS shell: " and then, by the code,
//   2  "Command.com not found."      10 "Invalid environment."
//   11 "Invalid format."             other: nothing, not even a line end
//   8  converter: "Not enough memory!  Use memory option in" / line end /
//      "main program.  For example:  {$M $8000, $1000, $1000}" / line end
//   8  fixer: "Not enough memory for dos shell."
// each ending with a line end.
void WriteShellErrorMessage(int code);

inline void CheckUserInterrupt() {
  if (platform::KeyMayBePending()) CheckUserInterruptNow();
}

}  // namespace conkit
