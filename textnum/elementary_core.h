// The shared steps of the sine, cosine and logarithm (textnum/elementary.h):
// pairs of doubles and their error-free steps, the kinds of argument, the
// rounding test of a pair and the exact path. Only the elementary*.cpp
// files include it.
#pragma once

#include <cstdint>
#include <cstring>

#include "textnum/elementary.h"

namespace textnum::elementary_core {

using elementary_detail::Function;
using U128 = unsigned __int128;
using I128 = __int128;

// A value as the unevaluated sum hi + lo of two doubles.
struct DoubleDouble {
  double hi;
  double lo;
};

#include "textnum/elementary_tables.inc"

constexpr int kBias = 16383;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
constexpr ExtendedBits kDefaultNaN{0xC000000000000000u, 0xFFFF};
constexpr ExtendedBits kPositiveNaN{0xC000000000000000u, 0x7FFF};
constexpr ExtendedBits kMinusInfinity{kIntegerBit, 0xFFFF};
constexpr ExtendedBits kOne{kIntegerBit, kBias};

// --- Pairs of doubles --------------------------------------------------------
// The error-free steps: a + b = s + e exactly, a * b = p + e exactly
// (products by Dekker's split, so that no fused multiply-add is needed).

inline DoubleDouble TwoSum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// |a| >= |b| (or a == 0).
inline DoubleDouble FastTwoSum(double a, double b) {
  const double s = a + b;
  return {s, b - (s - a)};
}

inline DoubleDouble Split(double a) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  const double hi = c - (c - a);
  return {hi, a - hi};
}

inline DoubleDouble TwoProduct(double a, double b) {
  const double p = a * b;
  const DoubleDouble x = Split(a);
  const DoubleDouble y = Split(b);
  const double e = ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo;
  return {p, e};
}

// Sum and product of pairs; relative error a few units of 2^-104 (the sum
// without cancellation between its operands; where the callers cancel, the
// loss is bounded at their step).
inline DoubleDouble Add(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble s = TwoSum(a.hi, b.hi);
  return FastTwoSum(s.hi, s.lo + (a.lo + b.lo));
}

