// Properties over many random values, and the exponent form checked against
// an independent exact computation: glibc's printf writes the exact decimal
// expansion of a double or an extended value, and the test applies the
// documented steps to it with integer arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/support/x87.h"
#include "textnum/extended.h"
#include "textnum/format.h"
#include "textnum/parse.h"

namespace textnum {
namespace {

// The random values are long doubles; the x87 works out the digits beside.
using x87::FormatReal;
using x87::RealToDigits;
using x87::ScaleByPowerOfTen;
using x87::TextToReal;

using u128 = unsigned __int128;

long double RandomNormalExtended(std::mt19937_64& rng) {
  const std::uint64_t significand = rng() | (1ULL << 63);
  const std::uint16_t sign_exponent =
      static_cast<std::uint16_t>((rng() % 0x7FFE + 1) | ((rng() & 1) << 15));
  long double x = 0;
  std::memcpy(&x, &significand, 8);
  std::memcpy(reinterpret_cast<char*>(&x) + 8, &sign_exponent, 2);
  return x;
}

long double RandomDouble(std::mt19937_64& rng) {
  for (;;) {
    const std::uint64_t bits = rng();
    double d = 0;
    std::memcpy(&d, &bits, 8);
    if (std::isfinite(d) && d != 0) return static_cast<long double>(d);
  }
}

long double RandomDenormal(std::mt19937_64& rng) {
  const std::uint64_t significand = ((rng() >> 1) >> (rng() % 63)) | 1;  // integer bit clear
  long double x = 0;
  std::memcpy(&x, &significand, 8);
  return x;
}

// The (23, -1) text.
std::string Real23(long double x) {
  char out[kRealTextCapacity];
  return std::string(out, static_cast<std::size_t>(FormatReal(x, 23, -1, out)));
}

std::string Pad(u128 v, int width) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// Checks the 18-digit string and the 23-character text of x against its exact
// expansion. Returns false when the value lies too near a rounding boundary
// of the 15-digit text for the scaling error to be ruled out (then only the
// 18-digit string is checked).
bool CheckAgainstExactExpansion(long double x) {
  char exact[128];
  std::snprintf(exact, sizeof exact, "%.60Le", std::fabs(x));  // d.ddd...e+XXXX, 61 digits
  std::string s = std::string(1, exact[0]) + std::string(exact + 2, 60);
  const int exact_exponent = std::atoi(std::strchr(exact, 'e') + 1);

  // The first estimate of the decimal exponent: floor(e2 * 19728 / 2^16).
  const long long e2 = std::ilogb(x);
  long long product = e2 * 19728;
  int e = static_cast<int>(product >= 0 ? product / 65536 : -((-product + 65535) / 65536));

  // y = |x| * 10^(17 - e) has 18 + exact_exponent - e integer digits; a
  // 19-digit y is divided by 10 (E + 1).
  int integer_digits = 18 + exact_exponent - e;
  EXPECT_TRUE(integer_digits >= 17 && integer_digits <= 19) << exact;
  if (integer_digits == 19) {
    integer_digits = 18;
    ++e;
  }
  // z = floor(y * 1000) from the exact digits.
  u128 z = 0;
  for (int i = 0; i < integer_digits + 3; ++i) z = z * 10 + static_cast<unsigned>(s[i] - '0');

  char digits[18];
  int digits_exponent = 0;
  RealToDigits(x, digits, &digits_exponent);
  u128 y = 0;
  for (char c : digits) y = y * 10 + static_cast<unsigned>(c - '0');
  // The scaling's own rounding error stays within two units of the 18th digit.
  const u128 y1000 = y * 1000;
  const u128 distance = y1000 > z ? y1000 - z : z - y1000;
  const bool carried = digits_exponent == e + 1 && y == 100000000000000000ULL;  // y reached 10^18
  EXPECT_TRUE(distance <= 2000 || carried) << "18-digit string " << std::string(digits, 18) << " for " << exact;
  if (!carried) {
    EXPECT_EQ(e, digits_exponent) << exact;
  }

  // The 15-digit text: half up on the 18-digit string.
  const u128 kMillion = 1000000;
  const u128 rest = z % kMillion;
  if (rest > 500000 - 3000 && rest < 500000 + 3000) return false;
  u128 q = z / kMillion + (rest >= 500000 ? 1 : 0);
  int shown_exponent = e;
  std::string shown;
  if (q >= static_cast<u128>(1000000000000000ULL)) {  // carry out of the first digit
    shown = "100000000000000";
    ++shown_exponent;
  } else {
    shown = Pad(q, 15);
  }
  char expected[32];
  std::snprintf(expected, sizeof expected, "%c%c.%sE%c%04d", std::signbit(x) ? '-' : ' ', shown[0],
                shown.substr(1).c_str(), shown_exponent >= 0 ? '+' : '-', std::abs(shown_exponent));
  EXPECT_EQ(expected, Real23(x)) << exact;
  return true;
}

TEST(ExponentFormCrossCheck, RandomDoublesAgainstExactExpansion) {
  std::mt19937_64 rng(20240611);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) checked += CheckAgainstExactExpansion(RandomDouble(rng));
  EXPECT_GT(checked, 19500) << "too many values skipped as near a boundary";
}

TEST(ExponentFormCrossCheck, RandomExtendedAcrossTheWholeRange) {
  std::mt19937_64 rng(777);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) checked += CheckAgainstExactExpansion(RandomNormalExtended(rng));
  for (int i = 0; i < 2000; ++i) checked += CheckAgainstExactExpansion(RandomDenormal(rng));
  EXPECT_GT(checked, 21500);
}

