// A point's two coordinate fields in one call, and the kernel that writes
// the digits of both: every width against the portable words, and the pair
// against the single product field, whose text the x87 tests check. Built
// on every machine (the portable words are all an arm64 build has).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "textnum/digitwords.h"
#include "textnum/elementary.h"
#include "textnum/extended_arith.h"
#include "textnum/format.h"

namespace textnum {
namespace {

// The widths this machine has; the portable words first.
std::vector<DigitWidth> Widths() {
  std::vector<DigitWidth> widths;
  for (DigitWidth w : {DigitWidth::kPortable, DigitWidth::k16Bytes, DigitWidth::k32Bytes}) {
    if (UseDigitWidth(w)) widths.push_back(w);
  }
  return widths;
}

// Puts the widest width back, as a run starts with it.
void UseWidest() {
  if (!UseDigitWidth(DigitWidth::k32Bytes) && !UseDigitWidth(DigitWidth::k16Bytes)) {
    UseDigitWidth(DigitWidth::kPortable);
  }
}

const char* NameOf(DigitWidth w) {
  switch (w) {
    case DigitWidth::kPortable:
      return "portable words";
    case DigitWidth::k16Bytes:
      return "16-byte vectors";
    case DigitWidth::k32Bytes:
      return "32-byte vectors (runs two points at a time)";
  }
  return "?";
}

// "d.dddddddddddddd" of the 15-digit integer high * 10^8 + low, by printf.
std::string ExpectedSignificand(std::uint32_t high, std::uint32_t low) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%07u%08u", high, low);
  return std::string(1, digits[0]) + "." + std::string(digits + 1, 14);
}

// Both texts of one kernel call, with guard bytes around them that must
// stay as they were.
struct Written {
  std::string a, b;
  bool guards_kept;
};
Written WriteTexts(std::uint64_t halves_a, std::uint64_t halves_b) {
  char buffer[2 * 16 + 3];
  std::memset(buffer, '#', sizeof buffer);
  digitwords::WriteSignificandTexts(halves_a, halves_b, buffer + 1, buffer + 18);
  return {std::string(buffer + 1, 16), std::string(buffer + 18, 16),
          buffer[0] == '#' && buffer[17] == '#' && buffer[34] == '#'};
}

// The significand texts of every width: the printf digits, for halves at
// the edges of each division step (10^4 between the halves' quarters, 100
// and 10 inside them) and at random.
TEST(SignificandTexts, EveryWidthWritesTheDigitsOfBothFields) {
  const struct {
    std::uint32_t high, low;
    const char* why;
  } cases[] = {
      {0, 0, "all zeros: the first digit 0 still moves in front of the point"},
      {9999999, 99999999, "all nines: the largest quotients of every step"},
      {1234567, 89012345, "every digit different: the order of the lanes"},
      {1000000, 0, "the smallest first digit 1"},
      {9999, 10000, "a high half of 0 and 9999; a low word at 10^4"},
      {10000, 9999, "the quarters' boundary 10^4 in the other word"},
      {999, 100, "100 and 99 (quarters' tens and units)"},
      {5000000, 50000000, "fives: the tie shapes of the rounding before"},
      {1010101, 10101010, "alternating zeros in the tens and units"},
      {9090909, 90909090, "alternating nines"},
  };
  const auto widths = Widths();
  for (DigitWidth w : widths) {
    UseDigitWidth(w);
    for (const auto& c : cases) {
      const Written t = WriteTexts(digitwords::HalvesOf(c.high, c.low), digitwords::HalvesOf(c.low % 10000000, c.high));
      EXPECT_EQ(ExpectedSignificand(c.high, c.low), t.a) << NameOf(w) << ": " << c.why;
      EXPECT_EQ(ExpectedSignificand(c.low % 10000000, c.high), t.b) << NameOf(w) << ": " << c.why << " (second field)";
      EXPECT_TRUE(t.guards_kept) << NameOf(w) << ": " << c.why;
    }
    std::mt19937_64 rng(35);
    for (int i = 0; i < 200000; ++i) {
      const auto high_a = static_cast<std::uint32_t>(rng() % 10000000);
      const auto low_a = static_cast<std::uint32_t>(rng() % 100000000);
      const auto high_b = static_cast<std::uint32_t>(rng() % 10000000);
      const auto low_b = static_cast<std::uint32_t>(rng() % 100000000);
      const Written t = WriteTexts(digitwords::HalvesOf(high_a, low_a), digitwords::HalvesOf(high_b, low_b));
      ASSERT_EQ(ExpectedSignificand(high_a, low_a), t.a) << NameOf(w);
      ASSERT_EQ(ExpectedSignificand(high_b, low_b), t.b) << NameOf(w);
    }
  }
  UseWidest();
#if defined(__x86_64__)
  EXPECT_GE(widths.size(), 2u) << "SSE2 is part of every x86-64";
#endif
}

TEST(SignificandTexts, AWidthTheMachineLacksIsRefused) {
#if defined(__x86_64__)
  EXPECT_TRUE(UseDigitWidth(DigitWidth::k16Bytes));
  EXPECT_EQ(__builtin_cpu_supports("avx2") != 0, UseDigitWidth(DigitWidth::k32Bytes));
#else
  EXPECT_FALSE(UseDigitWidth(DigitWidth::k16Bytes));
  EXPECT_FALSE(UseDigitWidth(DigitWidth::k32Bytes));
  EXPECT_FALSE(digitwords::g_vectors);
#endif
  UseWidest();
}

// The pair's two fields, and FormatProductField23's text of each product
// (which the x87 tests check): the same 23 characters, nothing written
// past them.
struct PairTexts {
  std::string a, b, single_a, single_b;
  bool guards_kept;
};
PairTexts FormatBoth(double r, Extended a, Extended b) {
  char out[2 * 23 + 3];
  std::memset(out, '#', sizeof out);
  FormatProductPairField23(r, a, b, out + 1, out + 25);
  char single_a[23];
  char single_b[23];
  FormatProductField23(r, a, single_a);
  FormatProductField23(r, b, single_b);
  return {std::string(out + 1, 23), std::string(out + 25, 23), std::string(single_a, 23), std::string(single_b, 23),
          out[0] == '#' && out[24] == '#' && out[48] == '#'};
}

// The pair's texts are the wanted ones, and the guards are kept.
void ExpectPair(DigitWidth w, const PairTexts& t, const std::string& want_a, const std::string& want_b,
                const char* why) {
  EXPECT_EQ(want_a, t.a) << NameOf(w) << ": " << why;
  EXPECT_EQ(want_b, t.b) << NameOf(w) << ": " << why;
  EXPECT_TRUE(t.guards_kept) << NameOf(w) << ": " << why;
}

constexpr int kBias = 16383;
Extended Ext(std::uint64_t significand, int exponent, bool negative = false) {
  return Extended::FromBits({significand, static_cast<std::uint16_t>((negative ? 0x8000 : 0) | (exponent + kBias))});
}
constexpr std::uint64_t kOne = std::uint64_t{1} << 63;
const Extended kThird = Ext(0xAAAAAAAAAAAAAAABu, -2);  // the extended value nearest 1/3
const Extended kUnit = Ext(kOne, 0);

TEST(PairField, ExampleTexts) {
  const struct {
    double r;
    Extended a, b;
    const char* want_a;
    const char* want_b;
    const char* why;
  } cases[] = {
      {2.0, kThird, Ext(kOne, -2, true), " 6.66666666666667E-0001", "-5.00000000000000E-0001",
       "the 15th digit rounds up; a negative cosine"},
      {999.9999999999999, kUnit, Ext(kOne, 1), " 1.00000000000000E+0003", " 2.00000000000000E+0003",
       "the kept digits carry into a new first digit, E + 1"},
      {1000.0, kUnit, kThird, " 1.00000000000000E+0003", " 3.33333333333333E+0002",
       "a first estimate one too low: y reaches 10^18 and is divided by 10"},
      {0.0, kUnit, Ext(kOne, 0, true), " 0.00000000000000E+0000", "-0.00000000000000E+0000",
       "a zero radius: the single way, negative zero at a negative cosine"},
      {5.0, Extended{}, kUnit, " 0.00000000000000E+0000", " 5.00000000000000E+0000",
       "a sine of exactly 0 sends both the single way"},
      {1.0000000000000002, Ext(0xFFFFFFFFFFFFF000u, 0), Ext(0xFFFFFFFFFFFFF000u, 0, true),
       " 2.00000000000000E+0000", "-2.00000000000000E+0000",
       "the product 2 - 2^-104 rounds to 64 bits by a carry out of them: exactly 2"},
  };
  for (DigitWidth w : Widths()) {
    UseDigitWidth(w);
    for (const auto& c : cases) ExpectPair(w, FormatBoth(c.r, c.a, c.b), c.want_a, c.want_b, c.why);
  }
  UseWidest();
}

TEST(PairField, SameTextsAsTheSingleField) {
  // Rows at the edges of the pair's own way: the table's ends (products
  // of about 1e-46 to 1.4e17), one coordinate of ordinary size beside one
  // that is not, radii that are no normal doubles.
  const struct {
    double r;
    Extended a, b;
    const char* why;
  } cases[] = {
      {std::ldexp(1.0, 56), kUnit, kUnit, "2^56 (about 7.2e16): E = 16, the table's first power 10^1"},
      {std::ldexp(1.0, 57), kUnit, kUnit, "2^57: E = 17, the single way"},
      {std::ldexp(1.0, 57), Ext(kOne, -1), kUnit, "an ordinary coordinate beside one that is not"},
      {std::ldexp(1.0, -152), kUnit, kUnit, "2^-152: 10^63, the table's last power"},
      {std::ldexp(1.0, -153), kUnit, kThird, "2^-153: beyond the table, the single way"},
      {1e-40, kUnit, Ext(kOne, -40), "a product of 1e-52 beside one of 1e-40"},
      {1.0000000000000002, Ext(0xFFFFFFFFFFFFF000u, 0), kThird,
       "(1 + 2^-52)(2 - 2^-51): the rounded product carries out of 64 bits"},
      {-0.0, kThird, Ext(kOne, 0, true), "a negative zero radius"},
      {-3.5, kThird, Ext(kOne, 0, true), "a negative radius: the signs' exclusive or"},
      {1e-310, kUnit, kUnit, "a subnormal radius: the single way"},
      {HUGE_VAL, kUnit, kUnit, "an infinite radius: the single way"},
      {9.999999999999999e16, kUnit, Ext(kOne, -1), "just below 10^17: E = 16, its 15 digits all nines"},
  };
  for (DigitWidth w : Widths()) {
    UseDigitWidth(w);
    for (const auto& c : cases) {
      const PairTexts t = FormatBoth(c.r, c.a, c.b);
      ExpectPair(w, t, t.single_a, t.single_b, c.why);
    }
    // Coordinates as the converter makes them (radii of data values, sines
    // and cosines), and products of every size around the table's range.
    std::mt19937_64 rng(3535);
    for (int i = 0; i < 200000; ++i) {
      const double r = i % 4 == 0 ? std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 280) - 220)
                                  : static_cast<double>(rng() % 6000) / 100.0;
      const auto near_one = [&rng] {
        return Ext(rng() | kOne, -static_cast<int>(rng() % 40), (rng() & 1) != 0);
      };
      const PairTexts t = FormatBoth(r, near_one(), near_one());
      ASSERT_EQ(t.single_a, t.a) << NameOf(w) << " r " << r;
      ASSERT_EQ(t.single_b, t.b) << NameOf(w) << " r " << r;
    }
  }
  UseWidest();
}

