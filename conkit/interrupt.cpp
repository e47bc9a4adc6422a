// The keyboard interrupt menu and the shell run from it.
//
// Memory for the shell: nothing has to be set aside on Linux, so D really
// runs the shell (the out-of-memory message stays for a fork that fails with
// ENOMEM or EAGAIN).
#include "conkit/conkit.h"
#include "platform/console.h"
#include "platform/shell.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace conkit {
namespace {

void Line(std::string_view text) {
  runtime::WriteText(runtime::ConsoleOutput(), text);
  runtime::WriteLineEnd(runtime::ConsoleOutput());
}

// One key code for the menu. The break key ends the program here as at any
// key read. A menu waiting on an input that has ended could never be
// answered: the program ends with 1 after the console input's own line.
int MenuKey() {
  for (;;) {
    runtime::CheckBreakKey();
    int code = platform::ReadKey();
    if (code == platform::kBreak) continue;  // CheckBreakKey ends the program
    if (code == platform::kEndOfInput) runtime::HaltAtEndOfConsoleInput();
    return code;
  }
}

int Upper(int code) { return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code; }

}  // namespace

void WriteShellErrorMessage(int code) {
  runtime::TextFile& out = runtime::ConsoleOutput();
  runtime::WriteText(out, "Error in executing DOS shell: ");
  switch (code) {
    case 2:
      Line("Command.com not found.");
      break;
    case 8:
      if (CurrentProgramStyle() == ProgramStyle::kNumfix) {
        Line("Not enough memory for dos shell.");
      } else {
        Line("Not enough memory!  Use memory option in");
        runtime::WriteText(out, "main program.  For example:  ");
        runtime::WriteChar(out, '{');
        runtime::WriteText(out, "$M $8000,");
        runtime::WriteText(out, " $1000, $1000");
        runtime::WriteChar(out, '}');
        runtime::WriteLineEnd(out);
      }
      break;
    case 10:
      Line("Invalid environment.");
      break;
    case 11:
      Line("Invalid format.");
      break;
    default:
      break;  // only the lead-in: "Continuing ..." follows on the same line
  }
}

void CheckUserInterruptNow() {
  if (!platform::KeyPending()) return;
  // A break key pressed during the run ends it here, before the menu.
  runtime::CheckBreakKey();
  bool numfix = CurrentProgramStyle() == ProgramStyle::kNumfix;
  // The fixer drops the key that opened the menu and all typed ahead of it;
  // the converter takes the waiting key as the first answer.
  if (numfix) platform::DiscardPendingKeys();
  // While the menu waits, and in a shell run from it, the output file is
  // looked at: it holds its complete blocks, as they are written when full.
  runtime::WriteOutCompleteBlocks();
  runtime::TextFile& out = runtime::ConsoleOutput();
  runtime::WriteLineEnd(out);
  if (!numfix) runtime::WriteLineEnd(out);
  Line("Enter option: D = Exit to DOS shell");
  Line("              H = Halt");
  Line("              C = Continue");
  int answer;
  do {
    answer = Upper(MenuKey());
  } while (answer != 'C' && answer != 'D' && answer != 'H');
  if (answer == 'H') runtime::HaltProgram(1);
  if (answer == 'D') {
    Line("Executing DOS shell; use EXIT to return to program.");
    int code = platform::RunShell();
    if (code != 0) WriteShellErrorMessage(code);
  }
  Line("Continuing program execution...");
}

}  // namespace conkit