// Powers of ten and their neighbours: the carry into a new exponent, and the
// first estimate of E for every magnitude a double can have.
TEST(ExponentFormCrossCheck, PowersOfTenAndNeighbours) {
  for (int n = -4950; n <= 4932; n += 7) {
    const std::string text = "1e" + std::to_string(n);
    const long double p = std::strtold(text.c_str(), nullptr);
    CheckAgainstExactExpansion(p);
    CheckAgainstExactExpansion(std::nextafterl(p, 0.0L));
    if (n < 4932) CheckAgainstExactExpansion(std::nextafterl(p, HUGE_VALL));
  }
}

// The digit string is worked out in integers; here the same steps run in
// x87 extended arithmetic (the test runs with the default settings:
// extended precision, round to nearest): ScaleByPowerOfTen, the nearest
// integer, and once more after a division by 10 when it reaches 10^18.
std::string X87Digits(long double x, int* e) {
  const std::int32_t product = static_cast<std::int32_t>(std::ilogbl(x)) * 19728;
  *e = static_cast<int>(product >> 16);
  long double y = ScaleByPowerOfTen(std::fabs(x), 17 - *e);
  if (y >= 1e18L - 0.5L) {
    y = std::rintl(y) / 10.0L;
    ++*e;
  }
  char text[24];
  std::snprintf(text, sizeof text, "%018lld", std::llrintl(y));
  return text;
}

void ExpectSameDigits(long double x) {
  char digits[18];
  int e = 0;
  RealToDigits(x, digits, &e);
  int x87_e = 0;
  const std::string x87 = X87Digits(x, &x87_e);
  EXPECT_EQ(x87, std::string(digits, 18)) << static_cast<double>(x);
  EXPECT_EQ(x87_e, e) << static_cast<double>(x);
}

TEST(DigitStringCrossCheck, IntegerStepsRoundAsTheX87) {
  std::mt19937_64 rng(99);
  for (int i = 0; i < 100000; ++i) {
    ExpectSameDigits(RandomNormalExtended(rng));
    ExpectSameDigits(RandomDouble(rng));
  }
  for (int i = 0; i < 5000; ++i) ExpectSameDigits(RandomDenormal(rng));
  // Around the carry into 10^18: y = 10^18 - 1/2 and its neighbours (ties
  // to even, and the second rounding after the division by 10).
  for (long double v = 999999999999999990.0L; v < 1000000000000000010.0L; v += 0.25L) {
    ExpectSameDigits(v);
    ExpectSameDigits(v * 1e-300L);
  }
  // Quotients (values from 10^18 up divide by the power of ten).
  for (int n = 17; n <= 4932; n += 13) ExpectSameDigits(std::strtold(("7.77e" + std::to_string(n)).c_str(), nullptr));
}

// Every (23, -1) text is 23 characters and reads back within 1e-14.
// The 23-character field rounds the digit string as an integer; here the
// string steps written out: the first 15 of the 18 digits, the 16th at 5 or
// more rounding up, nines carrying to the left, a carry out of the first
// digit giving 1 and E + 1.
std::string StringStepsOfDigits(long double x, const std::string& digits, int e) {
  if (x == 0) return std::signbit(x) ? "-0.00000000000000E+0000" : " 0.00000000000000E+0000";
  std::string kept = digits.substr(0, 15);
  if (digits[15] >= '5') {
    int last = 14;
    while (last >= 0 && kept[last] == '9') kept[last--] = '0';
    if (last < 0) {
      kept[0] = '1';
      ++e;
    } else {
      ++kept[last];
    }
  }
  char text[32];
  std::snprintf(text, sizeof text, "%c%c.%sE%c%04d", std::signbit(x) ? '-' : ' ', kept[0],
                kept.substr(1).c_str(), e >= 0 ? '+' : '-', std::abs(e));
  return text;
}

