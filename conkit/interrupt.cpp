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

// One key code for the menu, or the outcome that ends the run: the break
// key, as at any key read (or a stop that a line of the menu met); a menu
// waiting on an input that has ended could never be answered: refused with
// 1 and the console input's own line.
runtime::Outcome MenuKey(int& code) {
  for (;;) {
    if (const runtime::Outcome outcome = runtime::TakeStop(runtime::ConsoleIo()); outcome.ends()) return outcome;
    code = platform::ReadKey();
    if (code == platform::kBreak) continue;  // the break key, taken above
    if (code == platform::kEndOfInput) return runtime::EndOfConsoleInput();
    return {};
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

runtime::Outcome CheckUserInterruptNow() {
  if (!platform::KeyPending()) return {};
  // A break key pressed during the run ends it here, before the menu.
  if (const runtime::Outcome outcome = runtime::TakeStop(runtime::ConsoleIo()); outcome.ends()) return outcome;
  // Either the waiting key is the first answer, or it goes with all typed
  // ahead of it.
  if (!g_menu->key_is_first_answer) platform::DiscardPendingKeys();
  // While the menu waits, and in a shell run from it, the output file is
  // looked at: it holds its complete blocks, as they are written when full.
  if (const runtime::Outcome outcome = runtime::TryWriteOutCompleteBlocks(); outcome.ends()) return outcome;
  // The menu's time (and a shell's) is no part of the run's rate; the
  // console erases the progress line before the menu's first line.
  runtime::PauseProgress();
  for (int i = 0; i < g_menu->line_ends_before; ++i) runtime::WriteLineEnd(runtime::ConsoleOutput());
  Line("Enter option: D = Exit to DOS shell");
  Line("              H = Halt");
  Line("              C = Continue");
  int answer;
  do {
    int code = 0;
    if (const runtime::Outcome outcome = MenuKey(code); outcome.ends()) return outcome;
    answer = Upper(code);
  } while (answer != 'C' && answer != 'D' && answer != 'H');
  if (answer == 'H') return runtime::Outcome::Refused(1, {});
  if (answer == 'D') {
    Line("Executing DOS shell; use EXIT to return to program.");
    // No shell once the break key is seen (at that line, say).
    if (const runtime::Outcome outcome = runtime::TakeStop(runtime::ConsoleIo()); outcome.ends()) return outcome;
    int code = platform::RunShell();
    if (code != 0) WriteShellErrorMessage(code);
  }
  Line("Continuing program execution...");
  runtime::ResumeProgress();
  return {};
}

}  // namespace conkit
