// The extended arithmetic in integers, included by textnum/extended_arith.h
// (constexpr: tables of constants can be worked out at compile time by the
// same roundings). Every operation takes its operands apart (Unpack),
// handles the special operands, works out the exact result or a 128-bit
// significand whose lowest bit also stands for every bit shifted out
// ("jammed"), and rounds once (RoundAndPack).
#pragma once

#include <bit>
#include <cstdint>
#include <utility>

namespace textnum {
namespace extended_detail {

using U128 = unsigned __int128;

constexpr int kBias = 16383;
constexpr int kMaxField = 0x7FFF;
constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;
constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;

enum class Kind : std::uint8_t { kZero, kFinite, kInfinity, kQuietNaN, kSignallingNaN, kRefused };

// A taken-apart operand. For kFinite: the value is m * 2^(e - 63) with bit
// 63 of m set (denormals and pseudo-denormals normalized).
struct Parts {
  Kind kind;
  bool sign;
  int e;
  std::uint64_t m;
};

constexpr Parts Unpack(Extended x) {
  const int field = x.exponent_field();
  const std::uint64_t m = x.significand();
  Parts p{Kind::kFinite, x.sign(), 0, m};
  if (field == kMaxField) {
    if ((m & kIntegerBit) == 0) p.kind = Kind::kRefused;
    else if ((m << 1) == 0) p.kind = Kind::kInfinity;
    else p.kind = (m & kQuietBit) != 0 ? Kind::kQuietNaN : Kind::kSignallingNaN;
    return p;
  }
  if (field == 0) {
    if (m == 0) {
      p.kind = Kind::kZero;
      return p;
    }
    // A denormal (or pseudo-denormal) has the exponent of field 1.
    const int shift = std::countl_zero(m);
    p.m = m << shift;
    p.e = 1 - kBias - shift;
    return p;
  }
  if ((m & kIntegerBit) == 0) {
    p.kind = Kind::kRefused;  // unnormal or pseudo-zero
    return p;
  }
  p.e = field - kBias;
  return p;
}

// A normal value (exponent field 1 to 0x7FFE, the integer bit set): the
// operands of nearly every operation, taken apart without Unpack's tests.
constexpr bool IsNormal(Extended x) {
  return static_cast<unsigned>(x.exponent_field() - 1) < kMaxField - 1 && (x.significand() & kIntegerBit) != 0;
}
constexpr Parts NormalParts(Extended x, bool sign) { return {Kind::kFinite, sign, x.exponent_field() - kBias, x.significand()}; }

constexpr Extended Make(bool sign, int field, std::uint64_t m) {
  return Extended::FromBits({m, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | field)});
}
constexpr Extended Zero(bool sign) { return Make(sign, 0, 0); }
constexpr Extended Infinity(bool sign) { return Make(sign, kMaxField, kIntegerBit); }

// x >> n for n >= 0, with every bit shifted out ORed into bit 0.
constexpr U128 ShiftRightJam(U128 x, int n) {
  if (n == 0) return x;
  if (n >= 128) return x != 0 ? 1 : 0;
  const U128 lost = x & ((U128{1} << n) - 1);
  return (x >> n) | (lost != 0 ? 1 : 0);
}

constexpr int CountLeadingZeros128(U128 x) {
  const auto hi = static_cast<std::uint64_t>(x >> 64);
  if (hi != 0) return std::countl_zero(hi);
  return 64 + std::countl_zero(static_cast<std::uint64_t>(x));
}

// Round to nearest even at bit 64 of sig: true when the top 64 bits go up.
// (Bitwise, without a branch: the side of the half is as likely one way
// as the other.)
constexpr bool RoundsUp(U128 sig) {
  const auto hi = static_cast<std::uint64_t>(sig >> 64);
  const auto lo = static_cast<std::uint64_t>(sig);
  return (lo > kHalf) | ((lo == kHalf) & ((hi & 1) != 0));
}

// Step 2 of RoundAndPack (below), the results under 2^-16382.
constexpr ExtendedResult RoundTiny(bool sign, int field, U128 sig) {
  const bool tiny = !(field == 0 && static_cast<std::uint64_t>(sig >> 64) == ~std::uint64_t{0} && RoundsUp(sig));
  const U128 shifted = ShiftRightJam(sig, 1 - field);
  auto hi = static_cast<std::uint64_t>(shifted >> 64);
  const bool inexact = static_cast<std::uint64_t>(shifted) != 0;
  if (RoundsUp(shifted)) ++hi;  // at most 2^63: no carry out of 64 bits
  FpFlags flags = 0;
  if (inexact) flags = static_cast<FpFlags>(kFlagPrecision | (tiny ? kFlagUnderflow : 0));
  return {Make(sign, (hi & kIntegerBit) != 0 ? 1 : 0, hi), flags};
}

// The value sig * 2^(e - 127), sig with bit 127 set, rounded to an extended
// value.
// 1. A biased exponent of 1 or more: round the top 64 bits; a carry makes
//    the significand 2^63 and the exponent one more; from 0x7FFF up the
//    result is an infinity (overflow, precision).
// 2. Below: the result is tiny unless the 64-bit rounding with an unbounded
//    exponent reaches 2^-16382 (biased exponent 0 and a carry). The
//    significand is shifted right to the denormal scale (exponent field 0
//    weighs like field 1) and rounded; a carry into bit 63 makes it the
//    smallest normal. Inexact: precision, and underflow when tiny.
[[gnu::always_inline]] constexpr ExtendedResult RoundAndPack(bool sign, int e, U128 sig) {
  int field = e + kBias;
  if (field >= 1) [[likely]] {
    auto hi = static_cast<std::uint64_t>(sig >> 64);
    const bool inexact = static_cast<std::uint64_t>(sig) != 0;
    hi += RoundsUp(sig) ? 1 : 0;
    if (hi == 0) [[unlikely]] {
      hi = kIntegerBit;
      ++field;
    }
    if (field >= kMaxField) return {Infinity(sign), static_cast<FpFlags>(kFlagOverflow | kFlagPrecision)};
    return {Make(sign, field, hi), inexact ? kFlagPrecision : FpFlags{0}};
  }
  return RoundTiny(sign, field, sig);
}

constexpr ExtendedResult Invalid() { return {kRealIndefinite, kFlagInvalid}; }

constexpr Extended Quieted(Extended x) { return Extended::FromBits({x.significand() | kQuietBit, x.sign_exponent()}); }

constexpr bool IsNaN(Kind k) { return k == Kind::kQuietNaN || k == Kind::kSignallingNaN; }

// The special operands of a two-operand operation: refused encodings, then
// NaNs. True when *out holds the result.
// 1. A refused encoding: invalid, the real indefinite.
// 2. A signalling NaN flags invalid. One NaN: it, made quiet. Two: a quiet
//    one over a signalling one, else the larger significand, and of equal
//    significands the positive one.
constexpr bool NaNOperands(Extended a, const Parts& pa, Extended b, const Parts& pb, ExtendedResult* out) {
  if (pa.kind == Kind::kRefused || pb.kind == Kind::kRefused) {
    *out = Invalid();
    return true;
  }
  const bool nan_a = IsNaN(pa.kind);
  const bool nan_b = IsNaN(pb.kind);
  if (!nan_a && !nan_b) return false;
  const FpFlags flags =
      (pa.kind == Kind::kSignallingNaN || pb.kind == Kind::kSignallingNaN) ? kFlagInvalid : FpFlags{0};
  Extended pick = nan_a ? a : b;
  if (nan_a && nan_b) {
    if (pa.kind != pb.kind) pick = pa.kind == Kind::kQuietNaN ? a : b;
    else if (a.significand() != b.significand()) pick = b.significand() > a.significand() ? b : a;
    else pick = a.sign() ? b : a;
  }
  *out = {Quieted(pick), flags};
  return true;
}

// The sum of two finite non-zero values: the significands are placed at
// bit 126 of 128 (a carry has room), the one of the smaller magnitude
// shifted right with jamming; equal signs add, unequal subtract the smaller
// magnitude from the larger; an exact zero is +0. Normalize to bit 127 and
// round.
[[gnu::always_inline]] constexpr ExtendedResult AddFinite(Parts pa, Parts pb) {
  if (pb.e > pa.e || (pb.e == pa.e && pb.m > pa.m)) std::swap(pa, pb);
  const U128 big = U128{pa.m} << 63;
  const U128 small = ShiftRightJam(U128{pb.m} << 63, pa.e - pb.e);
  const U128 sum = pa.sign == pb.sign ? big + small : big - small;
  if (sum == 0) return {Zero(false), 0};
  const int lz = CountLeadingZeros128(sum);
  // The leading bit of big stands at bit 126 with exponent pa.e.
  return RoundAndPack(pa.sign, pa.e + 1 - lz, sum << lz);
}

// a + b with b's sign given apart (Subtract flips it).
// 1. Two normal operands: AddFinite.
// 2. Special operands: NaNs and refused encodings; inf - inf is invalid;
//    an infinity wins over a finite value.
// 3. Zeros: two zeros give -0 only when both are -0; x + 0 is x, packed
//    again (a pseudo-denormal comes out normal).
// 4. Else (denormals): AddFinite.
constexpr ExtendedResult AddSigned(Extended a, Extended b, bool b_sign) {
  if (IsNormal(a) && IsNormal(b)) return AddFinite(NormalParts(a, a.sign()), NormalParts(b, b_sign));
  const Parts pa = Unpack(a);
  Parts pb = Unpack(b);
  pb.sign = b_sign;
  ExtendedResult special{};
  if (NaNOperands(a, pa, b, pb, &special)) return special;
  if (pa.kind == Kind::kInfinity || pb.kind == Kind::kInfinity) {
    if (pa.kind == Kind::kInfinity && pb.kind == Kind::kInfinity && pa.sign != pb.sign) return Invalid();
    return {Infinity(pa.kind == Kind::kInfinity ? pa.sign : pb.sign), 0};
  }
  if (pa.kind == Kind::kZero && pb.kind == Kind::kZero) return {Zero(pa.sign && pb.sign), 0};
  if (pa.kind == Kind::kZero) return RoundAndPack(pb.sign, pb.e, U128{pb.m} << 64);
  if (pb.kind == Kind::kZero) return RoundAndPack(pa.sign, pa.e, U128{pa.m} << 64);
  return AddFinite(pa, pb);
}

// One comparison for both kinds: ordered decides whether a quiet NaN flags.
// 1. A refused encoding or a signalling NaN: unordered, invalid. A quiet
//    NaN: unordered, invalid for the ordered kind.
// 2. Every other value orders its magnitude by the key (exponent field,
//    significand) (a pseudo-denormal weighs as field 1; infinities come
//    last); two zeros are equal whatever their signs, else the signs decide
//    and then the keys.
constexpr CompareResult CompareWith(Extended a, Extended b, bool ordered) {
  auto refused = [](Extended x) { return x.exponent_field() != 0 && (x.significand() & kIntegerBit) == 0; };
  auto nan = [](Extended x) { return x.exponent_field() == kMaxField && (x.significand() << 1) != 0; };
  if (refused(a) || refused(b) || nan(a) || nan(b)) {
    const bool signalling = refused(a) || refused(b) || (nan(a) && (a.significand() & kQuietBit) == 0) ||
                            (nan(b) && (b.significand() & kQuietBit) == 0);
    return {Relation::kUnordered, signalling || ordered ? kFlagInvalid : FpFlags{0}};
  }
  auto key = [](Extended x) {
    const int field = x.exponent_field() == 0 && (x.significand() & kIntegerBit) != 0 ? 1 : x.exponent_field();
    return U128{static_cast<std::uint64_t>(field)} << 64 | x.significand();
  };
  const U128 ka = key(a);
  const U128 kb = key(b);
  if ((ka | kb) == 0) return {Relation::kEqual, 0};
  if (a.sign() != b.sign()) return {a.sign() ? Relation::kLess : Relation::kGreater, 0};
  if (ka == kb) return {Relation::kEqual, 0};
  return {(ka < kb) != a.sign() ? Relation::kLess : Relation::kGreater, 0};
}

}  // namespace extended_detail

