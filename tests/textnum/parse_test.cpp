// Text to numbers: values and 1-based error positions. Each row names why the
// case is hard.
#include "textnum/parse.h"

#include <gtest/gtest.h>

#include <bit>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/x87.h"

namespace textnum {
namespace {

// The expected values are long double ones, the x87's reading of literals.
using x87::PlainDecimalToReal;
using x87::TextToReal;

bool SameBits(long double a, long double b) { return std::memcmp(&a, &b, 10) == 0; }

// Both conversions on one text, as the two columns of one table.
struct BothCase {
  const char* text;
  std::int32_t integer;
  std::uint16_t integer_position;
  long double real;
  std::uint16_t real_position;
  const char* why;
};

TEST(TextToNumber, IntegerAndRealColumns) {
  const BothCase cases[] = {
      {"123", 123, 0, 123.0L, 0, "plain"},
      {" 123", 123, 0, 123.0L, 0, "leading blank passed over"},
      {"   -7", -7, 0, -7.0L, 0, "several blanks, then a sign"},
      {"$1F", 31, 0, 0, 1, "hex for integers only"},
      {"-$10", -16, 0, 0, 2, "sign before $"},
      {"12abc", 0, 3, 0, 3, "first leftover character"},
      {"abc", 0, 1, 0, 1, "nothing taken"},
      {"", 0, 1, 0, 1, "empty: one past the end"},
      {" ", 0, 2, 0, 2, "only blanks: one past the end"},
      {"-", 0, 2, 0, 2, "sign without anything after it"},
      {"+", 0, 2, 0, 2, "plus alike"},
      {"-x", 0, 2, 0, 2, "sign then a non-digit: leftover"},
      {"2147483648", 0, 10, 2147483648.0L, 0, "the digit that passes 2147483647"},
      {"2147483647", 2147483647, 0, 2147483647.0L, 0, "largest decimal"},
      {"-2147483647", -2147483647, 0, -2147483647.0L, 0, "smallest accepted decimal"},
      {"-2147483648", 0, 11, -2147483648.0L, 0, "range is symmetric: rejected at the 8"},
      {"000000000000002147483647", 2147483647, 0, 2147483647.0L, 0, "leading zeros never overflow"},
      {"1,5", 0, 2, 0, 2, "comma is a leftover"},
      {".5", 0, 1, 0.5L, 0, "a bare point starts a real"},
      {".", 0, 1, 0.0L, 0, "a point alone is a real"},
      {"5.", 0, 2, 5.0L, 0, "trailing point"},
      {"1.5e", 0, 2, 0, 5, "exponent letter then the end"},
      {"1.5E+", 0, 2, 0, 6, "exponent sign then the end"},
      {"1ex", 0, 2, 0, 3, "exponent of no digits is 0, x is left over"},
      {"1e4999", 0, 2, 0, 7, "exponent outside -4998..4998: past its last digit"},
      {"1E-5000", 0, 2, 0, 8, "negative exponent out of range"},
      {"1e4940", 0, 2, 0, 7, "beyond the extended range: past the end"},
      {"1e4940x", 0, 2, 0, 7, "overflow and leftover meet at the same place"},
      {"1e99999999999", 0, 2, 0, 12, "exponent digit overflowing 32 bits"},
      {"1e$123456789", 0, 2, 0, 12, "hex exponent digit pushing a bit out"},
      {"123 ", 0, 4, 0, 4, "trailing blank is a leftover"},
      {"\t1", 0, 1, 0, 1, "only code 32 is skipped"},
      {"$", 0, 2, 0, 1, "$ without digits"},
      {"-$", 0, 3, 0, 2, "sign, $, end"},
      {"$G", 0, 2, 0, 1, "$ then a non-hex: value 0, G left over"},
      {"+12", 12, 0, 12.0L, 0, "explicit plus"},
      {"1e$10", 0, 2, 1e16L, 0, "hex exponent: 1e16"},
      {"1e-$A", 0, 2, 1e-10L, 0, "negative hex exponent"},
      {"0e4998", 0, 2, 0.0L, 0, "zero times a huge power is no overflow"},
      {"1e-4998", 0, 2, 0.0L, 0, "underflow to zero is no error"},
      {"--1", 0, 2, 0, 2, "one sign only"},
      {"1..2", 0, 2, 0, 3, "one point only"},
  };
  for (const BothCase& c : cases) {
    std::int32_t i = -99;
    EXPECT_EQ(c.integer_position, TextToInteger(c.text, &i)) << "[" << c.text << "] " << c.why;
    EXPECT_EQ(c.integer, i) << "[" << c.text << "] " << c.why;
    long double r = -99;
    EXPECT_EQ(c.real_position, TextToReal(c.text, &r)) << "[" << c.text << "] " << c.why;
    EXPECT_TRUE(SameBits(c.real, r)) << "[" << c.text << "] " << c.why << ": got " << r;
  }
}

TEST(TextToIntegerTest, HexadecimalIs32BitsReadSigned) {
  struct Case {
    const char* text;
    std::int32_t value;
    std::uint16_t position;
    const char* why;
  } const cases[] = {
      {"$FFFFFFFF", -1, 0, "32 set bits read as signed"},
      {"-$FFFFFFFF", 1, 0, "minus negates the signed value"},
      {"$7fffffff", 2147483647, 0, "lower-case digits"},
      {"$80000000", INT32_MIN, 0, "hex reaches -2147483648"},
      {"-$80000000", INT32_MIN, 0, "its negation wraps to itself"},
      {"$100000000", 0, 10, "the ninth digit pushes a set bit out"},
      {"$000000000000ABCDEF01", static_cast<std::int32_t>(0xABCDEF01u), 0, "leading zero digits are free"},
      {"$1FFFFFFFF", 0, 10, "position of the offending digit"},
      {"$12 ", 0, 4, "leftover blank"},
  };
  for (const auto& c : cases) {
    std::int32_t v = -99;
    EXPECT_EQ(c.position, TextToInteger(c.text, &v)) << "[" << c.text << "] " << c.why;
    EXPECT_EQ(c.value, v) << "[" << c.text << "] " << c.why;
  }
}

TEST(TextToRealTest, SignOfZero) {
  long double v = 1;
  EXPECT_EQ(0, TextToReal("-.", &v));
  EXPECT_TRUE(v == 0 && std::signbit(v)) << "[-.] is negative zero";
  EXPECT_EQ(0, TextToReal("-0e5", &v));
  EXPECT_TRUE(v == 0 && std::signbit(v));
  EXPECT_EQ(0, TextToReal("+.", &v));
  EXPECT_TRUE(v == 0 && !std::signbit(v));
  EXPECT_EQ(3, TextToReal("-0x", &v));
  EXPECT_TRUE(v == 0 && !std::signbit(v)) << "a failure gives plain 0";
}

// Values whose extended result depends on following the steps: every digit
// rounds acc*10 and then +d to 64 bits, and one scaling follows. The expected
// values come from an exact simulation of those steps; the correctly rounded
// value differs in the last bit in each of these.
TEST(TextToRealTest, StepwiseAccumulationAndScaling) {
  struct Case {
    long double expected;
    const char* text;
    const char* why;
  } const cases[] = {
      {0xd8869b787b67f235p9L, "7988392397230311762922", "double rounding in acc*10+d (correct: ...236)"},
      {0xaaea398d114da9c3p5L, "394103021089328543863", "21 digits (correct: ...9c4)"},
      {0xc59e464432161b9cp8L, "3645413460609053989538", "rounds the other way (correct: ...b9b)"},
      {0xc64fb0fa93af56acp-180L, "9.324552242978731e-36", "inexact 10^51 divisor (correct: ...6ad)"},
      {0xea4fb47364754693p-248L, "3.732795119267270e-56", "inexact 10^71 divisor (correct: ...692)"},
      {0xffffffffffffffffp0L, "18446744073709551615", "2^64-1: the last exact 64-bit accumulation"},
      {0x1p64L, "18446744073709551616", "2^64: first rounded accumulation"},
      {12.375L, "12.375", "typical data value: 12375 / 1000"},
      {-12.375L, "-12.375", "negated after scaling"},
      {0.5L, "0.5", "one division by 10"},
      {1.5e-3L, "1.5E-3", "exponent and fraction digits combine: 15 / 10^4"},
  };
  for (const auto& c : cases) {
    long double v = 0;
    EXPECT_EQ(0, TextToReal(c.text, &v)) << c.text;
    EXPECT_TRUE(SameBits(c.expected, v)) << "[" << c.text << "] " << c.why << ": got " << v;
  }
  // The digit count alone decides the scaling: a point anywhere in the same
  // digits with the matching exponent is the same value.
  long double a = 0, b = 0;
  EXPECT_EQ(0, TextToReal("123.456e3", &a));
  EXPECT_EQ(0, TextToReal("123456", &b));
  EXPECT_TRUE(SameBits(a, b));
}

TEST(TextToRealTest, RangeLimits) {
  long double v = 0;
  EXPECT_EQ(0, TextToReal("1e400", &v));
  EXPECT_TRUE(std::isfinite(v) && v > 1e399L && v < 1e401L) << "1e400 lives in extended";
  EXPECT_EQ(0, TextToReal("1.18973149535723e4932", &v)) << "just below the largest finite extended";
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_EQ(10, TextToReal("1.19e4932", &v)) << "just beyond the range";
  EXPECT_EQ(0.0L, v);
  EXPECT_EQ(0, TextToReal("1e4932", &v));
  EXPECT_EQ(7, TextToReal("1e4933", &v));
  EXPECT_EQ(0, TextToReal("3.6451995318824746025e-4951", &v)) << "the smallest denormal";
  EXPECT_EQ(0x1p-16445L, v);
  // A digit run too long for the extended range overflows in the
  // accumulation, point or not: the error is past the end of the number.
  const std::string huge(5000, '9');
  EXPECT_EQ(5001, TextToReal(huge, &v));
  EXPECT_EQ(5003, TextToReal("0." + huge, &v));
  EXPECT_EQ(0.0L, v);
  // 4000 fraction digits stay in range: 0.999... is 1 after the scaling.
  EXPECT_EQ(0, TextToReal("0." + std::string(4000, '9'), &v));
  EXPECT_LE(std::fabs(v - 1.0L), 1e-17L);
}

// The conversion is integer arithmetic: it neither reads the rounding mode
// nor raises a flag, even for a text beyond the range, and leaves the
// caller's flags as they were.
TEST(TextToRealTest, CallerStateNeitherUsedNorChanged) {
  ASSERT_EQ(0, std::fesetround(FE_UPWARD));
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_UNDERFLOW);
  long double v = 0;
  EXPECT_EQ(7, TextToReal("1e4940", &v));
  EXPECT_EQ(0, TextToReal("0.1", &v));
  EXPECT_EQ(FE_UPWARD, std::fegetround());
  EXPECT_EQ(FE_UNDERFLOW, std::fetestexcept(FE_ALL_EXCEPT));
  std::feclearexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
  long double nearest = 0;
  EXPECT_EQ(0, TextToReal("0.1", &nearest));
  EXPECT_TRUE(SameBits(nearest, v)) << "the conversion rounds to nearest whatever the caller's mode";
}

// The plain decimal route must give TextToReal's bits on every text it
// takes, and take no text of another shape; PlainDecimalToDouble the
// double the x87 stores for TextToReal's value (to nearest).
::testing::AssertionResult DoubleAsStored(const std::string& text, long double expected) {
  double got = 12345;
  if (!PlainDecimalToDouble(text, &got)) return ::testing::AssertionFailure() << "not taken";
  const double stored = static_cast<double>(expected);
  if (std::memcmp(&got, &stored, sizeof got) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << std::hexfloat << got << " where the x87 stores " << stored;
}

TEST(PlainDecimalToRealTest, SameBitsAsTextToReal) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"0.999998", "the bench's power ratios: six fraction digits"},
      {"0.00012345", "eight fraction digits: 10^8 from the big-power table"},
      {"-12.34", "the bench's dB values"},
      {"-0", "the sign of zero kept"},
      {"-0.000", "zero with fraction digits, negative"},
      {"+7.", "plus sign, point after the digits"},
      {"-.5", "point before the digits"},
      {"9999999999999999999", "19 digits: the largest integer taken"},
      {"184467440737095516.1", "19 digits, the integer past the accumulator's exact limit"},
      {".9999999999999999999", "19 fraction digits: 10^19, the largest power"},
      {"0.1", "inexact quotient: rounds to nearest"},
      {"7988392397230311762", "19 digits, inexact as an extended value"},
      {".3000000000000000166", "19 fraction digits near 0.3"},
      {"900719925474.0991", "2^53 - 1 over 10^4: the widest single double quotient"},
      {"900719925474.0992", "2^53 over 10^4: the extended quotient"},
      {"0.00001", "five fraction digits, clear of the midpoints: the double quotient"},
      {"0.074191", "a power ratio whose extended quotient rounds onto a midpoint: rounded once it would be one place off"},
      {"0.011508", "the same, six fraction digits"},
      {"0.00000982", "the same, eight fraction digits, three digits"},
      {"5.242048869", "the same, the double quotient one place above"},
      {"0.0000067819", "the same, twelve fraction digits"},
      {"0.5", "a power of two: the extended quotient"},
      {"0.00390625", "2^-8 with eight fraction digits: a power of two"},
      {"-40.0000", "four fraction digits, exact"},
      {"9007199254740993", "2^53 + 1, an integer: one rounding, to even"},
      {"1.000000000000000055511", "20 digits: not taken"},
  };
  for (const auto& c : cases) {
    long double expected = 0, got = 12345;
    ASSERT_EQ(0, TextToReal(c.text, &expected)) << c.text;
    const bool taken = PlainDecimalToReal(c.text, &got);
    if (std::string(c.text).size() - (c.text[0] == '-' || c.text[0] == '+') - 1 > 19) {
      EXPECT_FALSE(taken) << c.text << ": " << c.why;
      continue;
    }
    ASSERT_TRUE(taken) << c.text << ": " << c.why;
    EXPECT_TRUE(SameBits(got, expected)) << c.text << ": " << c.why;
    EXPECT_TRUE(DoubleAsStored(c.text, expected)) << c.text << ": " << c.why;
  }

  // Random texts: 1 to 19 digits, the point anywhere or nowhere, a sign or
  // none, leading zeros included.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    const int sign = static_cast<int>(next() % 3);
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    const int count = 1 + static_cast<int>(next() % 19);
    const int point = static_cast<int>(next() % (count + 2));  // count + 1: no point
    for (int k = 0; k < count; ++k) {
      if (k == point) text += '.';
      text += static_cast<char>('0' + next() % 10);
    }
    if (point == count) text += '.';
    long double expected = 0, got = 0;
    ASSERT_EQ(0, TextToReal(text, &expected)) << text;
    ASSERT_TRUE(PlainDecimalToReal(text, &got)) << text;
    ASSERT_TRUE(SameBits(got, expected)) << text;
    ASSERT_TRUE(DoubleAsStored(text, expected)) << text;
  }
}

