// The few machine instructions of the floating-point state, as inline
// functions: the x87 and SSE control and status registers, which
// platform/fpu.cpp sets for the traps. Outside platform/ no product file
// holds machine code. x86-64 only: the programs' arithmetic is the software
// extended one (textnum/extended_arith.h), in integers.
#pragma once

#if defined(__x86_64__)

#include <cstdint>

namespace platform::machine {

// The x87 control word (fnstcw / fldcw): bit 0 invalid mask, bit 2
// zero-divide mask, bit 3 overflow mask, bits 8-9 precision, bits 10-11
// rounding. See platform/fpu.cpp for the whole map.
inline std::uint16_t ReadX87Control() {
  std::uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
inline void LoadX87Control(std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw) : "memory"); }

// The x87 status word (fnstsw): exception flags in bits 0-5.
inline std::uint16_t ReadX87Status() {
  std::uint16_t sw;
  asm volatile("fnstsw %0" : "=m"(sw));
  return sw;
}

// Clears the x87 exception flags (fnclex): a flag left raised would trap at
// the next x87 instruction once its exception is unmasked.
inline void ClearX87Flags() { asm volatile("fnclex" : : : "memory"); }

// MXCSR, the SSE control and status register (stmxcsr / ldmxcsr): flags in
// bits 0-5, masks in bits 7-12.
inline std::uint32_t ReadMxcsr() {
  std::uint32_t m;
  asm volatile("stmxcsr %0" : "=m"(m));
  return m;
}
inline void LoadMxcsr(std::uint32_t m) { asm volatile("ldmxcsr %0" : : "m"(m) : "memory"); }

}  // namespace platform::machine

#endif  // defined(__x86_64__)