// Two normal operands take AddFinite inline; the others AddSigned's tests.
[[gnu::always_inline]] constexpr ExtendedResult Add(Extended a, Extended b) {
  using namespace extended_detail;
  if (IsNormal(a) && IsNormal(b)) return AddFinite(NormalParts(a, a.sign()), NormalParts(b, b.sign()));
  return AddSigned(a, b, b.sign());
}

[[gnu::always_inline]] constexpr ExtendedResult Subtract(Extended a, Extended b) {
  using namespace extended_detail;
  if (IsNormal(a) && IsNormal(b)) return AddFinite(NormalParts(a, a.sign()), NormalParts(b, !b.sign()));
  return AddSigned(a, b, !b.sign());
}

namespace extended_detail {

// The steps of Multiply:
// 1. Special operands; 0 * inf is invalid; an infinity or a zero gives the
//    same with the signs' exclusive or.
// 2. The 128-bit product of the significands has its leading bit at 127 or
//    126; normalize to 127 and round (MultiplyFinite).
[[gnu::always_inline]] constexpr ExtendedResult MultiplyFinite(const Parts& pa, const Parts& pb) {
  U128 product = U128{pa.m} * pb.m;
  int e = pa.e + pb.e + 1;
  if ((product >> 127) == 0) {
    product <<= 1;
    --e;
  }
  return RoundAndPack(pa.sign != pb.sign, e, product);
}

// Multiply with any operands: step 1, then step 2.
constexpr ExtendedResult MultiplyAny(Extended a, Extended b) {
  const Parts pa = Unpack(a);
  const Parts pb = Unpack(b);
  ExtendedResult special{};
  if (NaNOperands(a, pa, b, pb, &special)) return special;
  const bool sign = pa.sign != pb.sign;
  if (pa.kind == Kind::kInfinity || pb.kind == Kind::kInfinity) {
    if (pa.kind == Kind::kZero || pb.kind == Kind::kZero) return Invalid();
    return {Infinity(sign), 0};
  }
  if (pa.kind == Kind::kZero || pb.kind == Kind::kZero) return {Zero(sign), 0};
  return MultiplyFinite(pa, pb);
}

}  // namespace extended_detail

