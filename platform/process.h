// Process-level services: code addresses for run-time error locations and the
// final exit.
#pragma once

#include <cstdint>

namespace platform {

// A code address relative to the program's load address, cut to 32 bits.
std::uint32_t CodeOffset(std::uintptr_t address);

// Ends the process at once with code & 0xFF: no exit hooks, no stdio flush.
[[noreturn]] void ExitProcess(int code);

// From now on a write to a pipe that no one reads fails with EPIPE instead
// of ending the process by SIGPIPE, so that the writer can report it.
void IgnoreBrokenPipe();

}  // namespace platform
