// The steps of the 23-character field that the general formatting
// (format.cpp) and a point's fields (pointlines.cpp) share: the powers of
// ten as ScaleByPowerOfTen forms them, the digit string's last roundings
// on its bits, the 15 kept digits and the exponent part. Internal to
// textnum's formatting; the contracts are in textnum/format.h.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "textnum/digitwords.h"
#include "textnum/extended_arith.h"

namespace textnum::format_steps {

// "00" .. "99", for writing two digits at a time.
inline constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The table constants: the exact powers 10^0 .. 10^7, and the extended
// values nearest to 10^(8 * 2^k), k = 0 .. 9, each written as its 64-bit
// significand and binary exponent (the exact power rounded to 64
// significant bits, ties to even; 10^8 and 10^16 are exact).
constexpr Extended PowerOf(std::uint64_t sig, int exp) {
  const int lz = std::countl_zero(sig);
  return Extended::FromBits({sig << lz, static_cast<std::uint16_t>(16383 + 63 + exp - lz)});
}
inline constexpr Extended kExtendedSmallPowers[8] = {PowerOf(1, 0),     PowerOf(10, 0),     PowerOf(100, 0),
                                              PowerOf(1000, 0),  PowerOf(10000, 0),  PowerOf(100000, 0),
                                              PowerOf(1000000, 0), PowerOf(10000000, 0)};
inline constexpr Extended kExtendedBigPowers[10] = {
    PowerOf(0x5f5e100, 0),            PowerOf(0x2386f26fc10000, 0),     PowerOf(0x9dc5ada82b70b59e, 43),
    PowerOf(0xc2781f49ffcfa6d5, 149), PowerOf(0x93ba47c980e98ce0, 362), PowerOf(0xaa7eebfb9df9de8e, 787),
    PowerOf(0xe319a0aea60e91c7, 1637), PowerOf(0xc976758681750c17, 3338), PowerOf(0x9e8b3b5dc53d5de5, 6740),
    PowerOf(0xc46052028a20979b, 13543)};

// 10^a as ScaleByPowerOfTen forms it, with the flags of its steps and its
// reciprocal for DivideBy, worked out once for a < 64 (the same products:
// a table, not a shortcut). The digit strings scale by the same powers.
struct FlaggedPower {
  ExtendedReciprocal power;
  FpFlags flags;
};
inline constexpr auto kFlaggedPowers = [] {
  std::array<FlaggedPower, 64> table{};
  for (unsigned a = 0; a < table.size(); ++a) {
    Extended p = kExtendedSmallPowers[a & 7u];
    FpFlags flags = 0;
    for (unsigned k = 0, bits = a >> 3; bits != 0; ++k, bits >>= 1) {
      if ((bits & 1u) == 0) continue;
      const ExtendedResult product = Multiply(p, kExtendedBigPowers[k]);
      p = product.value;
      flags = static_cast<FpFlags>(flags | product.flags);
    }
    table[a] = {ReciprocalOf(p), flags};
  }
  return table;
}();

// The last step of the digit string below (DigitsOfScaled says why it
// holds): the rounded y, or its rounded tenth and E + 1 when it reached
// 10^18.
[[gnu::always_inline]] inline std::uint64_t DigitsOfRounded(std::uint64_t rounded, int e, int* exponent) {
  *exponent = e;
  if (rounded >= 1000000000000000000u) {
    const std::uint64_t q = rounded / 10;
    const std::uint64_t r = rounded - q * 10;
    *exponent = e + 1;
    return q + ((r > 5 || (r == 5 && (q & 1) != 0)) ? 1 : 0);
  }
  return rounded;
}

// DigitsOfScaled for the y of a table power, given by its significand and
// s: y = significand / 2^s, s from 3 to 10 (y between 10^16 and 2.4 *
// 10^18); the rounding to an integer (nearest, ties to even) is an
// addition: half - 1 plus the integer's last bit carries out of the bits
// below the point (placed at the top of a word) exactly when they are
// above the half, or at it with an odd integer.
[[gnu::always_inline]] inline std::uint64_t DigitsOfScaledBits(std::uint64_t significand, int s, int e,
                                                               int* exponent) {
  const std::uint64_t integer = significand >> s;
  std::uint64_t below = 0;
  const bool up = __builtin_add_overflow(significand << (64 - s), (std::uint64_t{1} << 63) - 1 + (integer & 1), &below);
  return DigitsOfRounded(integer + (up ? 1 : 0), e, exponent);
}

// The exponent part of the 23-character field for E from -99 to 99, the
// exponents of ordinary values: "E-0099" .. "E+0099".
inline constexpr auto kExponentTexts = [] {
  std::array<std::array<char, 6>, 199> texts{};
  for (int e = -99; e <= 99; ++e) {
    const int magnitude = e < 0 ? -e : e;
    texts[static_cast<std::size_t>(e + 99)] = {'E', e < 0 ? '-' : '+', '0', '0', static_cast<char>('0' + magnitude / 10),
                                               static_cast<char>('0' + magnitude % 10)};
  }
  return texts;
}();

// The first 15 digits of the digit string (an integer below 10^18),
// rounded half away from zero (the three cut off at 500 or more round up;
// a carry to 10^15 gives 10^14 and E + 1), as the two halves the
// significand texts take (textnum/digitwords.h): the first 7 digits and
// the last 8. The same digits as the string steps give.
[[gnu::always_inline]] inline std::uint64_t FifteenDigitHalves(std::uint64_t digits, int* e) {
  std::uint64_t kept = (digits + 500) / 1000;
  if (kept == 1000000000000000u) {
    kept = 100000000000000u;
    ++*e;
  }
  const auto high = static_cast<std::uint32_t>(kept / 100000000u);
  const auto low = static_cast<std::uint32_t>(kept - std::uint64_t{high} * 100000000u);
  return digitwords::HalvesOf(high, low);
}

// The exponent part of the 23-character field, "E+0012": 6 characters.
[[gnu::always_inline]] inline void WriteFieldExponent(int e, char* out) {
  const unsigned magnitude = static_cast<unsigned>(e >= 0 ? e : -e);
  if (magnitude < 100) {
    std::memcpy(out, kExponentTexts[static_cast<std::size_t>(e + 99)].data(), 6);
    return;
  }
  out[0] = 'E';
  out[1] = e >= 0 ? '+' : '-';
  std::memcpy(out + 2, kDigitPairs + 2 * (magnitude / 100), 2);
  std::memcpy(out + 4, kDigitPairs + 2 * (magnitude % 100), 2);
}

}  // namespace textnum::format_steps