// A run of points in one call: each point's 50 bytes are the single
// product field of each coordinate (FormatProductField23, which the x87
// tests check), each followed by CR LF, and nothing is written past the
// run.
struct RunPoint {
  double r;
  Extended sine, cosine;
  const char* why;
};
std::string SingleLines(const RunPoint& p) {
  char x[23];
  char y[23];
  FormatProductField23(p.r, p.sine, x);
  FormatProductField23(p.r, p.cosine, y);
  return std::string(x, 23) + "\r\n" + std::string(y, 23) + "\r\n";
}
void ExpectRunLines(DigitWidth w, const std::vector<RunPoint>& points) {
  std::vector<double> radii;
  std::vector<SinCosPair> directions;
  for (const RunPoint& p : points) {
    radii.push_back(p.r);
    directions.push_back({p.sine, p.cosine});
  }
  std::string out(points.size() * kPointLineBytes + 1, '#');
  FormatProductPairLines(radii.data(), directions.data(), points.size(), out.data());
  for (std::size_t i = 0; i < points.size(); ++i) {
    ASSERT_EQ(SingleLines(points[i]), out.substr(i * kPointLineBytes, kPointLineBytes))
        << NameOf(w) << ": point " << i << ", " << points[i].why;
  }
  EXPECT_EQ('#', out.back()) << NameOf(w) << ": written past the run of " << points.size();
}

