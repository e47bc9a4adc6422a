// Correctly rounded sine, cosine and logarithm of extended values: a fast
// evaluation (pairs of doubles; fixed point for most logarithms), a rounding
// test, and MPFR for the values the test cannot decide. Only integers and
// double arithmetic (round to nearest) are used; nothing here depends on the
// x87.
#include "textnum/elementary.h"

#include <cstdint>
#include <cstring>

// MPFR's intmax_t functions need <cstdint> before its header.
#include <gmp.h>
#include <mpfr.h>

namespace textnum {
namespace {

using elementary_detail::FastSinCos;
using elementary_detail::FastValue;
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

// --- The rounding test -------------------------------------------------------

// hi + lo rounded to the extended format, or false when it lies within 2^-78
// (of its value) of a midpoint between two extended values. hi is a normal
// double, |lo| <= half an ulp of hi.
bool RoundPair(double hi, double lo, ExtendedBits& result) {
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

// --- The exact path ----------------------------------------------------------

// x (finite, nonzero) into m exactly.
void SetFromBits(mpfr_t m, ExtendedBits x) {
  const int biased = x.sign_exponent & 0x7FFF;
  mpfr_set_uj(m, x.significand, MPFR_RNDN);
  mpfr_mul_2si(m, m, (biased == 0 ? 1 : biased) - kBias - 63, MPFR_RNDN);
  if (x.sign_exponent & 0x8000) mpfr_neg(m, m, MPFR_RNDN);
}

// m (64 bits, finite, nonzero, within the normal extended range) as bits.
ExtendedBits BitsFrom(mpfr_t m) {
  const mpfr_exp_t e = mpfr_get_exp(m);  // |m| = 0.1... * 2^e
  mpfr_t t;
  mpfr_init2(t, 64);
  mpfr_abs(t, m, MPFR_RNDN);
  mpfr_mul_2si(t, t, 64 - e, MPFR_RNDN);
  ExtendedBits bits;
  bits.significand = static_cast<std::uint64_t>(mpfr_get_uj(t, MPFR_RNDN));
  bits.sign_exponent = static_cast<std::uint16_t>((mpfr_signbit(m) ? 0x8000 : 0) | (e - 1 + kBias));
  mpfr_clear(t);
  return bits;
}

// The results here are never subnormal (the callers take the tiny sines
// and cosines apart), so MPFR's own exponent range serves.
ExtendedBits Exact(Function function, ExtendedBits x) {
  mpfr_t a, r;
  mpfr_init2(a, 64);
  mpfr_init2(r, 64);
  SetFromBits(a, x);
  switch (function) {
    case Function::kSin: mpfr_sin(r, a, MPFR_RNDN); break;
    case Function::kCos: mpfr_cos(r, a, MPFR_RNDN); break;
    case Function::kLog: mpfr_log(r, a, MPFR_RNDN); break;
  }
  ExtendedBits result = BitsFrom(r);
  mpfr_clear(a);
  mpfr_clear(r);
  return result;
}

// --- Sine and cosine ---------------------------------------------------------

// |x| reduced by the nearest multiple q of pi/2: |x| = q * pi/2 + r, |r| <=
// pi/4 (a hair above it, by the pair's error), for 2^-33 <= |x| < 2^16384.
struct Reduced {
  DoubleDouble r;
  unsigned quadrant;  // q mod 4
};

Reduced Reduce(ExtendedBits x) {
  const int biased = x.sign_exponent & 0x7FFF;
  const int e = biased - kBias - 63;  // |x| = significand * 2^e
  // 1. Below 1/2 (under pi/4) the angle is its own remainder: the 64 bits
  //    split exactly into a pair.
  if (biased < kBias - 1) {
    const double scale = PowerOfTwo(e);
    const double hi = static_cast<double>(x.significand & ~std::uint64_t{0x7FF}) * scale;
    const double lo = static_cast<double>(x.significand & 0x7FF) * scale;
    return {{hi, lo}, 0};
  }
  // 2. |x| * 2/pi modulo 4, with 318 bits after the point. Of 2/pi =
  //    sum of b_j 2^-j, the bits j < e - 1 give multiples of 4 (m * b_j *
  //    2^(e - j) with m an integer); the window holds the 320 bits from
  //    j = e - 1 (bits before the point of 2/pi are zeros). The bits past
  //    the window add less than 2^66 units of 2^-320 to the product.
  const int first = e - 1 + 127;  // the table's bit index of j = e - 1, >= 62
  const int word = first >> 6;
  const int shift = first & 63;
  std::uint64_t window[5];  // least significant first
  for (int k = 0; k < 5; ++k) {
    const std::uint64_t high = kTwoOverPi[word + 4 - k];
    const std::uint64_t low = kTwoOverPi[word + 5 - k];
    window[k] = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
  }
  // 3. The product m * window, its low 320 bits (the rest: multiples of 4).
  //    Scaled by 2^-318: bits 318-319 are the quadrant, below them the
  //    fraction.
  std::uint64_t product[5];
  std::uint64_t carry = 0;
  for (int k = 0; k < 5; ++k) {
    const U128 p = static_cast<U128>(x.significand) * window[k] + carry;
    product[k] = static_cast<std::uint64_t>(p);
    carry = static_cast<std::uint64_t>(p >> 64);
  }
  unsigned quadrant = static_cast<unsigned>(product[4] >> 62);
  // 4. The fraction to the nearest integer: shifted up two bits, it reads as
  //    a signed 320-bit number; the quadrant goes up by one when it is
  //    negative (the fraction was 1/2 or more).
  for (int k = 4; k > 0; --k) product[k] = (product[k] << 2) | (product[k - 1] >> 62);
  product[0] <<= 2;
  const bool negative = (product[4] >> 63) != 0;
  if (negative) {
    quadrant = (quadrant + 1) & 3;
    std::uint64_t borrow = 1;  // two's complement: invert, add one
    for (int k = 0; k < 5; ++k) {
      product[k] = ~product[k] + borrow;
      borrow = (borrow != 0 && product[k] == 0) ? 1 : 0;
    }
  }
  // 5. The magnitude's top 128 bits, then times pi/2. Its leading one is
  //    never far down (no extended value comes within 2^-128 of a multiple
  //    of pi/2 relative to 2^-(e)); an all-zero window cannot occur.
  int top = 4;
  while (top > 1 && product[top] == 0) --top;
  const U128 upper = (static_cast<U128>(product[top]) << 64) | product[top - 1];
  const std::uint64_t below = top >= 2 ? product[top - 2] : 0;
  const int z = product[top] != 0 ? __builtin_clzll(product[top]) : 64;
  const U128 leading = z == 0 ? upper : (upper << z) | (z == 64 ? below : (below >> (64 - z)));
  // leading * 2^(64 * (top - 1) - z - 320) is the fraction's magnitude.
  DoubleDouble f = PairOfU128(leading, 64 * (top - 1) - z - 320);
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

struct SinCosPair {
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
inline SinCosPair SinCosKernel(DoubleDouble r) {
  const SmallAngle t = SeriesOf(r);
  SinCosPair result{t.sin_b, t.cos_b};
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
  const SinCosPair k = SinCosKernel(reduced.r);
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

enum class Kind { kFinite, kZero, kTiny, kInfinity, kNaN, kInvalid };

// What kind of argument x is for the sine and cosine (tiny: below 2^-33).
Kind KindOf(ExtendedBits x) {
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

ExtendedBits Quieted(ExtendedBits x) { return {x.significand | kQuietBit, x.sign_exponent}; }

// --- Logarithm ----------------------------------------------------------------

// A signed multiple of 2^-112 (the sums of logarithms, exact in it).
inline I128 Fixed(std::int64_t high, std::uint64_t low) {
  return static_cast<I128>((static_cast<U128>(static_cast<std::uint64_t>(high)) << 64) | low);
}

inline DoubleDouble PairOfI128(I128 v, int k) {
  const DoubleDouble magnitude = PairOfU128(v < 0 ? -static_cast<U128>(v) : static_cast<U128>(v), k);
  return v < 0 ? Negated(magnitude) : magnitude;
}

// The fast value of ln x: in fixed point, with its error bound, or (within
// 2^-21 of 1) as a pair of doubles.
struct LogValue {
  bool fixed;
  I128 sum;           // ln x * 2^112, when fixed
  std::int64_t doubt; // what the rounding test allows, in units of 2^-112 (four times the bound of step 4)
  DoubleDouble pair;  // ln x, when not fixed
};

// The fast value of ln x for finite x > 0, x != 1.
//  1. x = m * 2^e with m the 64-bit significand (subnormals normalised);
//     v = m/2^63 in [1, 2), or m/2^64 and e + 1 when the top byte t is 181
//     or more, so that v lies in [0.707, 1.414).
//  2. Three reductions in exact integer arithmetic: v * R1/2^10 = 1 + y1
//     (R1 by t, |y1| < 2^-7), (1 + y1) * R2/2^22 = 1 + y2 (R2 by y1 to
//     2^-13, |y2| < 2^-13.9), (1 + y2) * R3/2^28 = 1 + y3 (R3 by y2 to
//     2^-20, |y3| < 2^-20.9). Every R is 1 around 1, so that there ln x =
//     ln(1 + y3) with no cancellation.
//  3. The sum e ln 2 - ln(R1/2^10) - ln(R2/2^22) - ln(R3/2^28) in fixed
//     point, multiples of 2^-112 (each table value and ln 2 rounded to half
//     a unit: 2 + |e|/2 units in all). It is zero where x is within 2^-21
//     of 1; elsewhere |ln x| > 2^-21.2, over 2^90 units.
//  4. ln(1 + y3) = y3 - y3^2/2 + y3^3/3 - y3^4/4 + y3^5/5 (the next term is
//     below 2^-106 of y3). Where the sum is not zero, in the same fixed
//     point: y3 and y3^2 from the integer y3 * 2^124 (cut: 1 and 1.5
//     units); the rest, below 2^-62.7, in a double from y3 worked out in
//     doubles beside the third step, y2 * R3/2^28 + (R3/2^28 - 1) (within
//     2^-65 of y3, so within 2^-106.8 or 37 units of the exact rest, plus 2
//     units of rounding). The error is below 44 + |e|/2 units; the rounding
//     test allows 192 + 2|e|. Where the sum is zero, as a pair: y3 exact,
//     y3^2 as a pair, the rest in a double from y3 itself.
[[gnu::always_inline]] inline LogValue FastLogValue(ExtendedBits x) {
  // 1.
  std::uint64_t m = x.significand;
  int e = (x.sign_exponent & 0x7FFF) - kBias;
  if ((x.sign_exponent & 0x7FFF) == 0) {
    const int z = __builtin_clzll(m);
    m <<= z;
    e = 1 - kBias - z;
  }
  const unsigned t = static_cast<unsigned>(m >> 56);
  // 2. z1 = v * R1 * 2^74, y1 = z1 / 2^74 - 1.
  const LogStep& first = kLogFirst[t - 128];
  // v = m/2^63 (t < 181: R1 doubled) or m/2^64 (e one up), without a
  // branch on the data.
  const unsigned high_half = t >= 181 ? 1u : 0u;
  U128 z = static_cast<U128>(m) * (first.r << (1 - high_half));
  e += static_cast<int>(high_half);
  const I128 d1 = static_cast<I128>(z) - (static_cast<I128>(1) << 74);
  const LogStep& second = kLogSecond[static_cast<int>((d1 + (static_cast<I128>(1) << 60)) >> 61) + 64];
  z *= second.r;  // (1 + y2) * 2^96, below 2^97.1
  const I128 d2 = static_cast<I128>(z) - (static_cast<I128>(1) << 96);
  const LogStep& third = kLogThird[static_cast<int>((d2 + (static_cast<I128>(1) << 75)) >> 76) + 72];
  z *= third.r;  // (1 + y3) * 2^124, below 2^125.1
  const I128 d3 = static_cast<I128>(z) - (static_cast<I128>(1) << 124);  // |d3| < 2^103.1
  // 3.
  const I128 sum = static_cast<I128>(e) * Fixed(kLn2FixedHigh, kLn2FixedLow) + Fixed(first.high, first.low) +
                   Fixed(second.high, second.low) + Fixed(third.high, third.low);
  // 4.
  LogValue value{};
  if (sum != 0) {
    // y2 cut to 2^-66 (|d2| < 2^82.1), then y3 in doubles (R3/2^28 and
    // R3/2^28 - 1 exact).
    const double y2 = static_cast<double>(static_cast<std::int64_t>(d2 >> 30)) * 0x1p-66;
    const double r3 = static_cast<double>(third.r) * 0x1p-28;
    const double y3 = y2 * r3 + static_cast<double>(static_cast<std::int64_t>(third.r) - (std::int64_t{1} << 28)) * 0x1p-28;
    // The rest times 2^112 directly (the coefficients times powers of two,
    // the same relative rounding), worked out in halves side by side: y3^3
    // and (2^112/3 - 2^112 y3/4) + 2^112 y3^2/5.
    const double y3_squared = y3 * y3;
    const double tail = (y3_squared * y3) * ((0x1p112 / 3 - y3 * 0x1p110) + y3_squared * (0x1p112 / 5));
    // y3^2 * 2^112 = d3^2 / 2^136 = a^2 / 2^8 + a b / 2^71 (+ b^2 / 2^136,
    // below one unit) with |d3| = a * 2^64 + b, a < 2^40.
    const U128 sign = static_cast<U128>(d3 >> 127);  // |d3| without a branch
    const U128 magnitude = (static_cast<U128>(d3) ^ sign) - sign;
    const std::uint64_t a = static_cast<std::uint64_t>(magnitude >> 64);
    const std::uint64_t b = static_cast<std::uint64_t>(magnitude);
    const U128 square = ((static_cast<U128>(a) * a) >> 8) + ((static_cast<U128>(a) * b) >> 71);
    value.fixed = true;
    value.sum = sum + (d3 >> 12) - static_cast<I128>(square >> 1) +
                static_cast<I128>(static_cast<std::int64_t>(tail));
    value.doubt = 192 + 2 * static_cast<std::int64_t>(e < 0 ? -e : e);
    return value;
  }
  const double y_hi = static_cast<double>(static_cast<std::int64_t>(d3 >> 50)) * 0x1p-74;  // y3, 53 bits
  const double tail = y_hi * y_hi * y_hi * (1.0 / 3 - y_hi * (0.25 - y_hi * 0.2));
  const DoubleDouble y = PairOfI128(d3, -124);
  DoubleDouble square = TwoProduct(y.hi, y.hi);
  square = FastTwoSum(square.hi, square.lo + 2.0 * y.hi * y.lo);
  value.pair = Add(y, {-0.5 * square.hi, -0.5 * square.lo + tail});
  return value;
}

// ln x * 2^112 (at least 2^90 in magnitude) rounded to the extended format,
// or false when it lies within `doubt` units of a midpoint.
inline bool RoundFixed(I128 sum, std::int64_t doubt, ExtendedBits& result) {
  // |sum| and the rounding below without branches on the data (the sign
  // and the side of the midpoint are each as likely as not).
  const bool negative = sum < 0;
  const U128 mask = static_cast<U128>(sum >> 127);
  U128 magnitude = (static_cast<U128>(sum) ^ mask) - mask;
  const std::uint64_t top = static_cast<std::uint64_t>(magnitude >> 64);
  if (top < (std::uint64_t{1} << 26)) return false;  // below 2^90: never, by step 3
  // Normalised to the leading one at bit 127: the significand above bit 64,
  // the rest below it, the doubt scaled alike (2^shift * doubt < 2^54).
  const int shift = __builtin_clzll(top);
  magnitude <<= shift;
  std::uint64_t significand = static_cast<std::uint64_t>(magnitude >> 64);
  const std::uint64_t rest = static_cast<std::uint64_t>(magnitude);
  // rest - 1/2 (in units of 2^-64), as a signed number.
  const std::int64_t above = static_cast<std::int64_t>(rest ^ (std::uint64_t{1} << 63));
  const std::uint64_t side = static_cast<std::uint64_t>(above >> 63);
  const std::uint64_t distance = (static_cast<std::uint64_t>(above) ^ side) - side;
  if (distance <= static_cast<std::uint64_t>(doubt) << shift) return false;
  int exponent = 127 - shift - 112;
  significand += above > 0 ? 1 : 0;
  if (significand == 0) {
    significand = kIntegerBit;
    ++exponent;
  }
  result.significand = significand;
  result.sign_exponent = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exponent + kBias));
  return true;
}

}  // namespace

namespace elementary_detail {

FastSinCos FastSinCosOf(ExtendedBits x) { return FastSinCosValues(x); }
FastValue FastLogOf(ExtendedBits x) {
  const LogValue value = FastLogValue(x);
  if (!value.fixed) return {value.pair.hi, value.pair.lo, 0x1p-78};
  const DoubleDouble pair = PairOfI128(value.sum, -112);
  return {pair.hi, pair.lo, static_cast<double>(value.doubt) * 0x1p-112 / (pair.hi < 0 ? -pair.hi : pair.hi), true,
          value.sum};
}
bool RoundFastValue(FastValue value, ExtendedBits& result) { return RoundPair(value.hi, value.lo, result); }
ExtendedBits SlowPath(Function function, ExtendedBits x) { return Exact(function, x); }

}  // namespace elementary_detail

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

namespace {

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

ExtendedBits SinBits(ExtendedBits x) { return SinOrCosBits(x, false); }
ExtendedBits CosBits(ExtendedBits x) { return SinOrCosBits(x, true); }

ExtendedBits LogBits(ExtendedBits x) {
  const Kind kind = KindOf(x);
  switch (kind) {
    case Kind::kZero: return kMinusInfinity;
    case Kind::kInvalid: return kDefaultNaN;
    case Kind::kNaN: return Quieted(x);
    case Kind::kInfinity: return (x.sign_exponent & 0x8000) ? kPositiveNaN : x;
    case Kind::kTiny:
    case Kind::kFinite: break;
  }
  if (x.sign_exponent & 0x8000) return kPositiveNaN;
  if (x.significand == kIntegerBit && x.sign_exponent == kBias) return {0, 0};  // ln 1 = +0
  const LogValue fast = FastLogValue(x);
  ExtendedBits result;
  const bool decided = fast.fixed ? RoundFixed(fast.sum, fast.doubt, result)
                                  : RoundPair(fast.pair.hi, fast.pair.lo, result);
  if (!decided) result = Exact(Function::kLog, x);
  return result;
}

}  // namespace textnum
