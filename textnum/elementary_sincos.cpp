// The correctly rounded sine and cosine (textnum/elementary.h): the angle
// reduced by the nearest multiple of pi/2, the sine and cosine of the
// remainder from a table and short series in pairs of doubles, the rounding
// test, and the exact path where it cannot decide.
#include <cstdint>
#include <cstring>

#include "textnum/elementary_core.h"

namespace textnum {
namespace elementary_core {
namespace {

using elementary_detail::FastSinCos;

// |x| reduced by the nearest multiple q of pi/2: |x| = q * pi/2 + r, |r| <=
// pi/4 (a hair above it, by the pair's error), for 2^-33 <= |x| < 2^16384.
struct Reduced {
  DoubleDouble r;
  unsigned quadrant;  // q mod 4
};

// The steps of Reduce, numbered there.
// 1. Below 1/2 (under pi/4) the angle is its own remainder: the 64 bits
//    split exactly into a pair.
[[gnu::always_inline]] inline Reduced OwnRemainder(ExtendedBits x, int e) {
  const double scale = PowerOfTwo(e);
  const double hi = static_cast<double>(x.significand & ~std::uint64_t{0x7FF}) * scale;
  const double lo = static_cast<double>(x.significand & 0x7FF) * scale;
  return {{hi, lo}, 0};
}

// 2. The 320 bits of 2/pi from bit j = e - 1, least significant word first.
//    Of 2/pi = sum of b_j 2^-j, the bits j < e - 1 give multiples of 4 in
//    |x| * 2/pi (m * b_j * 2^(e - j) with m an integer); bits before the
//    point of 2/pi are zeros. The bits past the window add less than 2^66
//    units of 2^-320 to the product.
[[gnu::always_inline]] inline void FullWindow(int e, std::uint64_t window[5]) {
  const int first = e - 1 + 127;  // the table's bit index of j = e - 1, >= 62
  const int word = first >> 6;
  const int shift = first & 63;
  for (int k = 0; k < 5; ++k) {
    const std::uint64_t high = kTwoOverPi[word + 4 - k];
    const std::uint64_t low = kTwoOverPi[word + 5 - k];
    window[k] = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
  }
}

// 3. The product m * window, its low 320 bits (the rest: multiples of 4).
//    Scaled by 2^-318: bits 318-319 are the quadrant (returned), below
//    them the fraction.
[[gnu::always_inline]] inline unsigned TimesWindow(std::uint64_t m, const std::uint64_t window[5],
                                                   std::uint64_t product[5]) {
  std::uint64_t carry = 0;
  for (int k = 0; k < 5; ++k) {
    const U128 p = static_cast<U128>(m) * window[k] + carry;
    product[k] = static_cast<std::uint64_t>(p);
    carry = static_cast<std::uint64_t>(p >> 64);
  }
  return static_cast<unsigned>(product[4] >> 62);
}

// 4. The fraction to the nearest integer: shifted up two bits, it reads as
//    a signed 320-bit number, made its magnitude; true when it was negative
//    (the fraction was 1/2 or more: the quadrant goes up by one).
[[gnu::always_inline]] inline bool FractionToNearest(std::uint64_t product[5]) {
  for (int k = 4; k > 0; --k) product[k] = (product[k] << 2) | (product[k - 1] >> 62);
  product[0] <<= 2;
  const bool negative = (product[4] >> 63) != 0;
  if (negative) {
    std::uint64_t borrow = 1;  // two's complement: invert, add one
    for (int k = 0; k < 5; ++k) {
      product[k] = ~product[k] + borrow;
      borrow = (borrow != 0 && product[k] == 0) ? 1 : 0;
    }
  }
  return negative;
}

// 5. The magnitude's top 128 bits as a pair. Its leading one is never far
//    down (no extended value comes within 2^-128 of a multiple of pi/2
//    relative to 2^-(e)); an all-zero window cannot occur.
[[gnu::always_inline]] inline DoubleDouble FractionPair(const std::uint64_t product[5]) {
  int top = 4;
  while (top > 1 && product[top] == 0) --top;
  const U128 upper = (static_cast<U128>(product[top]) << 64) | product[top - 1];
  const std::uint64_t below = top >= 2 ? product[top - 2] : 0;
  const int z = product[top] != 0 ? __builtin_clzll(product[top]) : 64;
  const U128 leading = z == 0 ? upper : (upper << z) | (z == 64 ? below : (below >> (64 - z)));
  // leading * 2^(64 * (top - 1) - z - 320) is the fraction's magnitude.
  return PairOfU128(leading, 64 * (top - 1) - z - 320);
}

// The reduction of any angle: |x| * 2/pi modulo 4 with 318 bits after the
// point (steps 2 to 4), its fraction times pi/2 (step 5).
Reduced Reduce(ExtendedBits x) {
  const int biased = x.sign_exponent & 0x7FFF;
  const int e = biased - kBias - 63;  // |x| = significand * 2^e
  if (biased < kBias - 1) return OwnRemainder(x, e);
  std::uint64_t window[5];
  FullWindow(e, window);
  std::uint64_t product[5];
  unsigned quadrant = TimesWindow(x.significand, window, product);
  const bool negative = FractionToNearest(product);
  if (negative) quadrant = (quadrant + 1) & 3;
  DoubleDouble f = FractionPair(product);
  if (negative) f = Negated(f);
  return {Multiply(f, kHalfPi), quadrant};
}

// |x| reduced as above for 1/2 <= |x| < 2^20 (most angles met), with a
// 192-bit window of 2/pi in place of 320 bits; false when the remainder
// lies within 2^-25 quadrants of a multiple of pi/2 (about one angle in
// 2^24), left to the full window.
//  1. The window holds the 192 bits of 2/pi from j = e - 1 (-65 <= e - 1
//     <= -45: it starts in the table's leading zeros). m * window, its low
//     192 bits scaled by 2^-190: bits 190-191 the quadrant, below them the
//     fraction, cut. The bits of 2/pi past the window (j >= e + 191, each
//     times m * 2^e < 2^(64 + e)) add less than 2^-126 quadrants: the
//     fraction f is known within 2^-126 (below its exact value).
//  2. The fraction to the nearest integer, as in Reduce's step 4.
//  3. |f| >= 2^-25 (its top 25 bits not all zero), else false: the cut of
//     step 1 is then below 2^-101 of f. The 128 bits from f's leading one
//     are exact (192 bits known), cut below (2^-127 of f), then times pi/2
//     as in Reduce's step 5: the remainder's relative error grows by less
//     than 2^-100 over Reduce's, far inside the rounding test's 2^-78.
inline bool ReduceShort(ExtendedBits x, Reduced& reduced) {
  const int biased = x.sign_exponent & 0x7FFF;
  const int e = biased - kBias - 63;
  // 1.
  const int first = e - 1 + 127;  // 62 to 82
  const int word = first >> 6;
  const int shift = first & 63;
  std::uint64_t window[3];  // least significant first
  for (int k = 0; k < 3; ++k) {
    const std::uint64_t high = kTwoOverPi[word + 2 - k];
    const std::uint64_t low = kTwoOverPi[word + 3 - k];
    window[k] = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
  }
  std::uint64_t product[3];
  std::uint64_t carry = 0;
  for (int k = 0; k < 3; ++k) {
    const U128 p = static_cast<U128>(x.significand) * window[k] + carry;
    product[k] = static_cast<std::uint64_t>(p);
    carry = static_cast<std::uint64_t>(p >> 64);
  }
  unsigned quadrant = static_cast<unsigned>(product[2] >> 62);
  // 2.
  product[2] = (product[2] << 2) | (product[1] >> 62);
  product[1] = (product[1] << 2) | (product[0] >> 62);
  product[0] <<= 2;
  // Negated when negative, without a branch: inverted, plus one.
  const std::uint64_t negative = product[2] >> 63;
  const std::uint64_t mask = 0 - negative;
  quadrant = (quadrant + static_cast<unsigned>(negative)) & 3;
  U128 sum = static_cast<U128>(product[0] ^ mask) + negative;
  product[0] = static_cast<std::uint64_t>(sum);
  sum = static_cast<U128>(product[1] ^ mask) + static_cast<std::uint64_t>(sum >> 64);
  product[1] = static_cast<std::uint64_t>(sum);
  product[2] = (product[2] ^ mask) + static_cast<std::uint64_t>(sum >> 64);
  // 3. product[2] has its leading one among its top 25 bits (|f| >= 2^-25).
  if (product[2] < (std::uint64_t{1} << 39)) return false;
  const int z = __builtin_clzll(product[2]);
  const U128 upper = (static_cast<U128>(product[2]) << 64) | product[1];
  const U128 leading = z == 0 ? upper : (upper << z) | (product[0] >> (64 - z));
  // leading * 2^(-128 - z) is the fraction's magnitude.
  const DoubleDouble f = SignFlipped(PairOfU128(leading, -128 - z), negative);
  reduced = {Multiply(f, kHalfPi), quadrant};
  return true;
}

// Either reduction, by the size of x.
inline Reduced ReduceAny(ExtendedBits x) {
  const int biased = x.sign_exponent & 0x7FFF;
  Reduced reduced;
  if (biased >= kBias - 1 && biased <= kBias + 19 && ReduceShort(x, reduced)) return reduced;
  return Reduce(x);
}

struct KernelPair {
  DoubleDouble sine;
  DoubleDouble cosine;
};

// sin and cos of r, |r| <= pi/4 + a hair. With a = j/128 nearest |r| and
// b = |r| - a (|b| <= 2^-8): sin(a + b) = sin a cos b + cos a sin b,
// cos(a + b) = cos a cos b - sin a sin b, sin a and cos a from the table,
// sin b and cos b by their series to b^9 and b^8 (the next terms are below
// 2^-100 of the result).
struct SmallAngle {
  int j;
  std::uint64_t negative;  // 1 when r < 0 (sin r = -sin |r|)
  DoubleDouble sin_b;
  DoubleDouble cos_b;
};
inline SmallAngle SeriesOf(DoubleDouble r) {
  std::uint64_t bits;
  std::memcpy(&bits, &r.hi, sizeof bits);
  const std::uint64_t negative = bits >> 63;
  r = SignFlipped(r, negative);
  const int j = static_cast<int>(r.hi * 128.0 + 0.5);
  const DoubleDouble b = TwoSum(r.hi - j * 0x1p-7, r.lo);  // the difference is exact
  // s = b^2.
  DoubleDouble s = TwoProduct(b.hi, b.hi);
  s = FastTwoSum(s.hi, s.lo + 2.0 * b.hi * b.lo);
  const double s2 = s.hi * s.hi;
  // cos b = 1 - s/2 + s^2 (1/24 - s/720 + s^2/40320): the tail is below
  // 2^-36 and needs a double only.
  const double cos_tail = s2 * (1.0 / 24 - s.hi * (1.0 / 720) + s2 * (1.0 / 40320));
  const DoubleDouble cos_b = Add(TwoSum(1.0, -0.5 * s.hi), {-0.5 * s.lo + cos_tail, 0.0});
  // sin b = b + b (-s/6 + s^2 (1/120 - s/5040 + s^2/362880)).
  const double sin_tail = s2 * (1.0 / 120 - s.hi * (1.0 / 5040) + s2 * (1.0 / 362880));
  const DoubleDouble sixth = Multiply(s, kOneSixth);
  const DoubleDouble correction = FastTwoSum(-sixth.hi, sin_tail - sixth.lo);
  const DoubleDouble sin_b = Add(b, Multiply(b, correction));
  return {j, negative, sin_b, cos_b};
}

// Both, for SinCosOfBits.
inline KernelPair SinCosKernel(DoubleDouble r) {
  const SmallAngle t = SeriesOf(r);
  KernelPair result{t.sin_b, t.cos_b};
  if (t.j != 0) {
    const DoubleDouble sin_a = kSinCosTable[t.j][0];
    const DoubleDouble cos_a = kSinCosTable[t.j][1];
    result.sine = Add(Multiply(sin_a, t.cos_b), Multiply(cos_a, t.sin_b));
    result.cosine = Add(Multiply(cos_a, t.cos_b), Negated(Multiply(sin_a, t.sin_b)));
  }
  result.sine = SignFlipped(result.sine, t.negative);
  return result;
}

// One of them (of_cosine: 1 for cos r, 0 for sin r) as p cos b + q sin b
// with (p, q) = (sin a, cos a) or (cos a, -sin a), chosen by indexing, not by
// a branch (the quadrant decides which, as likely one as the other). At
// j = 0 (the row sin 0 = 0, cos 0 = 1) the products and the sum are exact.
inline DoubleDouble SinOrCosKernel(DoubleDouble r, unsigned of_cosine) {
  const SmallAngle t = SeriesOf(r);
  const DoubleDouble p = kSinCosTable[t.j][of_cosine];
  const DoubleDouble q = SignFlipped(kSinCosTable[t.j][of_cosine ^ 1], of_cosine);
  const DoubleDouble value = Add(Multiply(p, t.cos_b), Multiply(q, t.sin_b));
  return SignFlipped(value, t.negative & (of_cosine ^ 1));
}

// The fast values of sin x and cos x for 2^-33 <= |x| < 2^16384.
FastSinCos FastSinCosValues(ExtendedBits x) {
  const Reduced reduced = ReduceAny(x);
  const KernelPair k = SinCosKernel(reduced.r);
  // sin x = sin r, cos r, -sin r, -cos r and cos x = cos r, -sin r, -cos r,
  // sin r in quadrants 0 to 3 (sin x of -x negated), picked by index.
  const DoubleDouble both[2] = {k.sine, k.cosine};
  const unsigned q = reduced.quadrant;
  const std::uint64_t x_sign = x.sign_exponent >> 15;
  const DoubleDouble sine = SignFlipped(both[q & 1], (q >> 1) ^ x_sign);
  const DoubleDouble cosine = SignFlipped(both[(q & 1) ^ 1], ((q + 1) >> 1) & 1);
  return {{sine.hi, sine.lo, 0x1p-78}, {cosine.hi, cosine.lo, 0x1p-78}};
}

// The fast value of sin x alone (cosine: false) or cos x alone, for
// 2^-33 <= |x| < 2^16384: the same steps as above for one of them.
DoubleDouble FastSinOrCos(ExtendedBits x, bool cosine) {
  const Reduced reduced = ReduceAny(x);
  const unsigned q = reduced.quadrant;
  // sin x is +-sin r in quadrants 0 and 2, +-cos r in 1 and 3; cos x the
  // other way round. The sign: sin by quadrant (+ + - -), cos (+ - - +),
  // sin of -x negated.
  const unsigned of_cosine = (q & 1) ^ (cosine ? 1u : 0u);
  const std::uint64_t negative =
      cosine ? ((q + 1) >> 1) & 1 : (q >> 1) ^ static_cast<std::uint64_t>(x.sign_exponent >> 15);
  return SignFlipped(SinOrCosKernel(reduced.r, of_cosine), negative);
}

ExtendedBits SinOrCosBits(ExtendedBits x, bool cosine) {
  switch (KindOf(x)) {
    case Kind::kZero:
    case Kind::kTiny: return cosine ? kOne : x;
    case Kind::kInfinity:
    case Kind::kInvalid: return kDefaultNaN;
    case Kind::kNaN: return Quieted(x);
    case Kind::kFinite: break;
  }
  const DoubleDouble fast = FastSinOrCos(x, cosine);
  ExtendedBits result;
  if (!RoundPair(fast.hi, fast.lo, result)) result = Exact(cosine ? Function::kCos : Function::kSin, x);
  return result;
}

}  // namespace
}  // namespace elementary_core

namespace elementary_detail {

using namespace elementary_core;

FastSinCos FastSinCosOf(ExtendedBits x) { return FastSinCosValues(x); }

SinCosBits SinCosOfBits(ExtendedBits x) {
  switch (KindOf(x)) {
    case Kind::kZero: return {x, kOne};
    case Kind::kTiny: return {x, kOne};
    case Kind::kInfinity:
    case Kind::kInvalid: return {kDefaultNaN, kDefaultNaN};
    case Kind::kNaN: return {Quieted(x), Quieted(x)};
    case Kind::kFinite: break;
  }
  const FastSinCos fast = FastSinCosValues(x);
  SinCosBits result;
  if (!RoundPair(fast.sine.hi, fast.sine.lo, result.sine)) result.sine = Exact(Function::kSin, x);
  if (!RoundPair(fast.cosine.hi, fast.cosine.lo, result.cosine)) result.cosine = Exact(Function::kCos, x);
  return result;
}

ExtendedBits SinBits(ExtendedBits x) { return SinOrCosBits(x, false); }
ExtendedBits CosBits(ExtendedBits x) { return SinOrCosBits(x, true); }

}  // namespace elementary_detail
}  // namespace textnum