// Two normal operands go straight to step 2, inline.
[[gnu::always_inline]] constexpr ExtendedResult Multiply(Extended a, Extended b) {
  using namespace extended_detail;
  if (IsNormal(a) && IsNormal(b)) return MultiplyFinite(NormalParts(a, a.sign()), NormalParts(b, b.sign()));
  return MultiplyAny(a, b);
}

[[gnu::always_inline]] constexpr Extended MultiplyNormals(Extended a, Extended b) {
  using namespace extended_detail;
  return MultiplyFinite(NormalParts(a, a.sign()), NormalParts(b, b.sign())).value;
}

namespace extended_detail {

// The rounding of a quotient with a normal result: q1 the 64 quotient bits
// (bit 63 set), r1 the remainder of the division by d. The remainder
// against half the divisor tells above, at or below the half, and whether
// inexact, which stands in for the quotient bits below q1.
[[gnu::always_inline]] constexpr ExtendedResult RoundQuotient(bool sign, int e, std::uint64_t q1, std::uint64_t r1,
                                                              std::uint64_t d) {
  // (r1 = 0 gives rest = d > r1: no bit.)
  const std::uint64_t rest = d - r1;
  const std::uint64_t low = (r1 >= rest ? kHalf : 0) | ((r1 != rest) & (r1 != 0) ? 1 : 0);
  return RoundAndPack(sign, e, U128{q1} << 64 | low);
}

// The dividend of two significands: a's at bit 127 when it is smaller than
// b's, else at bit 126, so that the quotient's leading bit is bit 63; its
// high word is below b's.
struct Dividend {
  std::uint64_t high, low;
  int e;  // the quotient's exponent
};
[[gnu::always_inline]] constexpr Dividend DividendOf(const Parts& pa, const Parts& pb) {
  const bool smaller = pa.m < pb.m;
  return {smaller ? pa.m : pa.m >> 1, smaller ? 0 : pa.m << 63, pa.e - pb.e - (smaller ? 1 : 0)};
}

// 1. Special operands; 0/0 and inf/inf are invalid; finite / 0 flags zero
//    divide and gives an infinity; inf / x is an infinity, x / inf a zero,
//    0 / x a zero, all with the signs' exclusive or.
// 2. A 128-by-64 division gives the 64 quotient bits with the leading bit
//    at 63 (DividendOf). For a normal result the remainder decides the
//    rounding (RoundQuotient); for a denormal one a second division gives
//    64 bits more, the last remainder jammed into bit 0.
constexpr ExtendedResult DivideAny(Extended a, Extended b) {
  const bool normal = IsNormal(a) && IsNormal(b);
  const Parts pa = normal ? NormalParts(a, a.sign()) : Unpack(a);
  const Parts pb = normal ? NormalParts(b, b.sign()) : Unpack(b);
  ExtendedResult special{};
  if (!normal && NaNOperands(a, pa, b, pb, &special)) return special;
  const bool sign = pa.sign != pb.sign;
  if (pa.kind == Kind::kInfinity) {
    if (pb.kind == Kind::kInfinity) return Invalid();
    return {Infinity(sign), 0};
  }
  if (pb.kind == Kind::kInfinity) return {Zero(sign), 0};
  if (pb.kind == Kind::kZero) {
    if (pa.kind == Kind::kZero) return Invalid();
    return {Infinity(sign), kFlagZeroDivide};
  }
  if (pa.kind == Kind::kZero) return {Zero(sign), 0};
  const Dividend n = DividendOf(pa, pb);
  const U128 dividend = U128{n.high} << 64 | n.low;
  const auto q1 = static_cast<std::uint64_t>(dividend / pb.m);
  const auto r1 = static_cast<std::uint64_t>(dividend - U128{q1} * pb.m);
  if (n.e + kBias >= 1) return RoundQuotient(sign, n.e, q1, r1, pb.m);
  const U128 q2 = (U128{r1} << 64) / pb.m;
  const U128 r2 = (U128{r1} << 64) - q2 * pb.m;
  return RoundAndPack(sign, n.e, U128{q1} << 64 | q2 | (r2 != 0 ? 1 : 0));
}

// The quotient and remainder of the 128-bit high:low by d, high < d, bit 63
// of d set, from d's reciprocal v = floor((2^128 - 1) / d) - 2^64: the
// estimate from v * high, then at most two corrections by d (the 2-by-1
// division by an invariant divisor with a precomputed reciprocal). Exact
// for every such dividend.
struct QuotientRemainder {
  std::uint64_t q, r;
};
[[gnu::always_inline]] constexpr QuotientRemainder DivideWithReciprocal(std::uint64_t high, std::uint64_t low,
                                                                       std::uint64_t d, std::uint64_t v) {
  const U128 estimate = U128{v} * high + (U128{high} << 64 | low);  // modulo 2^128
  auto q = static_cast<std::uint64_t>(estimate >> 64) + 1;
  const auto fraction = static_cast<std::uint64_t>(estimate);
  std::uint64_t r = low - q * d;  // modulo 2^64
  // The first correction, as likely as not, by a mask.
  const std::uint64_t back = std::uint64_t{0} - (r > fraction ? 1u : 0u);
  q += back;
  r += back & d;
  if (r >= d) [[unlikely]] {
    ++q;
    r -= d;
  }
  return {q, r};
}

}  // namespace extended_detail

