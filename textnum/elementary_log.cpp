// The correctly rounded natural logarithm (textnum/elementary.h): three
// exact integer reductions, the sum of the tables' logarithms in fixed
// point and a short series, the rounding test, and the exact path where it
// cannot decide.
#include <cstdint>

#include "textnum/elementary_core.h"

namespace textnum {
namespace elementary_core {
namespace {

using elementary_detail::FastValue;

// A signed multiple of 2^-112 (the sums of logarithms, exact in it).
inline I128 Fixed(std::int64_t high, std::uint64_t low) {
  return static_cast<I128>((static_cast<U128>(static_cast<std::uint64_t>(high)) << 64) | low);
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
// The state after steps 1 and 2: the exponent, the steps' table rows, and
// (1 + y2) * 2^96 - 2^96 and (1 + y3) * 2^124 - 2^124.
struct Reductions {
  int e;
  const LogStep* first;
  const LogStep* second;
  const LogStep* third;
  I128 d2;
  I128 d3;  // |d3| < 2^103.1
};

// Steps 1 and 2.
[[gnu::always_inline]] inline Reductions ReduceForLog(ExtendedBits x) {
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
  return {e, &first, &second, &third, d2, static_cast<I128>(z) - (static_cast<I128>(1) << 124)};
}

// Step 4 where the sum of step 3 is not zero, in fixed point.
[[gnu::always_inline]] inline LogValue FixedSeries(const Reductions& r, I128 sum) {
  // y2 cut to 2^-66 (|d2| < 2^82.1), then y3 in doubles (R3/2^28 and
  // R3/2^28 - 1 exact).
  const double y2 = static_cast<double>(static_cast<std::int64_t>(r.d2 >> 30)) * 0x1p-66;
  const double r3 = static_cast<double>(r.third->r) * 0x1p-28;
  const double y3 = y2 * r3 + static_cast<double>(static_cast<std::int64_t>(r.third->r) - (std::int64_t{1} << 28)) * 0x1p-28;
  // The rest times 2^112 directly (the coefficients times powers of two,
  // the same relative rounding), worked out in halves side by side: y3^3
  // and (2^112/3 - 2^112 y3/4) + 2^112 y3^2/5.
  const double y3_squared = y3 * y3;
  const double tail = (y3_squared * y3) * ((0x1p112 / 3 - y3 * 0x1p110) + y3_squared * (0x1p112 / 5));
  // y3^2 * 2^112 = d3^2 / 2^136 = a^2 / 2^8 + a b / 2^71 (+ b^2 / 2^136,
  // below one unit) with |d3| = a * 2^64 + b, a < 2^40.
  const U128 sign = static_cast<U128>(r.d3 >> 127);  // |d3| without a branch
  const U128 magnitude = (static_cast<U128>(r.d3) ^ sign) - sign;
  const std::uint64_t a = static_cast<std::uint64_t>(magnitude >> 64);
  const std::uint64_t b = static_cast<std::uint64_t>(magnitude);
  const U128 square = ((static_cast<U128>(a) * a) >> 8) + ((static_cast<U128>(a) * b) >> 71);
  LogValue value{};
  value.fixed = true;
  value.sum = sum + (r.d3 >> 12) - static_cast<I128>(square >> 1) + static_cast<I128>(static_cast<std::int64_t>(tail));
  value.doubt = 192 + 2 * static_cast<std::int64_t>(r.e < 0 ? -r.e : r.e);
  return value;
}

// Step 4 within 2^-21 of 1, as a pair.
[[gnu::always_inline]] inline LogValue PairSeries(I128 d3) {
  const double y_hi = static_cast<double>(static_cast<std::int64_t>(d3 >> 50)) * 0x1p-74;  // y3, 53 bits
  const double tail = y_hi * y_hi * y_hi * (1.0 / 3 - y_hi * (0.25 - y_hi * 0.2));
  const DoubleDouble y = PairOfI128(d3, -124);
  DoubleDouble square = TwoProduct(y.hi, y.hi);
  square = FastTwoSum(square.hi, square.lo + 2.0 * y.hi * y.lo);
  LogValue value{};
  value.pair = Add(y, {-0.5 * square.hi, -0.5 * square.lo + tail});
  return value;
}

[[gnu::always_inline]] inline LogValue FastLogValue(ExtendedBits x) {
  const Reductions r = ReduceForLog(x);  // 1, 2
  // 3.
  const I128 sum = static_cast<I128>(r.e) * Fixed(kLn2FixedHigh, kLn2FixedLow) + Fixed(r.first->high, r.first->low) +
                   Fixed(r.second->high, r.second->low) + Fixed(r.third->high, r.third->low);
  // 4.
  return sum != 0 ? FixedSeries(r, sum) : PairSeries(r.d3);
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
}  // namespace elementary_core

namespace elementary_detail {

using namespace elementary_core;

FastValue FastLogOf(ExtendedBits x) {
  const LogValue value = FastLogValue(x);
  if (!value.fixed) return {value.pair.hi, value.pair.lo, 0x1p-78};
  const DoubleDouble pair = PairOfI128(value.sum, -112);
  return {pair.hi, pair.lo, static_cast<double>(value.doubt) * 0x1p-112 / (pair.hi < 0 ? -pair.hi : pair.hi), true,
          value.sum};
}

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

}  // namespace elementary_detail
}  // namespace textnum
