// Sine, cosine and natural logarithm of an extended value, correctly
// rounded: the result is the extended value nearest the exact one (64-bit
// significand, ties to even), for every argument, on every machine and C
// library. The work is done on the bits with integers and doubles only.
//
// Each result comes from a fast evaluation (pairs of doubles, or fixed point
// for most logarithms) whose error stays, by the analysis in its steps,
// well under what the rounding test allows (the tests check a quarter of
// it), and a rounding test: when the fast value lies too near the middle
// between two extended values to decide, the exact evaluation (MPFR, 64
// bits, to nearest) gives the result. Angles from 1/2 to 2^20 are reduced
// with 192 bits of 2/pi (the remainder within 2^-100 of its value); larger
// ones, and those within 2^-25 quadrants of a multiple of pi/2, exactly
// (the bits of 2/pi up to 2^16384).
//
// Special values, as the x87 C library gives them:
//   Sin(+-0) -> +-0, Cos(+-0) -> 1
//   Sin(x) -> x and Cos(x) -> 1 for 0 < |x| < 2^-33
//     (subnormals included: there the nearest extended value is x, or 1)
//   Sin/Cos(+-inf) -> -nan (the default NaN, bits FFFF C000000000000000)
//   Log(+-0) -> -inf, Log(+inf) -> +inf, Log(1) -> +0
//   Log(x < 0), Log(-inf) -> +nan (bits 7FFF C000000000000000)
//   a NaN -> the same NaN made quiet (sign and payload kept)
//   an encoding the x87 refuses (a nonzero exponent without the integer bit)
//     -> the default NaN
// No floating-point exception is raised on purpose for the special values:
// they are put together as bits.
//
// Examples (the extended results, printed to 20 significant digits):
//   Sin(1)        -> 0.84147098480789650666
//   Cos(1)        -> 0.54030230586813971741
//   Sin(h), Cos(h) with h = 0xC.90FDAA22168C235p-3, the extended value
//                 nearest pi/2 -> 1 and -2.5082788063341660117e-20
//   Sin(1e20)     -> -0.64525128526578084422 (the reduction is exact
//   Sin(1e300)    -> 0.70802584432919592086   for every size)
//   Log(2)        -> 0.69314718055994530943
//   Log(10)       -> 2.302585092994045684
//   Log(1 + 2^-63) -> 2^-63 - 2^-127 (0xF.FFFFFFFFFFFFFFFp-67)
// The largest results: |sin|, |cos| <= 1; log of the largest finite value
// 11356.52340629414395, of the smallest subnormal -11398.805384308300614.
#pragma once

#include "textnum/extended_arith.h"

namespace textnum {

inline Extended Sin(Extended x);
inline Extended Cos(Extended x);
inline Extended Log(Extended x);

// Sine and cosine of one angle, sharing its reduction: Sin(x) and Cos(x).
struct SinCosPair {
  Extended sine;
  Extended cosine;
};
inline SinCosPair SinCos(Extended x);

// The evaluations' inner steps, for the tests: the fast value as a pair of
// doubles (hi + lo, |lo| at most half an ulp of hi) with the relative error
// bound its rounding test assumes (the test passes on values whose error
// stays below it), for finite x where the fast path applies (x > 0 for the
// logarithm, x != 1; 2^-33 <= |x| for the sine and cosine). The slow path,
// alone: MPFR's correctly rounded result.
namespace elementary_detail {

// The functions above on the bits, as the evaluations work on them.
ExtendedBits SinBits(ExtendedBits x);
ExtendedBits CosBits(ExtendedBits x);
ExtendedBits LogBits(ExtendedBits x);
struct SinCosBits {
  ExtendedBits sine;
  ExtendedBits cosine;
};
SinCosBits SinCosOfBits(ExtendedBits x);

struct FastValue {
  double hi;
  double lo;
  double bound;
  // The logarithm away from 1 is worked out in fixed point: exactly
  // fixed_sum * 2^-112 (hi + lo its nearest pair), when fixed is true.
  bool fixed = false;
  __int128 fixed_sum = 0;
};
struct FastSinCos {
  FastValue sine;
  FastValue cosine;
};
FastSinCos FastSinCosOf(ExtendedBits x);
FastValue FastLogOf(ExtendedBits x);

// A pair of the sine or cosine rounded to the extended format when the
// rounding test decides; false when it lies within 2^-78 (relative) of a
// midpoint.
bool RoundFastValue(FastValue value, ExtendedBits& result);

enum class Function { kSin, kCos, kLog };
ExtendedBits SlowPath(Function function, ExtendedBits x);

}  // namespace elementary_detail

// The value type's forms: a copy of the bits each way.
inline Extended Sin(Extended x) { return Extended::FromBits(elementary_detail::SinBits(x.Bits())); }
inline Extended Cos(Extended x) { return Extended::FromBits(elementary_detail::CosBits(x.Bits())); }
inline Extended Log(Extended x) { return Extended::FromBits(elementary_detail::LogBits(x.Bits())); }
inline SinCosPair SinCos(Extended x) {
  const elementary_detail::SinCosBits both = elementary_detail::SinCosOfBits(x.Bits());
  return {Extended::FromBits(both.sine), Extended::FromBits(both.cosine)};
}

}  // namespace textnum
