// The extended arithmetic in integers, included by textnum/extended_arith.h
// (constexpr: tables of constants can be worked out at compile time by the
// same roundings). Every operation takes its operands apart (Unpack),
// handles the special operands, works out the exact result or a 128-bit
// significand whose lowest bit also stands for every bit shifted out
// ("jammed"), and rounds once (RoundAndPack).
// The sums, products, quotients and comparisons; the roundings to an
// integer and the conversions are in extended_convert_impl.h.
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

}  // namespace textnum
