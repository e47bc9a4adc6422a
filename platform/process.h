// Process-level services: code addresses for run-time error locations and the
// final exit.
#pragma once

#include <cstdint>

namespace platform {

// A code address relative to the program's load address, cut to 32 bits.
std::uint32_t CodeOffset(std::uintptr_t address);

// Ends the process at once with code & 0xFF: no exit hooks, no stdio flush.
[[noreturn]] void ExitProcess(int code);

}  // namespace platform
