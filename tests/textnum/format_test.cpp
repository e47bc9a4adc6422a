// The number text shapes. Each table row: the expected text, the input, and
// why the case is hard.
#include "textnum/format.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/machine.h"
#include "tests/support/x87.h"
#include "textnum/extended.h"

namespace textnum {
namespace {

// The cases are long double values, the x87's reading of their literals.
using x87::BitsOf;
using x87::FormatReal;
using x87::FromBits;
using x87::PinOnX87Stack;
using x87::RealToDigits;
using x87::ScaleByPowerOfTen;

// FormatReal's text.
std::string Real(long double x, int width, int decimals) {
  // FormatReal returns how many characters it wrote, and the string is built from that count, so
  // no terminator is needed. The buffer must hold the longest text; the width tests below reach
  // 255 characters.
  char out[kRealTextCapacity];
  int n = FormatReal(x, width, decimals, out);
  return std::string(out, static_cast<std::size_t>(n));
}

// Same shape as Real, for FormatInteger: the returned count n bounds the text taken from a
// kIntegerTextCapacity buffer.
std::string Integer(std::int32_t v, int width) {
  char out[kIntegerTextCapacity];
  int n = FormatInteger(v, width, out);
  return std::string(out, static_cast<std::size_t>(n));
}

// RealToDigits fills exactly 18 digit characters and reports the decimal exponent through e, so
// the whole array is returned as is.
std::string Digits(long double x, int* e) {
  char d[18];
  RealToDigits(x, d, e);
  return std::string(d, 18);
}

// One table row: the expected text, the input, and the reason streamed into the failure message.
struct RealCase {
  const char* expected;
  long double value;
  const char* why;
};

// The 23-character exponent form of every coordinate and header real.
TEST(FormatRealExponent23, ExampleValues) {
  // Width 23 with decimals -1 gives a sign position, one digit, the point, 14 decimals, E, the
  // exponent sign and four exponent digits, so 1+1+1+14+1+1+4 = 23 characters.
  const RealCase cases[] = {
      {" 0.00000000000000E+0000", 0.0L, "zero has an empty digit string and E = 0"},
      {"-0.00000000000000E+0000", -0.0L, "the sign bit alone decides the sign position"},
      {" 1.00000000000000E+0000", 1.0L, "exact power of ten"},
      {"-1.00000000000000E+0000", -1.0L, "minus in the sign position"},
      {" 3.60000000000000E+0002", 360.0L, "trailing zeros are digits, not blanks"},
      {" 4.50000000000000E+0001", 45.0L, "two-digit integer"},
      {" 1.00000000000000E-0002", static_cast<long double>(0.01), "double below 0.01 by 2e-19"},
      {" 1.00000000000000E-0005", static_cast<long double>(1e-5), "negative exponent, padded to four"},
      {" 1.23456789000000E+0005", static_cast<long double>(123456.789), "inexact double"},
      {" 6.66666666666667E-0001", static_cast<long double>(2.0 / 3.0), "rounds up in the 15th digit"},
      {" 1.00000000000000E+0005", static_cast<long double>(99999.99999999999),
       "the carry runs through every digit and raises E"},
      {" 1.00000000000000E+0100", static_cast<long double>(1e100), "scaling by 10^64, 10^32, 10^4"},
      {"-1.00000000000000E-0300", static_cast<long double>(-1e-300), "division by 10^256 * 10^64 ..."},
      {" 1.23449999999617E+0000", static_cast<long double>(0x1.3c083126e5416p+0),
       "exact 1.234499999996164998350...: the 18-digit string 123449999999616500 rounds up"},
      {" 1.00000000000023E-0001", 0xCCCCCCCCCDp-43L, "0.1 rounded to 40 bits (six-byte real)"},
      {" 0.99671949510976E-0205", 0x1p-681L,
       "first exponent estimate one too high: leading 0, 14 significant digits"},
      {" 1.18973149535723E+4932", LDBL_MAX, "largest extended: 10^4096 step and no overflow"},
      {" 3.64519953188247E-4951", 0x1p-16445L, "smallest denormal: e2 from the significand"},
      {" 3.36210314311209E-4932", LDBL_MIN, "smallest normal extended"},
      {"-9.99999999999999E+0022", -9.99999999999999e22L, "15 nines stay nines"},
      {" 1.00000000000000E+0023", 9.999999999999995e22L, "16th digit 5 carries out of the first"},
      {" 1.84467440737096E+0019", 18446744073709551615.0L, "2^64 - 1: full 64-bit significand"},
  };
  for (const RealCase& c : cases) {
    EXPECT_EQ(c.expected, Real(c.value, 23, -1)) << c.why;
  }
}

// The fixed form of the circle labels, (x, 10, 1).
TEST(FormatRealFixed, CircleLabelShape) {
  // Width 10 and one decimal give right-aligned fixed text. A text longer than the field is kept
  // whole, and a value of 10^36 or more switches to the 26-character exponent form with 18 digits.
  const RealCase cases[] = {
      {"      12.5", 12.5L, "exact one decimal"},
      {"      -3.3", -3.25L, "half away from zero on the digit string"},
      {"       0.0", 0.0L, "zero"},
      {"      -0.0", -0.0L, "negative zero keeps its minus"},
      {"     360.0", 360.0L, "integer part of three digits"},
      {"       0.1", static_cast<long double>(0.05), "k = 0: carry out of nothing gives 1, E + 1"},
      {"       0.0", static_cast<long double>(0.04), "k = 0 and no carry: empty string"},
      {"      -0.0", static_cast<long double>(-0.04), "all digits 0 but the sign bit is set"},
      {"       0.3", static_cast<long double>(0.35), "18-digit string 349999999999999978"},
      {"      10.0", static_cast<long double>(9.96), "carry adds an integer digit"},
      {"    1000.0", 999.96L, "carry through three nines"},
      {"1234567890.0", 1234567890.0L, "longer than the field, never cut"},
      {" 1.00000000000000004E+0036", static_cast<long double>(1e36), "E >= 36: 18-digit exponent form"},
      {"       0.0", 0.004L, "k < 0: the string becomes empty"},
      {"      -0.0", -1e-30L, "tiny negative"},
  };
  for (const RealCase& c : cases) {
    EXPECT_EQ(c.expected, Real(c.value, 10, 1)) << c.why;
  }
}

// Width 0 removes all padding, so each expected text is exactly what the decimals argument
// produces. For example, the double just above 0.005 with 2 decimals gives 0.01, because the carry
// enters an empty digit string.
TEST(FormatRealFixed, DecimalCounts) {
  struct Case {
    const char* expected;
    long double value;
    int decimals;
    const char* why;
  } cases[] = {
      {"13", 12.5L, 0, "no point at all for 0 decimals"},
      {"-1", -0.5L, 0, "k = 0 with a first digit of 5"},
      {"0", 0.4L, 0, "k = 0 without carry"},
      {"0.00", 0.004L, 2, "zeros after the point are capped at D"},
      {"0.01", static_cast<long double>(0.005), 2,
       "k = 0: the double 0.005000000000000000104 carries into the empty string"},
      {"0.000123", 0.000123L, 6, "three zeros, then digits from d1"},
      {"3.141592653589793240", 3.14159265358979323846L, 18,
       "19 digits wanted: the 18-digit string 314159265358979324 and a 0"},
      {"3.141592653589793240", 3.14159265358979323846L, 40, "decimals above 18 count as 18"},
      {"123456789012345679000000.00", 1.234567890123456789e23L, 2,
       "positions past the 18 digits read as 0"},
      {"-500000000000000000000000000000000000.000000000000000000", -5e35L, 18,
       "the longest fixed text: 56 characters"},
      {" 1.00000000000000000E+0040", 1e40L, 0, "fixed form abandoned even for 0 decimals"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Real(c.value, 0, c.decimals)) << c.why;
  }
  // The count for -5e35 with 18 decimals is a minus, 36 integer digits, a point and 18 decimals:
  // 1+36+1+18 = 56. Larger magnitudes leave the fixed form at 10^36.
  EXPECT_EQ(56u, Real(-5e35L, 0, 18).size());
}

// With decimals -1, the rows show width minus 8 significant digits, between 10 and 26 characters.
// Width 10 gives 2 digits, 14 gives 6 and 26 gives 18; narrower widths still produce 10
// characters, and wider ones pad with blanks.
TEST(FormatRealWidth, SignificantDigitsFollowTheWidth) {
  struct Case {
    const char* expected;
    long double value;
    int width;
    const char* why;
  } const cases[] = {
      {" 1.0E+0000", 1.0L, 0, "width 0: the 2-digit form, 10 characters"},
      {" 1.0E+0000", 1.0L, 9, "below 10 still 10 characters"},
      {"-1.0E+0000", -1.0L, -5, "negative width acts as 0"},
      {" 6.7E-0001", 2.0L / 3.0L, 10, "2 digits, rounded"},
      {" 1.0E+0001", 9.96L, 10, "carry to 10 raises E"},
      {" 6.66666666666666667E-0001", 2.0L / 3.0L, 26, "18 digits"},
      {"     6.66666666666666667E-0001", 2.0L / 3.0L, 30, "above 26: blanks in front"},
      {" 6.66667E-0001", 2.0L / 3.0L, 14, "width 14: 6 significant digits"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Real(c.value, c.width, -1)) << c.why;
  }
  // A width of 300 is cut to 255, which is 229 blanks before the 26-character, 18-digit exponent
  // form.
  const std::string wide = Real(1.0L, 300, -1);
  EXPECT_EQ(255u, wide.size()) << "widths are limited to 255";
  EXPECT_EQ(" 1.00000000000000000E+0000", wide.substr(255 - 26));
  EXPECT_EQ(std::string(255 - 26, ' '), wide.substr(0, 255 - 26));
  // The same 255 limit holds for the fixed form: 252 blanks plus the three characters of 0.0.
  EXPECT_EQ(std::string(252, ' ') + "0.0", Real(0.0L, 1000, 1));
}

// Not reachable from the programs (they never format an infinity or a NaN);
// the chosen texts are the sign (or the blank sign position of the exponent
// form) and INF or NAN, in the same field.
TEST(FormatRealNonFinite, DefinedTexts) {
  // In the 23-character exponent field, INF or NAN with its sign position takes 4 characters,
  // right-aligned after 19 blanks.
  EXPECT_EQ(std::string(19, ' ') + " INF", Real(HUGE_VALL, 23, -1));
  EXPECT_EQ(std::string(19, ' ') + "-INF", Real(-HUGE_VALL, 23, -1));
  EXPECT_EQ(std::string(19, ' ') + " NAN", Real(std::nanl(""), 23, -1));
  // In the fixed form the minus sits directly before INF, right-aligned in the 10-character field.
  EXPECT_EQ("      -INF", Real(-HUGE_VALL, 10, 1));
  // A positive value in the fixed form gets no blank sign position, so width 0 leaves just the
  // three letters.
  EXPECT_EQ("INF", Real(HUGE_VALL, 0, 1));
  // An unnormal bit pattern (integer bit clear, exponent non-zero).
  long double unnormal = 0;
  const unsigned char bytes[10] = {0, 0, 0, 0, 0, 0, 0, 0x40, 0xFF, 0x3F};
  // The 10 bytes of the extended format are copied over the zero-initialised value; any further
  // bytes of the long double stay zero.
  std::memcpy(&unnormal, bytes, sizeof bytes);
  // The unnormal pattern gives the same text as a true NaN.
  EXPECT_EQ(std::string(19, ' ') + " NAN", Real(unnormal, 23, -1));
}

// FormatInteger right-aligns the decimal text and never cuts it. A width below the text's length,
// or a negative width, gives the bare text.
TEST(FormatIntegerTest, PlainDecimalInAField) {
  struct Case {
    const char* expected;
    std::int32_t value;
    int width;
    const char* why;
  } cases[] = {
      {"   30", 30, 5, "angle label field"},
      {"  -30", -30, 5, "minus inside the field"},
      {"123456", 123456, 5, "longer than the field, not cut"},
      {"-1", -1, 0, "width 0"},
      {"361", 361, 0, "plain"},
      {" 3", 3, 2, "parameter number in the warning"},
      {"0", 0, 0, "zero is one digit"},
      {"-2147483648", INT32_MIN, 0, "its magnitude does not fit int32"},
      {"2147483647", INT32_MAX, 0, "ten digits"},
      {"  -2147483648", INT32_MIN, 13, "longest own text in a field"},
      {"7", 7, -3, "negative width adds nothing"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Integer(c.value, c.width)) << c.why;
  }
  // A width of 999 is cut to 255: 254 blanks and the single digit.
  EXPECT_EQ(std::string(254, ' ') + "5", Integer(5, 999)) << "widths are limited to 255";
}

// The 18-digit string before any rounding to the digits shown.
TEST(RealToDigitsTest, EighteenDigitStrings) {
  // The digit strings are taken before any rounding to the shown digits. A leading 0 marks an
  // exponent estimate that was one too high.
  struct Case {
    const char* digits;
    int exponent;
    long double value;
    const char* why;
  } cases[] = {
      {"349999999999999978", -1, static_cast<long double>(0.35), "the double below 0.35"},
      {"123449999999616500", 0, static_cast<long double>(0x1.3c083126e5416p+0),
       "exact ...6164998350 rounds to ...616500 at 18 digits"},
      {"100000000000000004", 36, static_cast<long double>(1e36), "double above 10^36"},
      {"099671949510975675", -205, 0x1p-681L, "estimate one too high: leading zero"},
      {"100000000000000000", 18, 1e18L, "y reaches 10^18 and is divided by 10"},
      {"184467440737095516", 19, 18446744073709551615.0L, "needs the 64-bit significand"},
      {"999999999999999999", 17, 999999999999999999.0L, "largest 18-digit integer, exact"},
      {"100000000000000000", 0, 1.0L, "one"},
      {"364519953188247460", -4951, 0x1p-16445L, "smallest denormal"},
      {"118973149535723176", 4932, LDBL_MAX, "largest finite: exact ...176502"},
  };
  for (const Case& c : cases) {
    // e is preset to a value no row expects, so a call that left the exponent unwritten fails the
    // check on the next line.
    int e = 12345;
    EXPECT_EQ(c.digits, Digits(c.value, &e)) << c.why;
    EXPECT_EQ(c.exponent, e) << c.why;
    // The negated input must give the same 18 digits, so the sign plays no part in the digit
    // string.
    EXPECT_EQ(c.digits, Digits(-c.value, &e)) << c.why << " (negated)";
  }
}

// Both bands named for the tiny magnitudes: from 2^-681 and from 2^-877 up to
// just below 10^-205 and 10^-264, the string starts with 0; just below the
// band start, it does not.
TEST(RealToDigitsTest, TinyBandsWithLeadingZero) {
  int e = 0;
  // 2^-681 lies inside the band, so its digits start with 0 and the exponent is -205.
  EXPECT_EQ('0', Digits(0x1p-681L, &e)[0]);
  EXPECT_EQ(-205, e);
  EXPECT_EQ('0', Digits(0x1.00dp-681L, &e)[0]) << "1e-205 is 1.00329 * 2^-681";
  EXPECT_NE('0', Digits(0x1.00ep-681L, &e)[0]) << "above 1e-205";
  EXPECT_EQ('0', Digits(0x1p-877L, &e)[0]);
  EXPECT_EQ(-264, e);
  // Just below 2^-681 the first digit is non-zero and the exponent drops to -206, so the band
  // starts exactly at 2^-681.
  EXPECT_NE('0', Digits(0x1.fffffffffffffffep-682L, &e)[0]);
  EXPECT_EQ(-206, e);
  // 1e-205 is past the band's end: a non-zero first digit with the same exponent, -205.
  EXPECT_NE('0', Digits(1e-205L, &e)[0]);
  EXPECT_EQ(-205, e);
}

// The caller's floating-point settings do not leak into the digits: the
// formatter runs in extended precision, rounding to nearest, and hands back
// the caller's settings with every flag cleared.
TEST(FormatRealFpState, CallerSettingsNeitherUsedNorChanged) {
  // The test sets downward rounding and a pending underflow flag first; both must come back
  // unchanged. ASSERT stops the test if the rounding mode cannot be set.
  ASSERT_EQ(0, std::fesetround(FE_DOWNWARD));
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_UNDERFLOW);
  int e = 0;
  // y = 349999999999999977.8: a floor would give ...977.
  EXPECT_EQ("349999999999999978", Digits(static_cast<long double>(0.35), &e));
  EXPECT_EQ(" 6.66666666666667E-0001", Real(static_cast<long double>(2.0 / 3.0), 23, -1));
  EXPECT_EQ(" 1.00000000000000E-0300", Real(1e-300L, 23, -1));
  // The caller's downward rounding is still in force after three formatting calls.
  EXPECT_EQ(FE_DOWNWARD, std::fegetround());
  // Worked out in integers: the caller's flag stays, and none is added
  // (an inexact product of the scaling would raise FE_INEXACT).
  EXPECT_EQ(FE_UNDERFLOW, std::fetestexcept(FE_ALL_EXCEPT));
  // The defaults are restored before the x87 part, so the 53-bit control word below is the only
  // setting that differs.
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);

