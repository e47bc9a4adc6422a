// The few machine instructions the number code needs, as inline functions:
// the x87 and SSE control registers, the x87 integer store, and barriers that
// keep a value's arithmetic on its side of a floating-point mode switch.
// Outside platform/ no file holds machine code; textnum calls these.
#pragma once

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

// y converted to a 64-bit integer by the x87 store (fistp), rounded in the
// current rounding mode: with round to nearest, ties go to even.
//   (2.5) -> 2;  (3.5) -> 4;  (999999999999999999.4) -> 999999999999999999
// |y| must be below 2^63 (beyond it the store gives the integer indefinite,
// -2^63, and raises invalid).
inline std::int64_t StoreAsInt64(long double y) {
  std::int64_t u;
  asm volatile("fistpll %0" : "=m"(u) : "t"(y) : "st", "memory");
  return u;
}

// Barriers for a value crossing a mode switch: the value is taken as
// computed before this point and as unknown after it, so the compiler can
// neither move its arithmetic across nor fold it. The first form keeps it in
// memory, the second on the x87 stack.
inline void PinInMemory(long double& x) { asm volatile("" : "+m"(x) : : "memory"); }
inline void PinOnX87Stack(long double& x) { asm volatile("" : "+t"(x) : : "memory"); }

}  // namespace platform::machine
