// The keyboard interrupt menu and the shell run from it.
//
// Memory for the shell: nothing has to be set aside on Linux, so D really
// runs the shell (the out-of-memory message stays for a fork that fails with
// ENOMEM or EAGAIN).
#include "conkit/conkit.h"
#include "platform/console.h"
#include "platform/shell.h"
#include "runtime/progress.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace conkit {
namespace {

// The program's choices; until it installs its own, the plain ones.
const InterruptMenu kPlainMenu;
const InterruptMenu* g_menu = &kPlainMenu;

void Line(std::string_view text) { runtime::WriteLine(runtime::ConsoleOutput(), text); }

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

void InstallInterruptMenu(const InterruptMenu& menu) { g_menu = &menu; }

void WriteShellErrorMessage(int code) {
  runtime::WriteText(runtime::ConsoleOutput(), "Error in executing DOS shell: ");
  switch (code) {
    case 2:
      Line("Command.com not found.");
      break;
    case 8:
      for (std::string_view line : g_menu->out_of_memory_lines) Line(line);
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
  // Either the waiting key is the first answer, or it goes with all typed
  // ahead of it.
  if (!g_menu->key_is_first_answer) platform::DiscardPendingKeys();
  // While the menu waits, and in a shell run from it, the output file is
  // looked at: it holds its complete blocks, as they are written when full.
  runtime::WriteOutCompleteBlocks();
  // The menu's time (and a shell's) is no part of the run's rate; the
  // console erases the progress line before the menu's first line.
  runtime::PauseProgress();
  for (int i = 0; i < g_menu->line_ends_before; ++i) runtime::WriteLineEnd(runtime::ConsoleOutput());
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
  runtime::ResumeProgress();
}

}  // namespace conkit