  // x87 precision control set to 53 bits by the caller.
  const std::uint16_t saved_cw = platform::machine::ReadX87Control();
  // This clears the two precision-control bits selected by 0x0300 and sets 0x0200, the 53-bit
  // setting named above, keeping every other control bit.
  std::uint16_t double_cw = static_cast<std::uint16_t>((saved_cw & ~0x0300) | 0x0200);
  platform::machine::LoadX87Control(double_cw);
  // 2^64 - 1 needs all 64 significand bits; a quotient rounded to 53 bits would end in 520 instead
  // of 516.
  const std::string digits = Digits(18446744073709551615.0L, &e);
  const std::uint16_t after_cw = platform::machine::ReadX87Control();
  // The caller's control word is restored before the checks, so a failing EXPECT does not leave
  // later tests running at 53-bit precision.
  platform::machine::LoadX87Control(saved_cw);
  EXPECT_EQ("184467440737095516", digits) << "a 53-bit quotient would end in ...520";
  // The formatter must hand back the caller's 53-bit control word exactly, not its own setting.
  EXPECT_EQ(double_cw, after_cw);
}

// The programs' scaling, on the bits of a long double.
long double Scaled(long double x, int n) { return x87::Ld(textnum::ScaleByPowerOfTen(x87::Ex(x), n).value); }

