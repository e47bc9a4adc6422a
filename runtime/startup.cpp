// The start-up sits above the text files and the termination, which it
// both sets up; neither of them includes the other's header for it.
#include "runtime/startup.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/fpu.h"
#include "runtime/params.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace runtime {
namespace {

// Runs in the SIGFPE handler: everything below it is async-signal-safe
// (formatting into a stack buffer, write, tcsetattr, _exit).
void OnFloatingPointFault(int number, std::uintptr_t address) { RaiseRuntimeError(number, address); }

}  // namespace

void StartProgram(int argc, char** argv, bool fp_traps, bool uses_terminal) {
  pending_io_error = 0;
  ConsoleInput();
  ConsoleOutput();
  platform::ConsoleStart(uses_terminal);
  SetParameters(argc, argv);
  if (fp_traps) platform::EnableFpTraps(OnFloatingPointFault);
}

}  // namespace runtime
