// plotsvg's mapping of data values to picture coordinates, in the
// extended arithmetic of textnum::Real.
#pragma once

#include <cmath>

#include "textnum/real.h"

namespace plotsvg {

using textnum::Ceil;
using textnum::Floor;
using textnum::Real;
using textnum::ScaledByPowerOfTen;
using textnum::Truncate;

// A px value in hundredths: the value rounded to a double, times 100 (a
// double product), rounded half away from zero; 0 outside +-10^15
// hundredths (every coordinate lies inside the picture; the bound only
// keeps the conversion defined).
//   7 -> 700;  0.125 -> 13;  -0.125 -> -13;  1e300 -> 0
long long HundredthsOf(Real px);

// One axis of the data-to-picture mapping, in extended steps:
//   Px(v) = (v - from) * scale + origin, or (from - v) * scale + origin
//   when flipped (the y axis, from its top).
// Hundredths(v) is HundredthsOf(Px(v)), the same integer for every v: the
// steps are first done in doubles with a bound on their error; when both
// ends of the bound give one integer, that is the answer (each rounding is
// monotone), else the extended steps decide.
class PxMap {
 public:
  PxMap() = default;
  PxMap(Real from, Real scale, Real origin, bool flipped);
  Real Px(double v) const {
    return (flipped_ ? from_ - v : v - from_) * scale_ + origin_;
  }
  long long Hundredths(double v) const {
    const double offset = flipped_ ? from_d_ - v : v - from_d_;
    const double product = offset * scale_d_;
    const double t = product + origin_d_;
    const double bound =
        0x1p-50 * (std::fabs(v) * scale_abs_ + std::fabs(product) + std::fabs(t) + fixed_) + 0x1p-1000;
    const double low = (t - bound) * 100.0, high = (t + bound) * 100.0;
    if (low > -1e15 && high < 1e15) {
      const auto low_h = static_cast<long long>(low < 0 ? low - 0.5 : low + 0.5);
      const auto high_h = static_cast<long long>(high < 0 ? high - 0.5 : high + 0.5);
      if (low_h == high_h) return low_h;
    }
    return HundredthsOf(Px(v));
  }

 private:
  Real from_, scale_, origin_;
  bool flipped_ = false;
  double from_d_ = 0, scale_d_ = 0, origin_d_ = 0;  // rounded to doubles
  double scale_abs_ = 0, fixed_ = 0;  // |scale|, |from| |scale| + |origin|, of the doubles
};

}  // namespace plotsvg
