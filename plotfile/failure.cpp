// The one place where a plotfile halting form ends the program.
#include "plotfile/failure.h"

#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace plotfile {

__attribute__((noinline)) void EndWith(const Failure& failure) {
  switch (failure.kind) {
    case Failure::Kind::kNone:
      return;
    case Failure::Kind::kRejected:
      runtime::WriteText(runtime::ConsoleOutput(), failure.message);
      runtime::WriteLineEnd(runtime::ConsoleOutput());
      runtime::HaltProgram(failure.number);
    case Failure::Kind::kRuntimeError:
      runtime::RaiseRuntimeError(failure.number, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
  }
}

}  // namespace plotfile