std::string StringStepsReal23(long double x) {
  char digits[18] = {};
  int e = 0;
  if (x != 0) RealToDigits(x, digits, &e);
  return StringStepsOfDigits(x, std::string(digits, 18), e);
}

// The field of every coordinate, FormatRealField23: its 23 characters
// against the x87's digit steps with the string steps of the 15-digit
// rounding (an independent reference), and against FormatReal(x, 23, -1).
// Values of ordinary size (about 1e-46 to 1e17) get their digits from one
// table product: its edges, the carry into 10^18, and coordinates as the
// converter makes them; the rest goes the general way.
void ExpectField23(long double x, const char* why) {
  char field[23 + 8];
  std::memset(field, '#', sizeof field);
  FormatRealField23(x87::Ex(x), field);
  const std::string got(field, 23);
  EXPECT_EQ(std::string(8, '#'), std::string(field + 23, 8)) << "wrote past the field: " << why;
  EXPECT_EQ(Real23(x), got) << why;
  if (!std::isfinite(x)) return;
  int e = 0;
  const std::string digits = x == 0 ? std::string(18, '0') : X87Digits(x, &e);
  EXPECT_EQ(StringStepsOfDigits(x, digits, e), got) << why;
}

TEST(ExponentFormCrossCheck, CoordinateFieldAgainstTheX87Steps) {
  const struct {
    long double x;
    const char* why;
  } cases[] = {
      {1.0L, "17 - E = 17"},
      {2.0L / 3.0L, "rounds up in the 15th digit"},
      {-27.66L * 0.5L, "a negative coordinate"},
      {0.0L, "zero: the general way"},
      {-0.0L, "negative zero (a zero radius at a negative sine)"},
      {1e16L, "E = 16: the smallest power the table gives, 10^1"},
      {9.99999999999999999e16L, "just below 10^17"},
      {1e17L, "E = 17: 17 - E = 0, the general way"},
      {1e-46L, "E = -46 or -47: the table's end, 10^63"},
      {1e-47L, "beyond the table: the general way"},
      {0x1p-153L, "the binade of 1e-46"},
      {999999999999999999.5L * 1e-20L, "y at 10^18 - 1/2 after scaling: the division by 10"},
      {9.999999999999999995e-1L, "a first estimate one too low: y >= 10^18"},
      {0x1p-16445L, "the smallest denormal: the general way"},
      {1.18973149535723176502e+4932L, "the largest extended value: the general way"},
      {HUGE_VALL, "infinity: the general way's word"},
      {-HUGE_VALL, "minus infinity"},
      {std::nanl(""), "a NaN"},
  };
  for (const auto& c : cases) {
    ExpectField23(c.x, c.why);
    if (std::isfinite(c.x)) ExpectField23(-c.x, c.why);
  }
  // Coordinates: radii of data values times the sines and cosines of the
  // angles, each an extended product; and magnitudes of every size around
  // the table's range.
  std::mt19937_64 rng(4242);
  std::uniform_real_distribution<double> radius(0.0, 60.0);
  std::uniform_real_distribution<long double> angle(-7.0L, 7.0L);
  std::uniform_real_distribution<double> decade(-50.0, 20.0);
  for (int i = 0; i < 100000; ++i) {
    const long double r = radius(rng);
    const long double t = angle(rng);
    ExpectField23(r * std::sin(t), "r sin");
    ExpectField23(r * std::cos(t), "r cos");
    ExpectField23(std::pow(10.0L, static_cast<long double>(decade(rng))) * (rng() & 1 ? 1 : -1), "10^u");
  }
}

// The coordinate's product and field in one call, and a point's two in
// one call: the same 23 characters as the product and then its field, for
// radii of every kind (zero, -0, subnormal, huge: the general product) and
// directions of every size.
TEST(ExponentFormCrossCheck, ProductFieldIsTheFieldOfTheProduct) {
  std::mt19937_64 rng(5151);
  const double radii[] = {0.0, -0.0, 27.66, 1e-310, 1e300, 0x1p-1022};
  for (int i = 0; i < 200000; ++i) {
    const double r = i < 6000 ? radii[i % 6] : std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 150);
    const auto field = static_cast<std::uint16_t>(i % 5 == 0 ? rng() % 0x8000 : 16383 - 40 + rng() % 60);
    const Extended x = Extended::FromBits({rng() | (i % 9 == 0 ? 0 : std::uint64_t{1} << 63),
                                           static_cast<std::uint16_t>(field | (rng() & 1) << 15)});
    char got[23];
    char want[23];
    FormatProductField23(r, x, got);
    FormatRealField23(MultiplyByDouble(r, x).value, want);
    ASSERT_EQ(std::string(got, 23), std::string(want, 23)) << r << " * " << std::hex << x.significand() << " "
                                                            << x.sign_exponent();
    // The pair, x beside its own negation (a direction's sine and cosine
    // differ in sign as often as not).
    char pair[2][23];
    FormatProductPairField23(r, x, Negate(x), pair[0], pair[1]);
    FormatRealField23(MultiplyByDouble(r, Negate(x)).value, got);
    ASSERT_EQ(std::string(pair[0], 23), std::string(want, 23)) << "pair: " << r << " * " << std::hex
                                                                << x.significand() << " " << x.sign_exponent();
    ASSERT_EQ(std::string(pair[1], 23), std::string(got, 23)) << "pair: " << r << " * -" << std::hex
                                                               << x.significand() << " " << x.sign_exponent();
  }
}

