// The exact path of the sine, cosine and logarithm: MPFR at 64 bits,
// rounded to nearest, for the arguments whose fast value lies too near a
// midpoint for the rounding tests (textnum/elementary_sincos.cpp,
// textnum/elementary_log.cpp) to decide.
#include <cstdint>

// MPFR's intmax_t functions need <cstdint> before its header.
#include <gmp.h>
#include <mpfr.h>

#include "textnum/elementary_core.h"

namespace textnum {
namespace elementary_core {
namespace {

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

}  // namespace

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

}  // namespace elementary_core

namespace elementary_detail {

bool RoundFastValue(FastValue value, ExtendedBits& result) {
  return elementary_core::RoundPair(value.hi, value.lo, result);
}
ExtendedBits SlowPath(Function function, ExtendedBits x) { return elementary_core::Exact(function, x); }

}  // namespace elementary_detail
}  // namespace textnum