TEST(PairLines, ARunIsEachPointsPairOfFieldsWithItsLineEnds) {
  // The run decides each point's way itself: ordinary points between
  // points of every other kind, the factors that only the product's table
  // index turns away (their exponent field is not tested apart) among
  // them.
  const std::vector<RunPoint> points = {
      {2.0, kThird, Ext(kOne, -2, true), "an ordinary point first"},
      {0.0, kUnit, Ext(kOne, 0, true), "a zero radius: the single way between ordinary points"},
      {17.25, Ext(0xB504F333F9DE6484u, -1), Ext(0xB504F333F9DE6484u, -1, true), "the sine and cosine of 45 degrees"},
      {1.5, Ext(kOne >> 1, 0), kUnit, "an unnormal sine (integer bit clear, the exponent field of 1.0)"},
      {1.5, kUnit, Ext(kOne, -16383), "a pseudo-denormal cosine (field 0, integer bit set)"},
      {1.5, Ext(kOne | 1, -16383), kUnit, "a pseudo-denormal sine"},
      {1.5, Ext(kOne, 16384), kUnit, "an infinite sine (field 0x7FFF)"},
      {1.5, kUnit, Ext(kOne | (kOne >> 1), 16384), "a NaN cosine"},
      {1.0, Ext(kOne, 16000), kUnit, "a huge sine: its product's index beyond the table's end"},
      {1.0, Ext(kOne, -16000), kUnit, "a tiny sine: its product's index below the table's start"},
      {std::ldexp(1.0, -1074), Ext(kOne, 920), Ext(kOne, 930, true),
       "a subnormal radius whose field 0 a large sine and cosine would make up for"},
      {HUGE_VAL, Ext(kOne, -1100), Ext(kOne, -1050, true),
       "an infinite radius whose field a tiny sine and cosine would make up for"},
      {std::ldexp(1.0, 56), kUnit, Ext(kOne, -1), "E = 16 beside E = 16: the last powers of the table"},
      {999.9999999999999, kUnit, Ext(kOne, 1), "the kept digits carry into E + 1"},
      {1000.0, kUnit, kThird, "y reaches 10^18: E + 1"},
      {std::ldexp(1.0, -152), kUnit, Ext(kOne, 0, true), "E = -46: the exponents' lowest line word"},
      {9.999999999999999e16, kUnit, Ext(kOne, -1), "all nines in every word of a pair of points"},
      {1.0, kUnit, Ext(kOne, 0, true), "all zeros after the first digit"},
      {0.0, kUnit, kUnit, "a zero radius as the odd last point of the run"},
  };
  for (DigitWidth w : Widths()) {
    UseDigitWidth(w);
    ExpectRunLines(w, points);
    ExpectRunLines(w, {});
    for (std::size_t i = 0; i < points.size(); ++i) ExpectRunLines(w, {points[i]});
    // Runs of every length up to 9, from random coordinates of the
    // converter's shapes and of every size around the table's range.
    std::mt19937_64 rng(3536);
    for (int run = 0; run < 20000; ++run) {
      std::vector<RunPoint> random(static_cast<std::size_t>(run % 10));
      for (RunPoint& p : random) {
        p.r = run % 4 == 0 ? std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 280) - 220)
                           : static_cast<double>(rng() % 6000) / 100.0;
        p.sine = Ext(rng() | kOne, -static_cast<int>(rng() % 40), (rng() & 1) != 0);
        p.cosine = Ext(rng() | kOne, -static_cast<int>(rng() % 40), (rng() & 1) != 0);
        p.why = "random";
      }
      ExpectRunLines(w, random);
      if (testing::Test::HasFatalFailure()) break;
    }
  }
  UseWidest();
}

}  // namespace
}  // namespace textnum
