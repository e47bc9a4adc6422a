// The 80-bit extended format seen as bits, and the edge of the double
// range. The bits are plain integers, the same on every machine; no
// floating-point type of the machine holds them. Bits are copied, never
// computed, so taking a value apart or putting one together raises no
// floating-point exception.
#pragma once

#include <cstdint>

namespace textnum {

// The 80-bit layout: the 64-bit significand (with its explicit integer
// bit), then the sign and the 15-bit exponent biased by 16383.
//   1.0L  -> significand 0x8000000000000000, sign_exponent 0x3FFF
//   -2.0L -> significand 0x8000000000000000, sign_exponent 0xC000
struct ExtendedBits {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
};

// The smallest magnitude that rounds to infinity when stored as a double:
// 2^1024 - 2^970, DBL_MAX plus half its last unit (the tie rounds up, to
// an even significand, which is infinity). A finite extended value whose
// magnitude is at or above it has no double.
//   kDoubleOverflowBits -> significand 0xFFFFFFFFFFFFFC00, sign_exponent 0x43FE
inline constexpr ExtendedBits kDoubleOverflowBits{0xFFFFFFFFFFFFFC00u, 0x43FE};

}  // namespace textnum
