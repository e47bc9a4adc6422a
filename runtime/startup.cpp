// The start-up sits above the text files and the termination, which it
// both sets up; neither of them includes the other's header for it.
#include "runtime/startup.h"

#include <cstdint>
#include <new>

#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/fpu.h"
#include "runtime/params.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace runtime {
namespace {

// Runs in the SIGFPE handler: everything below it is async-signal-safe
// (formatting into a stack buffer, write, tcsetattr, _exit).
void OnFloatingPointFault(int number, std::uintptr_t address) { RaiseRuntimeError(number, address); }

// Every allocation that fails, by new or new (std::nothrow), anywhere in
// the program: run-time error 203, never an exception that nothing
// catches. Located at this check (the allocator that calls it lies in a
// shared library, outside the program's code).
void OnOutOfMemory() { RaiseRuntimeError(203, reinterpret_cast<std::uintptr_t>(&OnOutOfMemory)); }

}  // namespace

void StartProgram(int argc, char** argv, IoState& io, bool fp_traps, bool uses_terminal,
                  std::span<const OptionSpelling> options) {
  // A closed standard stream would be taken by the first file opened.
  platform::OpenClosedStandardStreams();
  BindConsole(io);
  std::set_new_handler(OnOutOfMemory);
  ConsoleInput();
  ConsoleOutput();
  platform::ConsoleStart(uses_terminal);
  SetParameters(argc, argv, options);
  if (fp_traps) platform::EnableFpTraps(OnFloatingPointFault);
}

}  // namespace runtime
