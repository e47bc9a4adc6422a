// The correctly rounded sine, cosine and logarithm against MPFR: a reference
// at 64 bits, round to nearest, in the extended format's exponent range (with
// its subnormals), on random arguments over the whole range, arguments next
// to multiples of pi/2, tiny and huge ones, the special values, and the
// hardest cases found for the rounding test. The fast evaluation's error is
// checked against a 256-bit value: it stays below a quarter of the bound the
// rounding test assumes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gmp.h>
#include <mpfr.h>

#include "platform/fpu.h"
#include "textnum/elementary.h"
#if defined(__x86_64__)
#include "tests/support/x87.h"
#endif

namespace textnum {
namespace {

using elementary_detail::CosBits;
using elementary_detail::Function;
using elementary_detail::LogBits;
using elementary_detail::SinBits;
using elementary_detail::SinCosOfBits;
#if defined(__x86_64__)
using x87::BitsOf;
using x87::FromBits;
#endif

constexpr int kBias = 16383;

// The extended format in MPFR's terms: the smallest subnormal 2^-16445 is
// 0.1 * 2^-16444; the largest finite value is below 2^16384.
class ExtendedRange {
 public:
  ExtendedRange() : emin_(mpfr_get_emin()), emax_(mpfr_get_emax()) {
    mpfr_set_emin(-16444);
    mpfr_set_emax(16384);
  }
  ~ExtendedRange() {
    mpfr_set_emin(emin_);
    mpfr_set_emax(emax_);
  }

