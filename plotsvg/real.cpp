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

namespace {

// HundredthsOf's steps from the double; valid false outside the bound.
struct Rounded {
  long long value;
  bool valid;
};
Rounded HundredthsOfDouble(double px) {
  const double h = px * 100.0;
  if (!(h > -1e15 && h < 1e15)) return {0, false};
  return {static_cast<long long>(h < 0 ? h - 0.5 : h + 0.5), true};
}

}  // namespace

long long HundredthsOf(Real px) { return HundredthsOfDouble(px.ToDouble()).value; }

PxMap::PxMap(Real from, Real scale, Real origin, bool flipped)
    : from_(from),
      scale_(scale),
      origin_(origin),
      flipped_(flipped),
      from_d_(from.ToDouble()),
      scale_d_(scale.ToDouble()),
      origin_d_(origin.ToDouble()) {}

// 1. The steps in doubles: t. Each of the three extended roundings and of
//    the double ones (the constants', the steps') errs by at most 2^-53 of
//    its value; the sum over the chain stays below
//    2^-50 * ((|v| + |from|) |scale| + |product| + |origin| + |t|), twice
//    what it can reach, plus 2^-1000 for the roundings of tiny values.
// 2. t less and more that bound give the same hundredths, both inside the
//    range: the extended value, between them, gives them too.
// 3. Else (near a rounding boundary, or values the doubles cannot hold):
//    the extended steps.
long long PxMap::Hundredths(double v) const {
  const double offset = flipped_ ? from_d_ - v : v - from_d_;
  const double product = offset * scale_d_;
  const double t = product + origin_d_;
  const double bound = 0x1p-50 * ((std::fabs(v) + std::fabs(from_d_)) * std::fabs(scale_d_) + std::fabs(product) +
                                  std::fabs(origin_d_) + std::fabs(t)) +
                       0x1p-1000;
  const Rounded low = HundredthsOfDouble(t - bound);
  const Rounded high = HundredthsOfDouble(t + bound);
  if (low.valid && high.valid && low.value == high.value) return low.value;
  return HundredthsOf(Px(v));
}

Real ScaledByPowerOfTen(Real x, int n) { return textnum::ScaleByPowerOfTen(x.value(), n).value; }

}  // namespace plotsvg