TEST(PlainDecimalToRealTest, OtherShapesLeftToTextToReal) {
  const char* const texts[] = {
      "",        // nothing
      ".",       // no digit
      "-",       // sign alone
      "1e5",     // exponent
      " 1",      // leading blank
      "1 ",      // trailing blank
      "1.2.3",   // second point
      "--1",     // two signs
      "$10",     // hexadecimal
      "12345678901234567890",  // 20 digits
  };
  for (const char* text : texts) {
    long double v = 42;
    EXPECT_FALSE(PlainDecimalToReal(text, &v)) << "[" << text << "]";
    EXPECT_EQ(42.0L, v) << "[" << text << "] left untouched";
    double d = 42;
    EXPECT_FALSE(PlainDecimalToDouble(text, &d)) << "[" << text << "]";
    EXPECT_EQ(42.0, d) << "[" << text << "] left untouched";
  }
}

TEST(PlainDecimalToRealTest, RoundsToNearestAndRaisesNoFlag) {
  ASSERT_EQ(0, std::fesetround(FE_UPWARD));
  std::feclearexcept(FE_ALL_EXCEPT);
  long double up = 0;
  EXPECT_TRUE(PlainDecimalToReal("0.1", &up));
  EXPECT_EQ(FE_UPWARD, std::fegetround());
  EXPECT_EQ(0, std::fetestexcept(FE_ALL_EXCEPT));
  std::fesetround(FE_TONEAREST);
  long double nearest = 0;
  EXPECT_EQ(0, TextToReal("0.1", &nearest));
  EXPECT_TRUE(SameBits(up, nearest));
}

}  // namespace
// The prefix form stops at the first character that cannot continue the
// number and gives the whole form's value for what it took.
TEST(PlainDecimalPrefixToDouble, TakesTheNumberUpToItsStop) {
  const struct {
    std::string_view text;
    std::size_t taken;
    const char* why;
  } rows[] = {
      {"-13.26\r\n", 6, "a data line: the CR stops it"},
      {"7.\n", 2, "the point ends the number"},
      {"-.5\x1a", 3, "Ctrl-Z stops it"},
      {"1.2.3", 3, "a second point stops it"},
      {"1e5", 1, "the exponent is not plain: the caller sees the 'e'"},
      {"12 ", 2, "a blank stops it"},
      {"12/", 2, "'/', the character below '0', stops it"},
      {"12:", 2, "':', the character above '9', stops it"},
      {"12\xb5", 2, "a byte whose low half is a digit's stops it"},
      {"0.999998\r\n", 8, "a power ratio: six fraction digits, the tested double quotient"},
      {"1234567890123456789\r", 19, "19 digits"},
      {"12345678901234567890\r", 0, "20 digits: none"},
      {"-.\r\n", 0, "no digit"},
      {"", 0, "nothing"},
      {"+", 0, "a sign alone"},
  };
  for (const auto& row : rows) {
    double got = -1.0;
    EXPECT_EQ(PlainDecimalPrefixToDouble(row.text, &got), row.taken) << row.why;
    if (row.taken == 0) {
      EXPECT_EQ(got, -1.0) << row.why << ": untouched";
      continue;
    }
    double whole = 0;
    ASSERT_TRUE(PlainDecimalToDouble(row.text.substr(0, row.taken), &whole)) << row.why;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(whole)) << row.why;
  }
}

}  // namespace textnum

