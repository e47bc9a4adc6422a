// The x87 80-bit extended format seen as bits, and the edge of the double
// range. The bits are plain integers and compile on every machine. Only on
// x86-64, where long double is this format, do BitsOf and FromBits bridge
// the bits and a long double; nothing else in the header needs the x87.
// Bits are copied, never computed, so taking a value apart or putting one
// together raises no floating-point exception.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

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

#if defined(__x86_64__)

static_assert(std::numeric_limits<long double>::digits == 64,
              "the bridges below read long double as the x87 80-bit format");

namespace textnum {

inline ExtendedBits BitsOf(long double value) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &value, sizeof value);
  ExtendedBits bits;
  std::memcpy(&bits.significand, raw, 8);
  std::memcpy(&bits.sign_exponent, raw + 8, 2);
  return bits;
}

// The value of the bits (the padding bytes above them are zero).
inline long double FromBits(ExtendedBits bits) {
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &bits.significand, 8);
  std::memcpy(raw + 8, &bits.sign_exponent, 2);
  long double value;
  std::memcpy(&value, raw, sizeof value);
  return value;
}

// kDoubleOverflowBits as a long double.
inline constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p+1023L;

}  // namespace textnum

#endif  // defined(__x86_64__)