// The table constants against an independent exact computation: glibc's
// strtold rounds correctly, so it gives the extended value nearest 10^n.
TEST(ScaleByPowerOfTenTest, ConstantsAreTheNearestExtendedValues) {
  // n = 8 << k runs through 8, 16, 32 and so on up to 4096 (8 << 9), the doubling powers. Each is
  // checked against strtold's nearest extended value.
  for (int k = 0; k <= 9; ++k) {
    const int n = 8 << k;
    const std::string text = "1e" + std::to_string(n);
    const long double nearest = std::strtold(text.c_str(), nullptr);
    EXPECT_EQ(nearest, Scaled(1.0L, n)) << text;
    // Scaling 1 by -n must give the same bits as one long double division of 1 by the nearest
    // 10^n.
    EXPECT_EQ(1.0L / nearest, Scaled(1.0L, -n)) << "1/" << text;
  }
  for (int n = 0; n <= 27; ++n) {  // 10^27 = 2^27 * 5^27 still fits 64 bits exactly
    const std::string text = "1e" + std::to_string(n);
    EXPECT_EQ(std::strtold(text.c_str(), nullptr), Scaled(1.0L, n)) << text;
  }
}

// Expected values from an exact simulation of the steps (rational
// arithmetic, each product rounded to 64 bits, ties to even).
TEST(ScaleByPowerOfTenTest, StepsAndTheirRoundings) {
  // Each expected value is written as a 64-bit hexadecimal significand times a power of two, so
  // the comparison is bit-exact. A different order or number of rounded steps would change the low
  // bits.
  struct Case {
    long double expected;
    long double x;
    int n;
    const char* why;
  } cases[] = {
      {0xc46052028a20979bp13543L, 1, 4096, "exactly 4096 uses the 10^4096 constant, no pre-step"},
      {0xf57866832ca8bd82p13546L, 1, 4097, "pre-step by 10^4096, then times 10"},
      {0x857d9d6d7572197ep-13673L, 1, -4097, "pre-step division, then divided by 10"},
      {0xbf21e44003acdd2dp933L, 1, 300, "10^4 * 10^8 * 10^32 * 10^256, in that order"},
      {0xab70fe17c79ac6cap-1060L, 1, -300, "one division by the product"},
      {0x9b18ab5df7180b6cp28L, 3, 27, "exact power, one rounding"},
      {0x813f3978f8940984p30L, 1, 28, "first inexact power of ten"},
      {0xd72cb2a95c7ef6cdp16320L, 1, 4932, "near the top of the range"},
      {0x13p-16445L, 7, -4950, "denormal result"},
      {0x663278e62p-16445L, 1, -4940, "denormal result with more bits"},
      {0.0L, 123456789, -4965, "underflows to zero"},
      {12.375L, 12375, -3, "typical data value"},
      {-2.5L, -25, -1, "sign carried through"},
      {5.0L, 5, 0, "n = 0 returns x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Scaled(c.x, c.n)) << c.why << " (" << c.x << ", " << c.n << ")";
  }
}

// The software scaling against the x87 one: the same bits and, with every
// exception masked and 64-bit precision, the same flags.
TEST(ScaleByPowerOfTenTest, SoftwareStepsGiveTheX87BitsAndFlags) {
  // Each row gives the flags the software scaling must report: precision for any rounded step,
  // plus overflow or underflow where the result leaves the range.
  struct Case {
    long double x;
    int n;
    FpFlags flags;
    const char* why;
  } cases[] = {
      {1, 4096, 0, "the 10^4096 constant itself: exact"},
      {1, 4097, kFlagPrecision, "pre-step by 10^4096, then times 10"},
      {1, -4097, kFlagPrecision, "pre-step division, then divided by 10"},
      {1, 300, kFlagPrecision, "four products, each rounded"},
      {1, -1, kFlagPrecision, "1/10"},
      {12375, -3, 0, "an exact quotient"},
      {-25, -1, 0, "the sign carried through"},
      {5, 0, 0, "n = 0 returns x"},
      {1, 4940, kFlagOverflow | kFlagPrecision, "beyond the range: infinity"},
      {7, -4950, kFlagUnderflow | kFlagPrecision, "a denormal result"},
      {123456789, -4965, kFlagUnderflow | kFlagPrecision, "underflows to zero"},
      {1, -20000, kFlagOverflow | kFlagPrecision, "10^15904 overflows: the quotient is 0"},
      {1e4000L, 4000, kFlagOverflow | kFlagPrecision, "a large x times a large power"},
      {std::numeric_limits<long double>::infinity(), -5, 0, "infinity divided stays infinity"},
      {std::numeric_limits<long double>::quiet_NaN(), 7, 0, "a quiet NaN passes through"},
  };
  // The caller's control word is saved, and the fixed word 0x037F is loaded for every row. Both
  // are restored after the loop.
  const std::uint16_t saved_cw = platform::machine::ReadX87Control();
  platform::machine::LoadX87Control(0x037F);
  for (const Case& c : cases) {
    // Flags are cleared before each row, so the status read afterwards holds only this row's x87
    // flags.
    platform::machine::ClearX87Flags();
    long double x = c.x;
    PinOnX87Stack(x);
    long double expected = ScaleByPowerOfTen(x, c.n);
    PinOnX87Stack(expected);
    // Only the status bits selected by 0x3D are kept and compared with soft.flags as they are. The
    // two sets of flags must therefore share bit positions.
    const FpFlags x87_flags = static_cast<FpFlags>(platform::machine::ReadX87Status() & 0x3D);
    // The software path is run on the bits of c.x itself, independent of the x87 stack.
    const ExtendedResult soft = ScaleByPowerOfTen(Extended::FromBits(BitsOf(c.x)), c.n);
    const ExtendedBits want = BitsOf(expected);
    EXPECT_EQ(want.significand, soft.value.significand()) << c.why;
    EXPECT_EQ(want.sign_exponent, soft.value.sign_exponent()) << c.why;
    EXPECT_EQ(x87_flags, soft.flags) << c.why;
    // The flags are checked twice, against the x87 and against the row, so an error shared by both
    // paths is still caught.
    EXPECT_EQ(c.flags, soft.flags) << c.why;
  }
  // The flags raised by the loop are cleared before the caller's control word is loaded back.
  platform::machine::ClearX87Flags();
  platform::machine::LoadX87Control(saved_cw);
}

// Every n whose power comes from the table of 10^0 .. 10^63 (and a few
// beyond it, formed step by step), on random x of every magnitude and on
// the 15-digit integers of the 23-character fields: the x87's bits and flags
// (the table's powers carry the flags of their products).
TEST(ScaleByPowerOfTenTest, TablePowersGiveTheX87BitsAndFlags) {
  const std::uint16_t saved_cw = platform::machine::ReadX87Control();
  platform::machine::LoadX87Control(0x037F);
  // A fixed seed makes the random values, and any failing input printed below, repeat from run to
  // run.
  std::mt19937_64 rng(25);
  int mismatches = 0;
  // 141 exponents times 400 values each, which covers the table of 10^0 to 10^63 and the steps
  // just beyond it on both sides.
  for (int n = -70; n <= 70; ++n) {
    for (int i = 0; i < 400; ++i) {
      // The integer bit is forced on, so the random significand is normalised. The exponent field
      // stays below 0x7FFF and the sign bit clear.
      ExtendedBits bits{rng() | (std::uint64_t{1} << 63), static_cast<std::uint16_t>(rng() % 0x7FFF)};
      // Even rows use an integer below 10^15, the 15-digit values of the 23-character fields.
      if (i % 2 == 0) bits = BitsOf(static_cast<long double>(rng() % 1000000000000000u));
      // Rows with i % 4 == 1 keep the random significand but move the exponent to within 80 of the
      // bias, values near 2^-80 to 2^79.
      if (i % 4 == 1) bits.sign_exponent = static_cast<std::uint16_t>(16383 - 80 + rng() % 160);
      // Exact results, where only the power's own steps can flag: 1 times
      // the power, and the power over itself.
      if (i == 1) bits = BitsOf(1.0L);
      // For negative n, x becomes 10^|n| and is scaled back toward 1. For positive n it becomes
      // 10^n, giving 10^(2n), and n = 0 gives 1.
      if (i == 3) bits = ScaleByPowerOfTen(Extended::FromBits(BitsOf(1.0L)), n < 0 ? -n : n).value.Bits();
      platform::machine::ClearX87Flags();
      long double x = FromBits(bits);
      PinOnX87Stack(x);
      long double expected = ScaleByPowerOfTen(x, n);
      PinOnX87Stack(expected);
      const FpFlags x87_flags = static_cast<FpFlags>(platform::machine::ReadX87Status() & 0x3D);
      const ExtendedResult soft = ScaleByPowerOfTen(Extended::FromBits(bits), n);
      const ExtendedBits want = BitsOf(expected);
      // A row counts as a mismatch if its significand, its sign-and-exponent or its flags differ.
      if (want.significand != soft.value.significand() || want.sign_exponent != soft.value.sign_exponent() ||
          x87_flags != soft.flags) {
        // Only the first 10 mismatches are reported, to keep the output short; the total is
        // checked after the loop.
        if (++mismatches <= 10) {
          // The input bits are printed in hexadecimal, then std::dec switches back so n prints in
          // decimal.
          ADD_FAILURE() << std::hex << bits.significand << " " << bits.sign_exponent << " times 10^" << std::dec << n;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  // The flags are cleared and the caller's control word is restored, as in the fixed-case test
  // above.
  platform::machine::ClearX87Flags();
  platform::machine::LoadX87Control(saved_cw);
}

}  // namespace
}  // namespace textnum