namespace textnum {
namespace {

// What the x87 stores for the plain decimal that opens text, taken up to
// `taken` characters.
double X87Stored(std::string_view text, std::size_t taken) {
  long double expected = 0;
  EXPECT_EQ(0, x87::TextToReal(std::string(text.substr(0, taken)), &expected)) << text;
  return static_cast<double>(expected);
}

// The number read where it lies, whatever follows it: the stop may be any
// byte at any place, and the value is the x87's for the number alone.
TEST(PlainDecimalPrefixToDouble, AnyStopGivesTheX87Value) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view text;
    std::size_t taken;
    const char* why;
  } rows[] = {
      {"0.161407\r\n0.5\r\n", 8, "a power ratio of six fraction digits, the next line behind it"},
      {"0.00221276\r\n", 10, "eight fraction digits"},
      {"0.123456789012\r\n0.1", 14, "twelve fraction digits"},
      {"12345678.5\r\n12", 10, "eight integer digits, then the point"},
      {"1234567890123456789\r\n1", 19, "19 digits, the most taken"},
      {"12345678901234567890\r\n", 0, "20 digits: none"},
      {"0000000000000000000001\r\n", 0, "leading zeros count as digits: 22 are too many"},
      {"0000000.25\r\n", 10, "seven leading zeros"},
      {"-0.000000\r\n", 9, "negative zero, its sign kept"},
      {"-13.26\r\n-13.2", 6, "a dB value, the next line behind it"},
      {"0.12\xfa" "45678", 4, "a byte of 0xFA after the digits"},
      {"0.1\xff" "2\xff" "345678", 3, "bytes of 0xFF around a digit"},
      {"0.1234:6789\r\n", 6, "':', the character above '9', digits after it"},
      {"0.1234/6789\r\n", 6, "'/', the character below '0', digits after it"},
      {"1.\xb5" "2345678\r\n", 2, "a byte whose low half is a digit's, first after the point"},
      {"0.1234.678\r\n", 6, "a second point, digits after it"},
      {"9.99999e-05\r\n", 7, "an exponent: the caller sees the 'e'"},
      {"12345678", 8, "eight digits and the text's end: no stop"},
      {"1.\r\n456789", 2, "no fraction digit"},
      {"\r\n345678", 0, "an empty line"},
      {"+.12345678\x1a\r\n", 10, "a plus sign, no integer digit, Ctrl-Z after eight fraction digits"},
  };
  for (const auto& row : rows) {
    double got = -1.0;
    ASSERT_EQ(PlainDecimalPrefixToDouble(row.text, &got), row.taken) << row.why;
    if (row.taken == 0) continue;
    const double stored = X87Stored(row.text, row.taken);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(stored)) << row.why;
  }

  // Random numbers of 1 to 21 digits, the point anywhere or nowhere, then a
  // stop and bytes of any value: the characters taken and the value as the
  // x87 stores the number read alone.
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  const char stops[] = {'\r', '\n', '\x1a', ' ', '/', ':', 'e', '.', '\xb5', '\xfa', '\xff', '\0'};
  for (int n = 0; n < 100000; ++n) {
    std::string text;
    if (next() % 2 == 0) text += '-';
    const int count = 1 + static_cast<int>(next() % 21);
    const int point = static_cast<int>(next() % (count + 2));  // count + 1: no point
    const bool leading_zeros = next() % 4 == 0;
    for (int k = 0; k < count; ++k) {
      if (k == point) text += '.';
      text += leading_zeros && k < count / 2 ? '0' : static_cast<char>('0' + next() % 10);
    }
    if (point == count) text += '.';
    const std::size_t number = text.size();
    const char stop = stops[next() % sizeof stops];
    text += stop == '.' && point > count ? '\r' : stop;  // a first point would continue the number
    const int filler = static_cast<int>(next() % 12);
    for (int k = 0; k < filler; ++k) text += static_cast<char>(next() % 256);
    double got = -1.0;
    const std::size_t taken = PlainDecimalPrefixToDouble(text, &got);
    if (count > 19) {
      ASSERT_EQ(taken, 0u) << text;
      continue;
    }
    ASSERT_EQ(taken, number) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(X87Stored(text, taken))) << text;
  }
}