constexpr ExtendedResult Divide(Extended a, Extended b) { return extended_detail::DivideAny(a, b); }

constexpr ExtendedReciprocal ReciprocalOf(Extended b) {
  using namespace extended_detail;
  if (!IsNormal(b)) return {b, 0};
  constexpr U128 kAllOnes = ~U128{0};
  return {b, static_cast<std::uint64_t>(kAllOnes / b.significand() - (U128{1} << 64))};
}

// A normal dividend and divisor with a normal quotient: DivideWithReciprocal
// in place of the division, the same rounding; every other case Divide.
[[gnu::always_inline]] constexpr ExtendedResult DivideBy(Extended a, const ExtendedReciprocal& r) {
  using namespace extended_detail;
  const Extended b = r.divisor;
  if (IsNormal(a) && IsNormal(b)) {
    const Parts pa = NormalParts(a, a.sign());
    const Parts pb = NormalParts(b, b.sign());
    const Dividend n = DividendOf(pa, pb);
    if (n.e + kBias >= 1) {
      const QuotientRemainder qr = DivideWithReciprocal(n.high, n.low, pb.m, r.inverse);
      return RoundQuotient(pa.sign != pb.sign, n.e, qr.q, qr.r, pb.m);
    }
  }
  return Divide(a, b);
}

