#include "textnum/real.h"

#include "textnum/format.h"

namespace textnum {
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
  const Real r = RoundToInteger(x.value()).value;
  if (x > 0 && r > x) return SignedAs(r - 1, x);
  if (x < 0 && r < x) return SignedAs(r + 1, x);
  return r;
}

Real Ceil(Real x) {
  const Real r = RoundToInteger(x.value()).value;
  return r < x ? SignedAs(r + 1, x) : r;
}

Real Floor(Real x) {
  const Real r = RoundToInteger(x.value()).value;
  return r > x ? SignedAs(r - 1, x) : r;
}

Real ScaledByPowerOfTen(Real x, int n) { return ScaleByPowerOfTen(x.value(), n).value; }

}  // namespace textnum