TEST(ExponentFormCrossCheck, IntegerRoundingAgreesWithTheStringSteps) {
  // Digit strings whose last three digits sit at the rounding boundary, and
  // all-nines strings that carry into a new exponent; each also scaled far
  // down and up (other digits, other E), and negated.
  const struct {
    long double x;
    const char* why;
  } cases[] = {
      {123456789012345499.0L, "the cut-off digits 499: kept"},
      {123456789012345500.0L, "500: rounds up"},
      {123456789012345501.0L, "501: rounds up"},
      {999999999999999499.0L, "all nines, 499: no carry"},
      {999999999999999500.0L, "all nines, 500: carry to 1 and E + 1"},
      {199999999999999950.0L, "nines after the first digit carry into it"},
      {100000000000000000.0L, "a power of ten"},
      {0x1p-16445L, "the smallest denormal"},
      {0x1p-681L, "a tiny band whose string starts with 0"},
      {1.18973149535723176502e+4932L, "the largest extended value"},
  };
  for (const auto& c : cases) {
    for (long double scale : {1.0L, 1e-300L, 1e300L, 1e-4000L}) {
      for (long double sign : {1.0L, -1.0L}) {
        const long double x = c.x * scale * sign;
        if (!std::isfinite(x) || x == 0) continue;
        EXPECT_EQ(StringStepsReal23(x), Real23(x)) << c.why << " (scale " << static_cast<double>(scale) << ")";
      }
    }
  }
  std::mt19937_64 rng(2027);
  for (int i = 0; i < 100000; ++i) {
    const long double x = RandomNormalExtended(rng);
    ASSERT_EQ(StringStepsReal23(x), Real23(x));
    const long double d = RandomDouble(rng);
    ASSERT_EQ(StringStepsReal23(d), Real23(d));
  }
  for (int i = 0; i < 5000; ++i) {
    const long double x = RandomDenormal(rng);
    ASSERT_EQ(StringStepsReal23(x), Real23(x));
  }
  EXPECT_EQ(StringStepsReal23(-0.0L), Real23(-0.0L));
  EXPECT_EQ(StringStepsReal23(0.0L), Real23(0.0L));
}

TEST(ExponentFormRoundTrip, TwentyThreeCharactersAndReadBack) {
  std::mt19937_64 rng(42);
  for (int i = 0; i < 100000; ++i) {
    const long double x = i % 2 == 0 ? RandomNormalExtended(rng) : RandomDouble(rng);
    const std::string text = Real23(x);
    ASSERT_EQ(23u, text.size()) << text;
    ASSERT_EQ(std::signbit(x) ? '-' : ' ', text[0]) << text;
    long double back = 0;
    ASSERT_EQ(0, TextToReal(text, &back)) << text;
    ASSERT_LE(std::fabs(back - x), 1e-14L * std::fabs(x)) << text;
  }
  // Denormals hold fewer bits: within 1e-14 or a few of their steps.
  for (int i = 0; i < 5000; ++i) {
    const long double x = RandomDenormal(rng);
    const std::string text = Real23(x);
    ASSERT_EQ(23u, text.size()) << text;
    long double back = 0;
    ASSERT_EQ(0, TextToReal(text, &back)) << text;
    ASSERT_LE(std::fabs(back - x), 1e-14L * std::fabs(x) + 0x1p-16443L) << text;
  }
}

// The fixed form of the labels against the same 18-digit rounding, for
// random values of label size.
TEST(FixedFormRoundTrip, OneDecimalWithinHalfAUnit) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> dist(-5000.0, 5000.0);
  for (int i = 0; i < 20000; ++i) {
    const long double x = static_cast<long double>(dist(rng));
    char out[kRealTextCapacity];
    const std::string text(out, static_cast<std::size_t>(FormatReal(x, 10, 1, out)));
    ASSERT_EQ(10u, text.size()) << text;
    long double back = 0;
    ASSERT_EQ(0, TextToReal(text, &back)) << text;
    ASSERT_LE(std::fabs(back - x), 0.05L + 1e-12L) << text;
    ASSERT_EQ('.', text[text.size() - 2]) << text;
  }
}

}  // namespace
}  // namespace textnum
