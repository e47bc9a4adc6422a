// The roundings to an integer and the conversions between the extended
// value and doubles and 32-bit integers, in integers, included by
// textnum/extended_arith.h after extended_arith_impl.h, whose steps
// (Unpack, the parts, the rounding) they use.
#pragma once

#include <bit>
#include <cstdint>

namespace textnum {
namespace extended_detail {

// A finite value below 2^63 rounded to the nearest integer, ties to even:
// the bits under the binary point decide (more than half rounds up).
struct NearestInteger {
  std::uint64_t magnitude;
  bool inexact;
};
constexpr NearestInteger RoundToNearest(const Parts& p) {
  std::uint64_t integer = 0;
  std::uint64_t fraction = 0;  // the bits below the point, the first at bit 63
  if (p.e >= 0) {
    integer = p.m >> (63 - p.e);
    fraction = p.m << (p.e + 1);
  } else if (p.e == -1) {
    fraction = p.m;
  } else {
    fraction = 1;  // below one half, not zero
  }
  if (fraction > kHalf || (fraction == kHalf && (integer & 1) != 0)) ++integer;
  return {integer, fraction != 0};
}

}  // namespace extended_detail

// 1. NaNs made quiet (a signalling one flags invalid), refused encodings
//    invalid; infinities and zeros stay.
// 2. From 2^63 up every value is an integer; below, RoundToNearest. A zero
//    result keeps x's sign.
constexpr ExtendedResult RoundToInteger(Extended x) {
  using namespace extended_detail;
  const Parts p = IsNormal(x) ? NormalParts(x, x.sign()) : Unpack(x);
  switch (p.kind) {
    case Kind::kRefused: return Invalid();
    case Kind::kSignallingNaN: return {Quieted(x), kFlagInvalid};
    case Kind::kQuietNaN:
    case Kind::kInfinity:
    case Kind::kZero: return {x, 0};
    case Kind::kFinite: break;
  }
  if (p.e >= 63) return {x, 0};
  const NearestInteger n = RoundToNearest(p);
  if (!n.inexact) return {x, 0};
  if (n.magnitude == 0) return {Zero(p.sign), kFlagPrecision};
  const int lz = std::countl_zero(n.magnitude);
  return {Make(p.sign, 63 - lz + kBias, n.magnitude << lz), kFlagPrecision};
}

constexpr std::uint64_t NearestMagnitude(Extended x) {
  using namespace extended_detail;
  const Parts p = IsNormal(x) ? NormalParts(x, false) : Unpack(x);
  return p.kind == Kind::kFinite ? RoundToNearest(p).magnitude : 0;
}

constexpr ExtendedResult FromDouble(double d) {
  using namespace extended_detail;
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const bool sign = (bits >> 63) != 0;
  const auto field = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (field == 0x7FF) {
    if (fraction == 0) return {Infinity(sign), 0};
    const Extended nan = Make(sign, kMaxField, kIntegerBit | fraction << 11);
    if ((fraction & (std::uint64_t{1} << 51)) == 0) return {Quieted(nan), kFlagInvalid};
    return {nan, 0};
  }
  if (field == 0) {
    if (fraction == 0) return {Zero(sign), 0};
    const int lz = std::countl_zero(fraction);
    // fraction * 2^-1074, its leading bit at 63 - lz.
    return {Make(sign, 63 - lz - 1074 + kBias, fraction << lz), 0};
  }
  return {Make(sign, field - 1023 + kBias, kIntegerBit | fraction << 11), 0};
}

// 1. Refused encodings: invalid, the double's default NaN. NaNs: the top 52
//    fraction bits with the quiet bit set (a signalling one flags invalid).
// 2. Finite values from 2^-1022 up: round to 53 bits (the 11 low bits
//    decide, ties to even); a carry adds one to the exponent; beyond the
//    double range an infinity with overflow and precision.
// 3. Below 2^-1022: tiny unless the 53-bit rounding with an unbounded
//    exponent reaches 2^-1022; the value is rounded to a multiple of
//    2^-1074, whose count is the double's bits (2^52 of them make the
//    smallest normal). Inexact: precision, and underflow when tiny.
namespace extended_detail {

constexpr DoubleResult ToDoubleAny(Extended x) {
  const Parts p = IsNormal(x) ? NormalParts(x, x.sign()) : Unpack(x);
  const std::uint64_t sign_bit = p.sign ? std::uint64_t{1} << 63 : 0;
  auto make = [](std::uint64_t bits, FpFlags flags) { return DoubleResult{std::bit_cast<double>(bits), flags}; };
  switch (p.kind) {
    case Kind::kRefused: return make(0xFFF8000000000000u, kFlagInvalid);
    case Kind::kSignallingNaN:
    case Kind::kQuietNaN:
      return make(sign_bit | 0x7FF8000000000000u | ((p.m & ~kIntegerBit) >> 11),
                  p.kind == Kind::kSignallingNaN ? kFlagInvalid : FpFlags{0});
    case Kind::kInfinity: return make(sign_bit | 0x7FF0000000000000u, 0);
    case Kind::kZero: return make(sign_bit, 0);
    case Kind::kFinite: break;
  }
  constexpr std::uint64_t kLow11 = (std::uint64_t{1} << 11) - 1;
  constexpr std::uint64_t kHalf11 = std::uint64_t{1} << 10;
  auto rounds_up = [](std::uint64_t kept, std::uint64_t dropped, std::uint64_t half) {
    return dropped > half || (dropped == half && (kept & 1) != 0);
  };
  if (p.e >= -1022) {
    std::uint64_t kept = p.m >> 11;
    const std::uint64_t dropped = p.m & kLow11;
    int e = p.e;
    if (rounds_up(kept, dropped, kHalf11)) {
      ++kept;
      if (kept == std::uint64_t{1} << 53) {
        kept >>= 1;
        ++e;
      }
    }
    if (e > 1023) return make(sign_bit | 0x7FF0000000000000u, static_cast<FpFlags>(kFlagOverflow | kFlagPrecision));
    const std::uint64_t bits =
        sign_bit | static_cast<std::uint64_t>(e + 1023) << 52 | (kept & ((std::uint64_t{1} << 52) - 1));
    return make(bits, dropped != 0 ? kFlagPrecision : FpFlags{0});
  }
  const bool tiny = !(p.e == -1023 && (p.m >> 11) == (std::uint64_t{1} << 53) - 1 &&
                      rounds_up(p.m >> 11, p.m & kLow11, kHalf11));
  // m * 2^(e - 63) in units of 2^-1074: shift right by 11 + (-1022 - e).
  const U128 scaled = ShiftRightJam(U128{p.m} << 64, 11 - 1022 - p.e);
  auto kept = static_cast<std::uint64_t>(scaled >> 64);
  const auto dropped = static_cast<std::uint64_t>(scaled);
  if (rounds_up(kept, dropped, kHalf)) ++kept;
  FpFlags flags = 0;
  if (dropped != 0) flags = static_cast<FpFlags>(kFlagPrecision | (tiny ? kFlagUnderflow : 0));
  return make(sign_bit | kept, flags);
}

}  // namespace extended_detail

// A normal x whose double is normal and finite (biased exponents 1 to 2046
// after rounding) takes step 2 inline; every other x ToDoubleAny.
[[gnu::always_inline]] constexpr DoubleResult ToDouble(Extended x) {
  using namespace extended_detail;
  const int field = x.exponent_field();
  if (static_cast<unsigned>(field - (kBias - 1022)) < 2046u && (x.significand() & kIntegerBit) != 0) {
    constexpr std::uint64_t kLow11 = (std::uint64_t{1} << 11) - 1;
    const std::uint64_t m = x.significand();
    const std::uint64_t dropped = m & kLow11;
    // The 53 kept bits with the integer bit at 52, rounded; a carry out of
    // them adds one to the exponent field through the addition.
    std::uint64_t kept = m >> 11;
    if (dropped > (kLow11 >> 1) + 1 || (dropped == (kLow11 >> 1) + 1 && (kept & 1) != 0)) ++kept;
    const std::uint64_t bits = (x.sign() ? std::uint64_t{1} << 63 : 0) +
                               (static_cast<std::uint64_t>(field - kBias + 1022) << 52) + kept;
    if ((bits & 0x7FF0000000000000u) != 0x7FF0000000000000u) {
      return {std::bit_cast<double>(bits), dropped != 0 ? kFlagPrecision : FpFlags{0}};
    }
  }
  return ToDoubleAny(x);
}

namespace extended_detail {

// The product of two significands with their integer bits set, rounded to
// 64 bits as Multiply's step 2 rounds it (to nearest, ties to even): the
// significand, and what the product adds to the sum of the operands'
// exponents: 1 when its leading bit stands at 127, 0 at 126 (shifted up by
// one), and one more when the rounding carries out of 64 bits (the
// significand is then 2^63). The side of the half is as likely one way as
// the other: the rounding is an addition, without a branch; half - 1 plus
// the last kept bit carries into it exactly when the bits below are above
// the half, or at it with an odd last bit.
//   (2^63, 2^63) -> 2^63, 0 (1 * 1);  (3 * 2^62, 3 * 2^62) -> 9 * 2^60, 1 (1.5 * 1.5)
struct RoundedSignificands {
  std::uint64_t significand;
  int exponent_increment;
  bool inexact;
};
[[gnu::always_inline]] constexpr RoundedSignificands RoundedSignificandProduct(std::uint64_t a, std::uint64_t b) {
  const U128 product = U128{a} * b;
  auto hi = static_cast<std::uint64_t>(product >> 64);
  auto lo = static_cast<std::uint64_t>(product);
  const auto top = static_cast<unsigned>(hi >> 63);
  const unsigned shift = top ^ 1u;
  hi = hi << shift | ((lo >> 63) & shift);
  lo <<= shift;
  std::uint64_t below = 0;
  hi += __builtin_add_overflow(lo, kHalf - 1 + (hi & 1), &below) ? 1 : 0;
  if (hi == 0) [[unlikely]] return {kIntegerBit, static_cast<int>(top) + 1, lo != 0};
  return {hi, static_cast<int>(top), lo != 0};
}

}  // namespace extended_detail

// A normal double (exponent field 1 to 2046) is a normal extended value
// with its 53 bits at the top of the significand; with a normal x whose
// product's exponent stays within +-16000, the product of the significands
// has its leading bit at 127 or 126, and neither overflow nor a tiny
// result can occur: normalized by one bit at most and rounded (the
// rounding of Multiply's step 2). Every other pair: Multiply.
[[gnu::always_inline]] constexpr ExtendedResult MultiplyByDouble(double d, Extended x) {
  using namespace extended_detail;
  const auto bits = std::bit_cast<std::uint64_t>(d);
  const auto field = static_cast<int>((bits >> 52) & 0x7FF);
  const int e = field - 1023 + x.exponent_field() - kBias;
  if (static_cast<unsigned>(field - 1) < 2046u && IsNormal(x) && static_cast<unsigned>(e + 16000) <= 32000u) {
    const std::uint64_t m = kIntegerBit | (bits & ((std::uint64_t{1} << 52) - 1)) << 11;
    const RoundedSignificands product = RoundedSignificandProduct(m, x.significand());
    return {Make(((bits >> 63) != 0) != x.sign(), e + product.exponent_increment + kBias, product.significand),
            product.inexact ? kFlagPrecision : FpFlags{0}};
  }
  return Multiply(FromDouble(d).value, x);
}

namespace extended_detail {

// An extended step's result stored as a double, the flags of both.
constexpr DoubleResult StoredWithFlags(ExtendedResult step) {
  const DoubleResult stored = ToDouble(step.value);
  return {stored.value, static_cast<FpFlags>(stored.flags | step.flags)};
}

// MultiplyToDouble's general steps, out of line.
[[gnu::noinline]] constexpr DoubleResult MultiplyToDoubleInSteps(double a, double b) {
  return StoredWithFlags(Multiply(FromDouble(a).value, FromDouble(b).value));
}

}  // namespace extended_detail

// 1. Two normal doubles: the product of their 53-bit significands (the
//    hidden bit at 52), at bit 104 or 105 of 128. When no bit is set below
//    the top 64 of it, the extended step is exact.
// 2. Rounded to 53 bits, ties to even, with the precision flag when bits
//    are dropped; a result outside the normal doubles goes to step 3.
// 3. Otherwise the general steps.
[[gnu::always_inline]] constexpr DoubleResult MultiplyToDouble(double a, double b) {
  using namespace extended_detail;
  const auto bits_a = std::bit_cast<std::uint64_t>(a);
  const auto bits_b = std::bit_cast<std::uint64_t>(b);
  const auto field_a = static_cast<int>((bits_a >> 52) & 0x7FF);
  const auto field_b = static_cast<int>((bits_b >> 52) & 0x7FF);
  if (static_cast<unsigned>(field_a - 1) < 2046u && static_cast<unsigned>(field_b - 1) < 2046u) {
    constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
    const U128 product = U128{kHidden | (bits_a & (kHidden - 1))} * (kHidden | (bits_b & (kHidden - 1)));
    const bool top = (product >> 105) != 0;  // the leading bit at 105, else at 104
    // The 64 bits from the leading one down; the bits below them must be 0.
    const int below = top ? 42 : 41;
    if (static_cast<std::uint64_t>(product) << (64 - below) == 0) {
      const auto m = static_cast<std::uint64_t>(product >> below);
      const std::uint64_t dropped = m & 0x7FF;
      std::uint64_t kept = m >> 11;
      if (dropped > 0x400 || (dropped == 0x400 && (kept & 1) != 0)) ++kept;
      // The field of kept's leading bit (bit 52), a carry to 2^53 adding
      // one through the sum below.
      const int field = field_a + field_b - 1023 + (top ? 1 : 0);
      if (field >= 1 && field + static_cast<int>(kept >> 53) <= 2046) {
        const std::uint64_t sign = (bits_a ^ bits_b) & (std::uint64_t{1} << 63);
        const std::uint64_t result = sign + (static_cast<std::uint64_t>(field - 1) << 52) + kept;
        return {std::bit_cast<double>(result), dropped != 0 ? kFlagPrecision : FpFlags{0}};
      }
    }
  }
  return MultiplyToDoubleInSteps(a, b);
}

namespace extended_detail {

// SubtractToDouble's general steps (step 3 below), out of line.
[[gnu::noinline]] constexpr DoubleResult SubtractToDoubleInSteps(double a, double b) {
  return StoredWithFlags(Subtract(FromDouble(a).value, FromDouble(b).value));
}

}  // namespace extended_detail

// 1. Two doubles, each normal or zero, both below 2^1023 in magnitude
//    (exponent fields up to 2045: their exact difference stays at or below
//    the largest double, so the double subtraction cannot overflow), and,
//    when neither is zero, at most 10 exponents apart. The exact difference
//    is then a multiple of the smaller operand's last place below 2^2 times
//    the larger's leading place: at most 64 bits, which the extended step
//    keeps exactly, so its store to a double is one rounding to nearest,
//    the very rounding of the double subtraction (a zero operand makes the
//    difference exact in the double already; the signs of zero results
//    follow the same rules in both).
// 2. The double subtraction, with its rounding error by the two-sum
//    (exact for operands and sums inside the double range): the precision
//    flag when it is not zero. A subnormal result goes to step 3 (its
//    underflow flag).
// 3. Otherwise the general steps.
constexpr DoubleResult SubtractToDouble(double a, double b) {
  using namespace extended_detail;
  const auto bits_a = std::bit_cast<std::uint64_t>(a);
  const auto bits_b = std::bit_cast<std::uint64_t>(b);
  const auto field_a = static_cast<int>((bits_a >> 52) & 0x7FF);
  const auto field_b = static_cast<int>((bits_b >> 52) & 0x7FF);
  const bool zero_a = (bits_a << 1) == 0;
  const bool zero_b = (bits_b << 1) == 0;
  const int apart = field_a - field_b;
  // Step 1.
  if (field_a <= 2045 && field_b <= 2045 &&
      (zero_a || zero_b || (field_a != 0 && field_b != 0 && static_cast<unsigned>(apart + 10) <= 20u))) {
    // Step 2.
    const double minus_b = -b;
    const double s = a + minus_b;
    const auto bits_s = std::bit_cast<std::uint64_t>(s);
    if ((bits_s & (std::uint64_t{0x7FF} << 52)) != 0 || (bits_s << 1) == 0) {
      const double b_part = s - a;
      const double error = (a - (s - b_part)) + (minus_b - b_part);
      return {s, error != 0 ? kFlagPrecision : FpFlags{0}};
    }
  }
  // Step 3.
  return SubtractToDoubleInSteps(a, b);
}

constexpr Extended FromInt32(std::int32_t i) {
  using namespace extended_detail;
  if (i == 0) return Zero(false);
  const bool sign = i < 0;
  const std::uint64_t magnitude = sign ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(i))
                                       : static_cast<std::uint64_t>(i);
  const int lz = std::countl_zero(magnitude);
  return Make(sign, 63 - lz + kBias, magnitude << lz);
}

// The integer indefinite for NaNs, infinities, refused encodings and values
// that round outside the 32-bit range; else the rounded value.
constexpr Int32Result ToInt32(Extended x) {
  using namespace extended_detail;
  constexpr Int32Result kIndefinite{INT32_MIN, kFlagInvalid};
  const Parts p = IsNormal(x) ? NormalParts(x, x.sign()) : Unpack(x);
  if (p.kind == Kind::kZero) return {0, 0};
  if (p.kind != Kind::kFinite || p.e >= 32) return kIndefinite;
  const NearestInteger n = RoundToNearest(p);
  if (n.magnitude > (p.sign ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1)) return kIndefinite;
  const auto value = static_cast<std::int32_t>(p.sign ? -static_cast<std::int64_t>(n.magnitude)
                                                      : static_cast<std::int64_t>(n.magnitude));
  return {value, n.inexact ? kFlagPrecision : FpFlags{0}};
}

}  // namespace textnum
