#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

// The linker's symbol for the first byte of the program image: code
// addresses are taken relative to it, so they do not move with the
// address-space layout of each run.
extern "C" char __executable_start;

namespace platform {

std::uint32_t CodeOffset(std::uintptr_t address) {
  return static_cast<std::uint32_t>(address - reinterpret_cast<std::uintptr_t>(&__executable_start));
}

void ExitProcess(int code) { _exit(code & 0xFF); }

void IgnoreBrokenPipe() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace platform
