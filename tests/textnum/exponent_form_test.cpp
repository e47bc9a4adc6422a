// The fast reading of the 23-character exponent form: TextToReal's bits on
// every text it takes, and no text of another shape taken. Each row names
// why the case is hard.
#include <cstdio>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "textnum/extended_arith.h"
#include "textnum/parse.h"

namespace textnum {
namespace {

// Checks that ExponentFormToReal reads the fixed exponent form exactly as TextToReal does, and
// that it declines every other shape without touching its output. The form is an optional minus,
// one digit, a point, fourteen digits, E, a sign and four exponent digits. ViaTextToReal supplies
// the reference value and fails the test whenever TextToReal returns nonzero. Hand-picked rows
// name the hard cases. A seeded sweep then builds 200000 random fields and compares each result
// bit for bit.
Extended ViaTextToReal(const std::string& text) {
  Extended v;
  EXPECT_EQ(TextToReal(text, &v), 0) << text;
  return v;
}

TEST(ExponentFormToRealTest, SameBitsAsTextToReal) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"4.00000000000000E+0001", "the plainest field: an exact product"},
      {"-2.44929359829471E-0015", "a sine that should be 0: a division from the table"},
      {"-0.00000000000000E+0000", "negative zero keeps its sign"},
      {"1.00000000000023E-0001", "six-byte 0.1 widened and written"},
      {"9.99999999999999E+0307", "near the top of the double range"},
      {"1.79769313486232E+0308", "above DBL_MAX: the range is the caller's test"},
      {"4.94065645841247E-0324", "the smallest subnormal double"},
      {"2.47032822920623E-0324", "half of it"},
      {"1.18973149535723E+4900", "the largest exponent taken: ScaleByPowerOfTen itself"},
      {"3.64519953188247E-4900", "the smallest exponent taken: an extended subnormal"},
      {"9.99999999999999E+0018", "15 digits scaled by 10^4: exact products"},
      {"1.23456789012345E+0077", "a power of 63 past the table: ScaleByPowerOfTen itself"},
      {"1.23456789012345E+0076", "10^62: the table's last power"},
      {"9.87654321098765E-0049", "10^-63: the table's last reciprocal"},
      {"1.23456789012345E+0014", "10^0: the integer itself"},
  };
  for (const auto& c : cases) {
    Extended fast;
    // ASSERT rather than EXPECT: once the fast reading declines, comparing its output with
    // TextToReal's would mean nothing.
    ASSERT_TRUE(ExponentFormToReal(c.text, &fast)) << c.text << ": " << c.why;
    EXPECT_TRUE(SameBits(fast, ViaTextToReal(c.text))) << c.text << ": " << c.why;
  }
  Extended tenth;
  // Checked against literal bits rather than TextToReal. 0xCCCCCCCCCCCCCCCD / 2^63 is 1.6, and
  // times 2^-4 that is 0.1. The exact pattern repeats C forever, so rounding to nearest lifts the
  // last digit to D.
  ASSERT_TRUE(ExponentFormToReal("1.00000000000000E-0001", &tenth));
  EXPECT_TRUE(SameBits(tenth, Extended::FromBits({0xCCCCCCCCCCCCCCCDu, 16383 - 4})))
      << "0.1 rounded to nearest at 64 bits";

  // Random fields over the whole exponent range taken, half of them in the
  // doubles' range.
  std::mt19937_64 random(20240611);
  // 32 bytes hold the 23-character field, the terminator and room to spare.
  char text[32];
  for (int i = 0; i < 200000; ++i) {
    // Below 10^15, so at most 15 decimal digits. They are split at 10^14 into the digit before the
    // point and fourteen after, and %014llu keeps the leading zeros. For example, 123456789012345
    // gives "1.23456789012345", and 12 gives "0.00000000000012".
    const unsigned long long mantissa = random() % 1000000000000000ULL;
    // 9801 values cover -4900 through 4900, the whole exponent range taken. Even rows replace this
    // with -350 through 349.
    int exponent = static_cast<int>(random() % 9801) - 4900;
    if (i % 2 == 0) exponent = static_cast<int>(random() % 700) - 350;
    const char* sign = random() % 2 != 0 ? "-" : "";
    // The exponent's sign is written as its own character and the magnitude through %04d, so -7
    // becomes "-0007" rather than "-007".
    std::snprintf(text, sizeof text, "%s%llu.%014lluE%c%04d", sign, mantissa / 100000000000000ULL,
                  mantissa % 100000000000000ULL, exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    Extended fast;
    ASSERT_TRUE(ExponentFormToReal(text, &fast)) << text;
    // ASSERT stops the loop at the first mismatch instead of reporting thousands of them.
    ASSERT_TRUE(SameBits(fast, ViaTextToReal(text))) << text;
  }
}

TEST(ExponentFormToRealTest, OtherShapesLeftToTextToReal) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "nothing"},
      {"4.0E+0001", "a shorter mantissa"},
      {" 4.00000000000000E+0001", "the field's blank is the caller's to remove"},
      {"+4.00000000000000E+0001", "a plus sign"},
      {"4.00000000000000e+0001", "a lower-case e"},
      {"4,00000000000000E+0001", "a comma for the point"},
      {"4.0000000000000xE+0001", "a letter among the digits"},
      {"4.0000000000000:E+0001", "':' borders the digits: the last digit"},
      {"4.0/000000000000E+0001", "'/' borders the digits: the first of the first eight"},
      {"4.0000000:000000E+0001", "one of the two characters both words read"},
      {"4.00000000000/00E+0001", "one of the second word's own"},
      {"4.0000\xB5" "0000000E+0001", "a byte above 0x7F among the digits"},
      {"4.00000000000000E+001x", "a letter in the exponent"},
      {"4.00000000000000E*0001", "no sign after the E"},
      {"4.00000000000000E+4901", "beyond the exponents taken"},
      {"4.00000000000000E-4901", "beyond them, below"},
      {"--4.00000000000000E+0001", "two signs"},
      {"40.0000000000000E+0001", "the point elsewhere"},
      {"4.00000000000000E+00011", "a fifth exponent digit"},
  };
  for (const auto& c : cases) {
    // A nonzero value that no case text parses to, so any write by a declining call shows up in
    // SameBits.
    const Extended before = FromInt32(12345);
    Extended v = before;
    // The brackets make leading blanks and the empty text visible in a failure message.
    EXPECT_FALSE(ExponentFormToReal(c.text, &v)) << "[" << c.text << "]: " << c.why;
    EXPECT_TRUE(SameBits(v, before)) << "[" << c.text << "]: the value is untouched";
  }
}

}  // namespace
}  // namespace textnum
