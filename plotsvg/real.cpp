#include "plotsvg/real.h"

#include <cmath>

#include "textnum/format.h"

namespace plotsvg {
namespace {

bool IsZero(Real x) { return (x.value().Bits().sign_exponent & 0x7FFF) == 0 && x.value().significand() == 0; }

// A zero result takes x's sign, as the built-in roundings give it
// (ceil(-0.5) is -0).
Real SignedAs(Real r, Real x) {
  if (!IsZero(r) || r.value().sign() == x.value().sign()) return r;
  return -r;
}

}  // namespace

// Each from the nearest integer (ties to even), moved by one when it lies
// on the wrong side of x.
Real Truncate(Real x) {
  const Real r = textnum::RoundToInteger(x.value()).value;
  if (x > 0 && r > x) return SignedAs(r - 1, x);
  if (x < 0 && r < x) return SignedAs(r + 1, x);
  return r;
}

Real Ceil(Real x) {
  const Real r = textnum::RoundToInteger(x.value()).value;
  return r < x ? SignedAs(r + 1, x) : r;
}

Real Floor(Real x) {
  const Real r = textnum::RoundToInteger(x.value()).value;
  return r > x ? SignedAs(r - 1, x) : r;
}

long long HundredthsOf(Real px) {
  const double h = px.ToDouble() * 100.0;
  if (!(h > -1e15 && h < 1e15)) return 0;
  return static_cast<long long>(h < 0 ? h - 0.5 : h + 0.5);
}

// The steps of Hundredths (real.h):
// 1. The steps in doubles: t. Each of the three extended roundings and of
//    the double ones (the constants', the steps') errs by at most 2^-53 of
//    its value; the sum over the chain stays below
//    2^-50 * ((|v| + |from|) |scale| + |product| + |origin| + |t|), twice
//    what it can reach, plus 2^-1000 for the roundings of tiny values.
// 2. t less and more that bound, times 100 and rounded as HundredthsOf
//    rounds, give the same hundredths inside the range: the extended
//    value, between them, gives them too (every step is monotone).
// 3. Else (near a rounding boundary, or values the doubles cannot hold):
//    the extended steps.
PxMap::PxMap(Real from, Real scale, Real origin, bool flipped)
    : from_(from),
      scale_(scale),
      origin_(origin),
      flipped_(flipped),
      from_d_(from.ToDouble()),
      scale_d_(scale.ToDouble()),
      origin_d_(origin.ToDouble()),
      scale_abs_(std::fabs(scale_d_)),
      fixed_(std::fabs(from_d_) * std::fabs(scale_d_) + std::fabs(origin_d_)) {}

Real ScaledByPowerOfTen(Real x, int n) { return textnum::ScaleByPowerOfTen(x.value(), n).value; }

}  // namespace plotsvg