// Lines of a plain decimal each, taken in one run: the run takes exactly
// the lines the one-line reading would take, one after the other, and
// stops where that reading would stop.
TEST(PlainDecimalLinesToDoubles, TakesTheLinesTheOneLineReadingTakes) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view text;
    std::size_t max;
    std::size_t lines;
    std::size_t used;
    const char* why;
  } rows[] = {
      {"-13.26\r\n0.5\n7\r\n1e5\r\n"sv, 9, 3, 15, "CR LF, LF alone, CR LF; an exponent stops the run"},
      {"0.161407\r\n0.00221276\r\n"sv, 9, 2, 22, "power ratios, the last line complete"},
      {"1\r\n2\r"sv, 9, 1, 3, "a CR last: a LF may follow, the run stops before the line"},
      {"1\r\n2"sv, 9, 1, 3, "a number at the text's end: no stop yet"},
      {"1\r2\r\n"sv, 9, 2, 5, "a CR alone ends a line"},
      {"1\r\n\x1a"sv, 9, 1, 3, "a Ctrl-Z at the start of a line is no number"},
      {"1\r\n2\x1a\r\n3\r\n"sv, 9, 2, 4, "a Ctrl-Z stops the number: taken, the Ctrl-Z next, the last"},
      {"1\r\n2\r\n3\r\n"sv, 2, 2, 6, "max lines"},
      {"1\r\n2\r\n"sv, 0, 0, 0, "max 0"},
      {"1 \r\n"sv, 9, 0, 0, "a blank after the number"},
      {"\r\n1\r\n"sv, 9, 0, 0, "an empty line"},
      {"12345678901234567890\r\n"sv, 9, 0, 0, "20 digits"},
      {""sv, 9, 0, 0, "nothing"},
  };
  for (const auto& row : rows) {
    double values[9] = {};
    std::size_t used = 99;
    ASSERT_EQ(PlainDecimalLinesToDoubles(row.text, values, row.max, &used), row.lines) << row.why;
    EXPECT_EQ(used, row.used) << row.why;
    // Each value is the x87's for its line's number.
    std::size_t at = 0;
    for (std::size_t k = 0; k < row.lines; ++k) {
      const std::string_view rest = row.text.substr(at);
      const std::size_t length = rest.find_first_of("\r\n\x1a"sv);
      const double stored = X87Stored(rest, length);
      EXPECT_EQ(std::bit_cast<std::uint64_t>(values[k]), std::bit_cast<std::uint64_t>(stored)) << row.why << ", line " << k;
      at += length;
      if (rest[length] == '\r') ++at;
      if (at < row.text.size() && row.text[at] == '\n') ++at;
    }
  }
}

}  // namespace
}  // namespace textnum