constexpr CompareResult CompareQuiet(Extended a, Extended b) { return extended_detail::CompareWith(a, b, false); }

constexpr CompareResult CompareOrdered(Extended a, Extended b) { return extended_detail::CompareWith(a, b, true); }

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
    const U128 product = U128{m} * x.significand();
    auto hi = static_cast<std::uint64_t>(product >> 64);
    auto lo = static_cast<std::uint64_t>(product);
    const bool top = (hi >> 63) != 0;  // the leading bit at 127, else at 126
    if (!top) {
      hi = hi << 1 | lo >> 63;
      lo <<= 1;
    }
    const bool inexact = lo != 0;
    hi += ((lo > kHalf) | ((lo == kHalf) & ((hi & 1) != 0))) ? 1 : 0;
    int result_field = e + (top ? 1 : 0) + kBias;
    if (hi == 0) {  // the rounding carried out of 64 bits
      hi = kIntegerBit;
      ++result_field;
    }
    return {Make(((bits >> 63) != 0) != x.sign(), result_field, hi), inexact ? kFlagPrecision : FpFlags{0}};
  }
  return Multiply(FromDouble(d).value, x);
}

namespace extended_detail {

// MultiplyToDouble's general steps, out of line.
[[gnu::noinline]] constexpr DoubleResult MultiplyToDoubleInSteps(double a, double b) {
  const ExtendedResult product = Multiply(FromDouble(a).value, FromDouble(b).value);
  const DoubleResult stored = ToDouble(product.value);
  return {stored.value, static_cast<FpFlags>(stored.flags | product.flags)};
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
  const ExtendedResult difference = Subtract(FromDouble(a).value, FromDouble(b).value);
  const DoubleResult stored = ToDouble(difference.value);
  return {stored.value, static_cast<FpFlags>(stored.flags | difference.flags)};
}

}  // namespace extended_detail

