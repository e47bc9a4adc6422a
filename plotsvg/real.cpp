#include "plotsvg/real.h"

#include <cmath>

namespace plotsvg {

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

}  // namespace plotsvg