inline DoubleDouble Multiply(DoubleDouble a, DoubleDouble b) {
  const DoubleDouble p = TwoProduct(a.hi, b.hi);
  return FastTwoSum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

inline DoubleDouble Negated(DoubleDouble a) { return {-a.hi, -a.lo}; }

// a negated when sign is 1, a when it is 0, without a branch (the callers'
// signs are as likely one as the other).
inline double SignFlipped(double a, std::uint64_t sign) {
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  bits ^= sign << 63;
  std::memcpy(&a, &bits, sizeof a);
  return a;
}
inline DoubleDouble SignFlipped(DoubleDouble a, std::uint64_t sign) {
  return {SignFlipped(a.hi, sign), SignFlipped(a.lo, sign)};
}

// 2^k as a double, -1022 <= k <= 1023.
inline double PowerOfTwo(int k) {
  const std::uint64_t bits = static_cast<std::uint64_t>(k + 1023) << 52;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The 128-bit integer v times 2^k as a pair: the top 53 bits exactly, the
// rest rounded (relative error 2^-104). Callers keep 2^(k + 127) within
// 2^-2000 .. 2^1000.
inline DoubleDouble PairOfU128(U128 v, int k) {
  if (v == 0) return {0.0, 0.0};
  std::uint64_t top = static_cast<std::uint64_t>(v >> 64);
  std::uint64_t bottom = static_cast<std::uint64_t>(v);
  int shift = 0;
  if (top == 0) {
    top = bottom;
    bottom = 0;
    shift = 64;
  }
  const int z = __builtin_clzll(top);
  if (z != 0) {
    top = (top << z) | (bottom >> (64 - z));
    bottom <<= z;
    shift += z;
  }
  const double hi = static_cast<double>(top & ~std::uint64_t{0x7FF}) * 0x1p64;  // exact
  const double lo = static_cast<double>(top & 0x7FF) * 0x1p64 + static_cast<double>(bottom);
  const int scale = k - shift;
  // Two steps, so that 2^scale may lie below the double's exponent range.
  const double p1 = PowerOfTwo(scale / 2);
  const double p2 = PowerOfTwo(scale - scale / 2);
  return FastTwoSum(hi * p1 * p2, lo * p1 * p2);
}


inline DoubleDouble PairOfI128(I128 v, int k) {
  const DoubleDouble magnitude = PairOfU128(v < 0 ? -static_cast<U128>(v) : static_cast<U128>(v), k);
  return v < 0 ? Negated(magnitude) : magnitude;
}

// --- The rounding test -------------------------------------------------------

// hi + lo rounded to the extended format, or false when it lies within 2^-78
// (of its value) of a midpoint between two extended values. hi is a normal
// double, |lo| <= half an ulp of hi.
inline bool RoundPair(double hi, double lo, ExtendedBits& result) {
  // |hi| and lo with hi's sign taken off, without a branch.
  std::uint64_t bits;
  std::memcpy(&bits, &hi, sizeof bits);
  const std::uint64_t negative = bits >> 63;
  const std::uint16_t sign = static_cast<std::uint16_t>(negative << 15);
  bits &= ~(std::uint64_t{1} << 63);
  lo = SignFlipped(lo, negative);
  int exponent = static_cast<int>(bits >> 52) - 1023;  // hi = 1.f * 2^exponent
  const std::uint64_t top = ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) << 11;
  // lo in units of 2^(exponent - 127), cut toward zero: |lo| < 2^75 units;
  // the part below one unit (under 2^-127 of the value) is dropped.
  I128 low = 0;
  std::uint64_t lo_bits;
  std::memcpy(&lo_bits, &lo, sizeof lo_bits);
  const int lo_exponent = static_cast<int>((lo_bits >> 52) & 0x7FF);
  if (lo_exponent != 0) {  // lo normal (a subnormal lo is far below one unit)
    const std::uint64_t lo_significand = (lo_bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    // lo = lo_significand * 2^(lo_exponent - 1075) = that * 2^shift units.
    const int shift = lo_exponent - 1075 - (exponent - 127);
    U128 magnitude = 0;
    if (shift >= 0) {
      magnitude = static_cast<U128>(lo_significand) << shift;
    } else if (shift > -64) {
      magnitude = lo_significand >> -shift;
    }
    const U128 lo_sign = U128{0} - (lo_bits >> 63);
    low = static_cast<I128>((magnitude ^ lo_sign) - lo_sign);
  }
  U128 t = (U128{top} << 64) + static_cast<U128>(low);
  if ((t >> 127) == 0) {  // hi a power of two, lo negative
    t <<= 1;
    --exponent;
  }
  std::uint64_t significand = static_cast<std::uint64_t>(t >> 64);
  const std::uint64_t rest = static_cast<std::uint64_t>(t);
  // The evaluation's error is below 2^-78 of the value, 2^50 units of rest.
  // rest - 1/2 as a signed number, its magnitude and sign without a branch.
  constexpr std::uint64_t kDoubt = std::uint64_t{1} << 50;
  const std::int64_t above = static_cast<std::int64_t>(rest ^ (std::uint64_t{1} << 63));
  const std::uint64_t side = static_cast<std::uint64_t>(above >> 63);
  const std::uint64_t distance = (static_cast<std::uint64_t>(above) ^ side) - side;
  if (distance <= kDoubt) return false;
  significand += above > 0 ? 1 : 0;
  if (significand == 0) {
    significand = kIntegerBit;
    ++exponent;
  }
  result.significand = significand;
  result.sign_exponent = static_cast<std::uint16_t>(sign | (exponent + kBias));
  return true;
}


// --- Kinds of argument and the exact path ------------------------------------

enum class Kind { kFinite, kZero, kTiny, kInfinity, kNaN, kInvalid };

// What kind of argument x is for the sine and cosine (tiny: below 2^-33).
inline Kind KindOf(ExtendedBits x) {
  const int biased = x.sign_exponent & 0x7FFF;
  if (biased == 0x7FFF) {
    if ((x.significand & kIntegerBit) == 0) return Kind::kInvalid;
    return (x.significand << 1) == 0 ? Kind::kInfinity : Kind::kNaN;
  }
  if (biased != 0 && (x.significand & kIntegerBit) == 0) return Kind::kInvalid;
  if (x.significand == 0) return Kind::kZero;
  if (biased < kBias - 33) return Kind::kTiny;
  return Kind::kFinite;
}

inline ExtendedBits Quieted(ExtendedBits x) { return {x.significand | kQuietBit, x.sign_exponent}; }


// MPFR's value (64 bits, to nearest) of the function at finite, nonzero x,
// for the arguments the rounding tests cannot decide.
ExtendedBits Exact(Function function, ExtendedBits x);

}  // namespace textnum::elementary_core