// 1. Two normal doubles (exponent fields 1 to 2046) at most 10 exponents
//    apart: the significand of the larger exponent shifted left by the
//    difference (below 2^63) and the other's (below 2^53) are added or
//    subtracted as magnitudes: the exact difference, below 2^64, in units
//    of the smaller exponent's last place. A zero difference is +0.
// 2. Rounded to 53 bits, ties to even, with the precision flag when bits
//    are dropped; a result outside the normal doubles goes to step 3.
// 3. Otherwise the general steps.
constexpr DoubleResult SubtractToDouble(double a, double b) {
  using namespace extended_detail;
  const auto bits_a = std::bit_cast<std::uint64_t>(a);
  const auto bits_b = std::bit_cast<std::uint64_t>(b) ^ (std::uint64_t{1} << 63);  // a + (-b)
  const auto field_a = static_cast<int>((bits_a >> 52) & 0x7FF);
  const auto field_b = static_cast<int>((bits_b >> 52) & 0x7FF);
  const int apart = field_a - field_b;
  if (static_cast<unsigned>(field_a - 1) < 2046u && static_cast<unsigned>(field_b - 1) < 2046u &&
      static_cast<unsigned>(apart + 10) <= 20u) {
    constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
    const std::uint64_t m_a = kHidden | (bits_a & (kHidden - 1));
    const std::uint64_t m_b = kHidden | (bits_b & (kHidden - 1));
    const bool a_larger = apart >= 0;
    const std::uint64_t high = a_larger ? m_a << apart : m_b << -apart;
    const std::uint64_t low = a_larger ? m_b : m_a;
    const bool sign_high = ((a_larger ? bits_a : bits_b) >> 63) != 0;
    const bool same_sign = (bits_a >> 63) == (bits_b >> 63);
    const int low_field = a_larger ? field_b : field_a;
    bool sign = sign_high;
    std::uint64_t m = 0;
    if (same_sign) {
      m = high + low;
    } else if (high >= low) {
      m = high - low;
    } else {
      m = low - high;
      sign = !sign_high;
    }
    if (m == 0) return {0.0, 0};
    // m * 2^(low_field - 1075): keep 53 bits.
    const int lz = std::countl_zero(m);
    const int drop = 11 - lz;  // bits below the 53 kept; negative: none
    std::uint64_t kept = drop > 0 ? m >> drop : m << -drop;
    const std::uint64_t dropped = drop > 0 ? m & ((std::uint64_t{1} << drop) - 1) : 0;
    const std::uint64_t half = drop > 0 ? std::uint64_t{1} << (drop - 1) : 1;
    if (drop > 0 && (dropped > half || (dropped == half && (kept & 1) != 0))) ++kept;
    // The field of kept's leading bit (bit 52), a carry to 2^53 adding one
    // through the sum below.
    const int field = low_field + drop;
    if (field >= 1 && field + (kept >> 53) <= 2046) {
      const std::uint64_t result = (sign ? std::uint64_t{1} << 63 : 0) +
                                   (static_cast<std::uint64_t>(field - 1) << 52) + kept;
      return {std::bit_cast<double>(result), dropped != 0 ? kFlagPrecision : FpFlags{0}};
    }
  }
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