 private:
  mpfr_exp_t emin_, emax_;
};

void SetFromBits(mpfr_t m, ExtendedBits x) {
  const int biased = x.sign_exponent & 0x7FFF;
  mpfr_set_uj(m, x.significand, MPFR_RNDN);
  mpfr_mul_2si(m, m, (biased == 0 ? 1 : biased) - kBias - 63, MPFR_RNDN);
  if (x.sign_exponent & 0x8000) mpfr_neg(m, m, MPFR_RNDN);
}

// A finite value of at most 64 bits in the extended range, as its bits.
ExtendedBits BitsOfMpfr(mpfr_t m) {
  ExtendedBits bits{0, static_cast<std::uint16_t>(mpfr_signbit(m) ? 0x8000 : 0)};
  if (mpfr_zero_p(m)) return bits;
  mpfr_t t;
  mpfr_init2(t, 64);
  mpfr_abs(t, m, MPFR_RNDN);
  long biased = mpfr_get_exp(m) - 1 + kBias;
  if (biased <= 0) {  // subnormal: the significand in units of 2^-16445
    mpfr_mul_2si(t, t, 16382 + 63, MPFR_RNDN);
    biased = 0;
  } else {
    mpfr_mul_2si(t, t, 64 - mpfr_get_exp(m), MPFR_RNDN);
  }
  bits.significand = static_cast<std::uint64_t>(mpfr_get_uj(t, MPFR_RNDN));
  bits.sign_exponent = static_cast<std::uint16_t>(bits.sign_exponent | biased);
  mpfr_clear(t);
  return bits;
}

// The reference: the exact function value rounded once to the extended
// format, subnormals included.
ExtendedBits Reference(Function function, ExtendedBits x) {
  ExtendedRange range;
  mpfr_t a, r;
  mpfr_init2(a, 64);
  mpfr_init2(r, 64);
  SetFromBits(a, x);
  int inexact = 0;
  switch (function) {
    case Function::kSin: inexact = mpfr_sin(r, a, MPFR_RNDN); break;
    case Function::kCos: inexact = mpfr_cos(r, a, MPFR_RNDN); break;
    case Function::kLog: inexact = mpfr_log(r, a, MPFR_RNDN); break;
  }
  mpfr_subnormalize(r, inexact, MPFR_RNDN);
  const ExtendedBits result = BitsOfMpfr(r);
  mpfr_clear(a);
  mpfr_clear(r);
  return result;
}

// The extended value nearest v.
ExtendedBits Nearest(mpfr_t v) {
  mpfr_t r;
  mpfr_init2(r, 64);
  mpfr_set(r, v, MPFR_RNDN);
  const ExtendedBits bits = BitsOfMpfr(r);
  mpfr_clear(r);
  return bits;
}

std::string Show(ExtendedBits x) {
  char text[64];
#if defined(__x86_64__)
  std::snprintf(text, sizeof text, "%04X:%016llX (%.21Lg)", x.sign_exponent,
                static_cast<unsigned long long>(x.significand), FromBits(x));
#else
  std::snprintf(text, sizeof text, "%04X:%016llX", x.sign_exponent, static_cast<unsigned long long>(x.significand));
#endif
  return text;
}

const char* Name(Function function) {
  switch (function) {
    case Function::kSin: return "sin";
    case Function::kCos: return "cos";
    case Function::kLog: return "log";
  }
  return "?";
}

ExtendedBits Under(Function function, ExtendedBits x) {
  switch (function) {
    case Function::kSin: return SinBits(x);
    case Function::kCos: return CosBits(x);
    case Function::kLog: return LogBits(x);
  }
  return {};
}

// Checks one argument; returns whether it matched (so that loops stop
// after a few reported faults).
bool Matches(Function function, ExtendedBits x) {
  const ExtendedBits got = Under(function, x);
  const ExtendedBits want = Reference(function, x);
  if (got.significand == want.significand && got.sign_exponent == want.sign_exponent) return true;
  ADD_FAILURE() << Name(function) << "(" << Show(x) << ") gave " << Show(got) << ", nearest " << Show(want);
  return false;
}

ExtendedBits NextUp(ExtendedBits x) {  // the next larger magnitude, x normal
  if (++x.significand == 0) {
    x.significand = std::uint64_t{1} << 63;
    ++x.sign_exponent;
  }
  return x;
}

ExtendedBits NextDown(ExtendedBits x) {  // the next smaller magnitude, x normal
  if (x.significand == std::uint64_t{1} << 63) {
    x.significand = ~std::uint64_t{0};
    --x.sign_exponent;
  } else {
    --x.significand;
  }
  return x;
}

ExtendedBits RandomNormal(std::mt19937_64& rng, int min_biased, int max_biased, bool any_sign) {
  const std::uint64_t significand = rng() | (std::uint64_t{1} << 63);
  const int biased = min_biased + static_cast<int>(rng() % static_cast<std::uint64_t>(max_biased - min_biased + 1));
  const int sign = any_sign ? static_cast<int>(rng() & 1) << 15 : 0;
  return {significand, static_cast<std::uint16_t>(sign | biased)};
}

// Relative error of a fast value (the pair hi + lo, or the fixed-point sum)
// against a 256-bit value of the function.
double RelativeError(Function function, ExtendedBits x, const elementary_detail::FastValue& value) {
  mpfr_t a, exact, fast, low;
  mpfr_inits2(256, a, exact, fast, low, static_cast<mpfr_ptr>(nullptr));
  SetFromBits(a, x);
  switch (function) {
    case Function::kSin: mpfr_sin(exact, a, MPFR_RNDN); break;
    case Function::kCos: mpfr_cos(exact, a, MPFR_RNDN); break;
    case Function::kLog: mpfr_log(exact, a, MPFR_RNDN); break;
  }
  if (value.fixed) {
    const unsigned __int128 bits = static_cast<unsigned __int128>(value.fixed_sum);
    mpfr_set_sj(fast, static_cast<std::int64_t>(bits >> 64), MPFR_RNDN);
    mpfr_mul_2ui(fast, fast, 64, MPFR_RNDN);
    mpfr_set_uj(low, static_cast<std::uint64_t>(bits), MPFR_RNDN);
    mpfr_add(fast, fast, low, MPFR_RNDN);
    mpfr_div_2ui(fast, fast, 112, MPFR_RNDN);
  } else {
    mpfr_set_d(fast, value.hi, MPFR_RNDN);
    mpfr_add_d(fast, fast, value.lo, MPFR_RNDN);
  }
  mpfr_sub(fast, fast, exact, MPFR_RNDN);
  mpfr_div(fast, fast, exact, MPFR_RNDN);
  const double error = std::fabs(mpfr_get_d(fast, MPFR_RNDN));
  mpfr_clears(a, exact, fast, low, static_cast<mpfr_ptr>(nullptr));
  return error;
}

// --- Special values -----------------------------------------------------------

TEST(ElementarySpecials, AsTheX87LibraryGivesThem) {
  const std::uint64_t integer = std::uint64_t{1} << 63;
  const ExtendedBits plus_zero{0, 0}, minus_zero{0, 0x8000};
  const ExtendedBits plus_inf{integer, 0x7FFF}, minus_inf{integer, 0xFFFF};
  const ExtendedBits default_nan{0xC000000000000000u, 0xFFFF}, plus_nan{0xC000000000000000u, 0x7FFF};
  const ExtendedBits one{integer, kBias};
  const ExtendedBits signalling{0xA000000000000000u, 0x7FFF}, quieted{0xE000000000000000u, 0x7FFF};
  const ExtendedBits unnormal{0x4000000000000000u, kBias};  // exponent without the integer bit
  const ExtendedBits subnormal{1, 0x8000};                    // -2^-16445
  struct Row {
    Function function;
    ExtendedBits x, want;
    const char* reason;
  } rows[] = {
      {Function::kSin, plus_zero, plus_zero, "sin keeps the zero's sign"},
      {Function::kSin, minus_zero, minus_zero, "sin keeps the zero's sign"},
      {Function::kCos, minus_zero, one, "cos of either zero is 1"},
      {Function::kSin, plus_inf, default_nan, "sin of infinity: the default NaN"},
      {Function::kSin, minus_inf, default_nan, "sin of -infinity: the default NaN"},
      {Function::kCos, plus_inf, default_nan, "cos of infinity: the default NaN"},
      {Function::kSin, signalling, quieted, "a signalling NaN comes back quiet"},
      {Function::kCos, default_nan, default_nan, "a quiet NaN passes"},
      {Function::kSin, unnormal, default_nan, "an unnormal is an invalid operand"},
      {Function::kSin, subnormal, subnormal, "sin of a subnormal is itself"},
      {Function::kCos, subnormal, one, "cos of a subnormal is 1"},
      {Function::kLog, plus_zero, minus_inf, "log 0 is -infinity"},
      {Function::kLog, minus_zero, minus_inf, "log -0 is -infinity"},
      {Function::kLog, one, plus_zero, "log 1 is +0 exactly"},
      {Function::kLog, plus_inf, plus_inf, "log of infinity is infinity"},
      {Function::kLog, minus_inf, plus_nan, "log of -infinity: a positive NaN"},
      {Function::kLog, {integer, 0x8000 | kBias}, plus_nan, "log -1: a positive NaN"},
      {Function::kLog, subnormal, plus_nan, "log of a negative subnormal: a positive NaN"},
      {Function::kLog, signalling, quieted, "a signalling NaN comes back quiet"},
      {Function::kLog, unnormal, default_nan, "an unnormal is an invalid operand"},
  };
  for (const Row& row : rows) {
    const ExtendedBits got = Under(row.function, row.x);
    EXPECT_EQ(got.sign_exponent, row.want.sign_exponent) << Name(row.function) << " " << row.reason;
    EXPECT_EQ(got.significand, row.want.significand) << Name(row.function) << " " << row.reason;
  }
}

// SinCos shares one reduction between its two results and evaluates both
// by another kernel than Sin and Cos alone: the same bits, on the special
// values, over the whole range and next to multiples of pi/2.
TEST(ElementarySinCos, GivesTheBitsOfSinAndCos) {
  const std::uint64_t integer = std::uint64_t{1} << 63;
  std::vector<Extended> arguments = {
      Extended::FromBits({0, 0x8000}),                 Extended::FromBits({integer, 0x7FFF}),
      Extended::FromBits({0xC000000000000000u, 0x7FFF}), Extended::FromBits({integer, kBias - 40}),
      Extended::FromBits({0xC90FDAA22168C235u, kBias}),  Extended::FromBits({0xC90FDAA22168C235u, kBias + 1}),
      Extended::FromBits({~std::uint64_t{0}, 0x7FFE}),   Extended::FromBits({0x4000000000000000u, kBias}),
  };
  std::mt19937_64 rng(31);
  for (int i = 0; i < 20000; ++i) {
    arguments.push_back(Extended::FromBits(RandomNormal(rng, kBias - 33, i % 2 ? kBias + 20 : 0x7FFE, true)));
  }
  int faults = 0;
  for (const Extended x : arguments) {
    const SinCosPair both = SinCos(x);
    if (SameBits(both.sine, Sin(x)) && SameBits(both.cosine, Cos(x))) continue;
    if (++faults <= 5) ADD_FAILURE() << "SinCos(" << Show(x.Bits()) << ") differs from Sin and Cos";
  }
  EXPECT_EQ(faults, 0);
  // ln 2 rounded to 64 bits, 0xB17217F7D1CF79AC (the next bit is 0: no tie).
  const Extended ln2 = Log(Extended::FromBits({integer, kBias + 1}));
  EXPECT_EQ(ln2.significand(), 0xB17217F7D1CF79ACu);
  EXPECT_EQ(ln2.sign_exponent(), kBias - 1);
}

// --- Tiny arguments: the shortcut below 2^-33 and the fast path above it ----

TEST(ElementaryTiny, ShortcutAndFastPathMeetTheReference) {
  // The boundary 2^-33 with its neighbours, then powers of two down to the
  // smallest subnormal (where a power of two has half-width gaps below it),
  // each with the largest significand below the next power.
  for (int biased = kBias - 40; biased <= kBias - 28; ++biased) {
    for (std::uint64_t significand : {std::uint64_t{1} << 63, ~std::uint64_t{0}, 0xC90FDAA22168C234u}) {
      const ExtendedBits x{significand, static_cast<std::uint16_t>(biased)};
      EXPECT_TRUE(Matches(Function::kSin, x));
      EXPECT_TRUE(Matches(Function::kCos, x));
      const ExtendedBits minus{significand, static_cast<std::uint16_t>(0x8000 | biased)};
      EXPECT_TRUE(Matches(Function::kSin, minus));
      EXPECT_TRUE(Matches(Function::kCos, minus));
    }
  }
  for (int biased : {1, 2, 100, 8000, 16000}) {
    EXPECT_TRUE(Matches(Function::kSin, ExtendedBits{~std::uint64_t{0}, static_cast<std::uint16_t>(biased)}));
    EXPECT_TRUE(Matches(Function::kCos, ExtendedBits{std::uint64_t{1} << 63, static_cast<std::uint16_t>(biased)}));
  }
  for (std::uint64_t subnormal : {std::uint64_t{1}, std::uint64_t{12345}, (std::uint64_t{1} << 63) - 1}) {
    EXPECT_TRUE(Matches(Function::kSin, ExtendedBits{subnormal, 0}));
    EXPECT_TRUE(Matches(Function::kLog, ExtendedBits{subnormal, 0}));
  }
}

// --- Random arguments over the whole range --------------------------------------

TEST(ElementaryRandom, SineAndCosineOverTheWholeRange) {
  std::mt19937_64 rng(24);
  int faults = 0;
  for (int i = 0; i < 4000 && faults < 5; ++i) {
    // Every exponent from 2^-33 to the largest, then the angles rondelay
    // meets (radians of a few turns), then the rest of the double range.
    ExtendedBits x;
    switch (i % 3) {
      case 0: x = RandomNormal(rng, kBias - 33, 0x7FFE, true); break;
      case 1: x = RandomNormal(rng, kBias - 6, kBias + 3, true); break;
      default: x = RandomNormal(rng, kBias - 33, kBias + 70, true); break;
    }
    faults += !Matches(Function::kSin, x);
    faults += !Matches(Function::kCos, x);
  }
}

TEST(ElementaryRandom, LogarithmOverTheWholeRange) {
  std::mt19937_64 rng(2024);
  int faults = 0;
  for (int i = 0; i < 6000 && faults < 5; ++i) {
    ExtendedBits x;
    switch (i % 4) {
      case 0: x = RandomNormal(rng, 1, 0x7FFE, false); break;
      case 1: x = RandomNormal(rng, kBias - 1, kBias, false); break;  // [0.5, 2)
      case 2: {  // within 2^-20 of 1, from both sides
        const std::uint64_t offset = rng() >> 20;
        x = (rng() & 1) ? ExtendedBits{(std::uint64_t{1} << 63) + offset, kBias}
                        : ExtendedBits{~std::uint64_t{0} - offset, kBias - 1};
        break;
      }
      default: {  // a six-byte real: 40 significant bits, 2^-128 to 2^127
        x = RandomNormal(rng, kBias - 128, kBias + 126, false);
        x.significand &= ~((std::uint64_t{1} << 24) - 1);
        break;
      }
    }
    faults += !Matches(Function::kLog, x);
  }
}

// --- Next to multiples of pi/2 ----------------------------------------------------

// The extended values nearest k pi/2 and their two neighbours on each side,
// for small k, for k near powers of two up to 2^72 and for k = 10^n: the
// remainder there is tiny and its leading bits come from deep in 2/pi.
TEST(ElementaryNearHalfPi, MultiplesOfHalfPi) {
  mpfr_t k, x;
  mpfr_init2(k, 128);
  mpfr_init2(x, 400);
  int faults = 0;
  auto check_k = [&](mpfr_t kk) {
    mpfr_const_pi(x, MPFR_RNDN);
    mpfr_mul(x, x, kk, MPFR_RNDN);
    mpfr_div_2ui(x, x, 1, MPFR_RNDN);
    const ExtendedBits centre = Nearest(x);
    ExtendedBits below = NextDown(centre), above = NextUp(centre);
    for (ExtendedBits y : {NextDown(below), below, centre, above, NextUp(above)}) {
      faults += !Matches(Function::kSin, y);
      faults += !Matches(Function::kCos, y);
    }
  };
  for (unsigned long small = 1; small <= 300 && faults < 5; ++small) {
    mpfr_set_ui(k, small, MPFR_RNDN);
    check_k(k);
  }
  for (unsigned long power = 10; power <= 72 && faults < 5; ++power) {
    for (long offset : {-3L, -1L, 1L, 5L}) {
      mpfr_set_ui(k, 1, MPFR_RNDN);
      mpfr_mul_2ui(k, k, power, MPFR_RNDN);
      mpfr_add_si(k, k, offset, MPFR_RNDN);
      check_k(k);
    }
  }
  for (unsigned long n = 3; n <= 21 && faults < 5; ++n) {
    mpfr_ui_pow_ui(k, 10, n, MPFR_RNDN);
    check_k(k);
  }
  mpfr_clear(k);
  mpfr_clear(x);
}

#if defined(__x86_64__)  // the angles are worked out in long double
// rondelay's angles: theta degrees as a double, turned by pi/2 and stored
// as a double again, then widened.
TEST(ElementaryNearHalfPi, DegreeAnglesOfRondelay) {
  constexpr long double kPi = 3.14159265358979323851281e0L;
  int faults = 0;
  for (int degrees = -720; degrees <= 720 && faults < 5; ++degrees) {
    const double theta = static_cast<double>(kPi * degrees / 180.0L);
    const double turned = static_cast<double>(kPi / 2 - static_cast<long double>(theta));
    for (double t : {theta, turned}) {
      faults += !Matches(Function::kSin, BitsOf(t));
      faults += !Matches(Function::kCos, BitsOf(t));
    }
  }
}
#endif

// --- Huge angles -----------------------------------------------------------------

TEST(ElementaryHuge, ExactReductionOfHugeAngles) {
  struct Row {
    ExtendedBits x;
    const char* reason;
  } rows[] = {
#if defined(__x86_64__)  // the decimal values as the x87 reads them
      {BitsOf(1e20L), "1e20 radians: q has 67 bits"},
      {BitsOf(1e300L), "1e300: far beyond the double's 2/pi tables"},
      {BitsOf(1e4000L), "1e4000: beyond the double range"},
#endif
      {{~std::uint64_t{0}, 0x7FFE}, "the largest finite value: the end of the 2/pi table"},
      {{std::uint64_t{1} << 63, 0x7FFE}, "2^16383"},
      {{std::uint64_t{1} << 63, kBias + 63}, "2^63: the window starts at 2/pi's first bit"},
      {{std::uint64_t{1} << 63, kBias + 64}, "2^64: one bit further"},
      {{0xC90FDAA22168C235u, kBias + 100}, "pi/2's bits at 2^100"},
  };
  for (const Row& row : rows) {
    for (std::uint16_t sign : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
      const ExtendedBits x{row.x.significand, static_cast<std::uint16_t>(row.x.sign_exponent | sign)};
      EXPECT_TRUE(Matches(Function::kSin, x)) << row.reason;
      EXPECT_TRUE(Matches(Function::kCos, x)) << row.reason;
    }
  }
}

// --- The fast evaluation's error ---------------------------------------------------

TEST(ElementaryFastPath, ErrorBelowTheRoundingTestsBound) {
  std::mt19937_64 rng(77);
  double worst[3] = {0, 0, 0};  // the largest error / bound of sin, cos, log
  auto check = [&](int which, Function function, ExtendedBits x, elementary_detail::FastValue value) {
    const double ratio = RelativeError(function, x, value) / value.bound;
    worst[which] = std::fmax(worst[which], ratio);
    EXPECT_LT(ratio, 0.25) << Name(function) << "(" << Show(x) << ")";
  };
  for (int i = 0; i < 3000; ++i) {
    const ExtendedBits x = i % 2 ? RandomNormal(rng, kBias - 33, 0x7FFE, true)
                                 : RandomNormal(rng, kBias - 8, kBias + 5, true);
    const auto fast = elementary_detail::FastSinCosOf(x);
    check(0, Function::kSin, x, fast.sine);
    check(1, Function::kCos, x, fast.cosine);
    ExtendedBits positive = i % 3 ? RandomNormal(rng, 1, 0x7FFE, false)
                                  : RandomNormal(rng, kBias - 1, kBias, false);
    // Near 1, from 2^-63 to 2^-2 away on either side.
    if (i % 5 == 0) positive = {(std::uint64_t{1} << 63) + (rng() >> (1 + rng() % 62)), kBias};
    if (i % 5 == 1) positive = {~std::uint64_t{0} - (rng() >> (1 + rng() % 62)), kBias - 1};
    if (positive.significand == std::uint64_t{1} << 63 && positive.sign_exponent == kBias) continue;
    check(2, Function::kLog, positive, elementary_detail::FastLogOf(positive));
  }
  // Next to multiples of pi/2 (k = 2^n + 1 and 3^n): one of the two results
  // is tiny, its leading bits deep in the reduction's window.
  mpfr_t k, near;
  mpfr_init2(k, 128);
  mpfr_init2(near, 400);
  for (unsigned long n = 0; n <= 72; ++n) {
    for (int kind = 0; kind < 2; ++kind) {
      if (kind == 0) {
        mpfr_set_ui(k, 1, MPFR_RNDN);
        mpfr_mul_2ui(k, k, n, MPFR_RNDN);
        mpfr_add_ui(k, k, 1, MPFR_RNDN);
      } else {
        if (n > 45) continue;
        mpfr_ui_pow_ui(k, 3, n, MPFR_RNDN);
      }
      mpfr_const_pi(near, MPFR_RNDN);
      mpfr_mul(near, near, k, MPFR_RNDN);
      mpfr_div_2ui(near, near, 1, MPFR_RNDN);
      const ExtendedBits centre = Nearest(near);
      for (ExtendedBits x : {NextDown(centre), centre, NextUp(centre)}) {
        const auto fast = elementary_detail::FastSinCosOf(x);
        check(0, Function::kSin, x, fast.sine);
        check(1, Function::kCos, x, fast.cosine);
      }
    }
  }
  // Remainders of about 2^-24 to 2^-26 quadrants, for angles up to 2^20:
  // the edge of the 192-bit window, where its cut is largest against the
  // remainder (the angles below 2^-25 quadrants take the 320-bit window).
  for (unsigned long multiple : {1ul, 3ul, 100ul, 4097ul, 300001ul, 667000ul}) {
    for (int power : {24, 25, 26}) {
      for (int sign : {-1, 1}) {
        mpfr_set_ui(k, multiple, MPFR_RNDN);
        mpfr_set_si_2exp(near, sign, -power, MPFR_RNDN);
        mpfr_add(k, k, near, MPFR_RNDN);  // exact in 128 bits
        mpfr_const_pi(near, MPFR_RNDN);
        mpfr_mul(near, near, k, MPFR_RNDN);
        mpfr_div_2ui(near, near, 1, MPFR_RNDN);
        const ExtendedBits x = Nearest(near);
        const auto fast = elementary_detail::FastSinCosOf(x);
        check(0, Function::kSin, x, fast.sine);
        check(1, Function::kCos, x, fast.cosine);
        EXPECT_TRUE(Matches(Function::kSin, x)) << Show(x);
        EXPECT_TRUE(Matches(Function::kCos, x)) << Show(x);
      }
    }
  }
  mpfr_clear(k);
  mpfr_clear(near);
  std::printf("largest error / bound: sin %.3g, cos %.3g, log %.3g\n", worst[0], worst[1], worst[2]);
}

// --- The hardest cases found -----------------------------------------------------

// The arguments whose exact value lies nearest a midpoint between two
// extended values, found among 600000 random ones of each kind (the
// distance in units of the last place). The fast path cannot decide them
// (its doubt is 2^-14 of the last place): the sines and cosines must go to
// the exact path, and every result must be the nearest.
TEST(ElementaryHardCases, NearestMidpoints) {
  struct Row {
    Function function;
    ExtendedBits x;
    const char* reason;
  } rows[] = {
      {Function::kSin, {0xE43775285EE96000u, 0x3FFD}, "a double angle (0.446): 2^-21.3 from a midpoint"},
      {Function::kSin, {0xBF219D5288128800u, 0x3FF6}, "a small double angle (0.0029): 2^-19.0"},
      {Function::kCos, {0xB936B838EDFFD000u, 0x3FFF}, "a double angle (1.45): 2^-22.0"},
      {Function::kCos, {0x9724BD74C308E000u, 0xC000}, "a negative double angle (-2.36): 2^-20.5"},
      {Function::kSin, {0x97C2E53E921AA141u, 0x7D97}, "a huge angle (2^15768): 2^-19.9"},
      {Function::kCos, {0xCA96FDDEA6A52590u, 0x65FC}, "a huge angle (2^9725): 2^-22.6"},
      {Function::kLog, {0x8F30132AC6000000u, 0x3FA6}, "a six-byte value (2^-89): 2^-20.0"},
      {Function::kLog, {0xD362A8F3B7000000u, 0x3FCA}, "a six-byte value (2^-53): 2^-18.7"},
      {Function::kLog, {0x973E687432CA0AD2u, 0x353E}, "an extended value (2^-2753): 2^-19.9"},
      {Function::kLog, {0x9D80D29056F80AFAu, 0x4930}, "an extended value (2^2353): 2^-19.4"},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(Matches(row.function, row.x)) << row.reason;
    if (row.function == Function::kLog) continue;
    const auto fast = elementary_detail::FastSinCosOf(row.x);
    ExtendedBits rounded;
    EXPECT_FALSE(elementary_detail::RoundFastValue(row.function == Function::kSin ? fast.sine : fast.cosine, rounded))
        << row.reason << ": decided by the fast path";
  }
}

#if defined(__x86_64__)  // only the x87 has the traps armed here
// --- Under armed traps --------------------------------------------------------------

// With invalid, zero-divide and overflow trapping (as in the converter's
// grid labels), no argument raises a trap: the special values are put
// together as bits, the finite ones meet no such operation. In a child.
[[noreturn]] void ExitWithFpError(int error_number, std::uintptr_t) { _exit(error_number); }

void EveryKindOfArgumentUnderTraps() {
  platform::EnableFpTraps(ExitWithFpError);
  const std::uint64_t integer = std::uint64_t{1} << 63;
  const ExtendedBits arguments[] = {
      {0, 0},          {0, 0x8000},        {integer, 0x7FFF},      {integer, 0xFFFF},
      {0xC000000000000000u, 0xFFFF},       {0xA000000000000000u, 0x7FFF},
      {0x4000000000000000u, kBias},        {1, 0},                 {1, 0x8000},
      {~std::uint64_t{0}, 0x7FFE},         {~std::uint64_t{0}, 0xFFFE},
      {integer, kBias - 33},               {~std::uint64_t{0}, kBias - 34},
      {0xC90FDAA22168C235u, kBias},        {integer + 1, kBias},   {~std::uint64_t{0}, kBias - 1},
  };
  std::mt19937_64 rng(5);
  for (int i = 0; i < 2000; ++i) {
    const ExtendedBits x = i < 16 ? arguments[i] : RandomNormal(rng, 1, 0x7FFE, true);
    SinCosOfBits(x);
    SinBits(x);
    CosBits(x);
    LogBits(x);
  }
  _exit(0);
}

TEST(ElementaryTraps, NoArgumentRaisesATrap) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EveryKindOfArgumentUnderTraps(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace textnum
