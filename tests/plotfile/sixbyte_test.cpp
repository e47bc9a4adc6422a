// Six-byte reals: the rounding at bit 23 of the significand, the limits of
// the range, and the logarithm with its stored Ln10. The endings (205, 207,
// 200) are in endings_test.cpp.
#include "plotfile/sixbyte.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/termination.h"
#include "tests/support/x87.h"

namespace plotfile {
namespace {

// The two conversions on long double values, the x87's reading of the
// cases' literals (the bits of the extended values).
long double SixByteToExtended(SixByteReal value) { return x87::Ld(WidenSixByte(value)); }
SixByteReal ExtendedToSixByte(long double value) {
  const SixByteResult result = NarrowToSixByte(x87::Ex(value));
  EXPECT_TRUE(result.outcome.done()) << static_cast<double>(value) << ": run-time error " << result.outcome.code;
  return result.value;
}

// "81 01 00 00 00 80" -> the six bytes, byte 0 first.
SixByteReal Bytes(const char* hex) {
  SixByteReal r;
  unsigned b[6] = {};
  std::sscanf(hex, "%x %x %x %x %x %x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  for (int i = 0; i < 6; ++i) r.bytes[i] = static_cast<std::uint8_t>(b[i]);
  return r;
}

std::string Hex(SixByteReal r) {
  char text[3 * 6];
  for (int i = 0; i < 6; ++i) std::snprintf(text + 3 * i, 4, i == 5 ? "%02X" : "%02X ", r.bytes[i]);
  return text;
}

// The conversions of values that must not fail.
SixByteReal Log10Real(SixByteReal x) {
  const SixByteResult result = TryLog10Real(x);
  EXPECT_TRUE(result.outcome.done()) << "run-time error " << result.outcome.code;
  return result.value;
}
double Log10OfMagnitude(double v) {
  const MagnitudeLog log = TryLog10OfMagnitude(v);
  EXPECT_TRUE(log.outcome.done()) << "run-time error " << log.outcome.code;
  return log.value;
}

const long double kTwoTo127Minus2To86 = std::ldexp(1.0L, 127) - std::ldexp(1.0L, 86);

struct NarrowCase {
  long double input;
  const char* bytes;
  const char* why;
};

TEST(ExtendedToSixByte, RoundsAtBit23TiesAwayFromZero) {
  const NarrowCase cases[] = {
      {1.0L, "81 00 00 00 00 00", "exponent 129 is 2^0"},
      {-1.0L, "81 00 00 00 00 80", "sign in bit 7 of byte 5"},
      {0x1.0000000001p0L, "81 01 00 00 00 00", "1 + 2^-40 is a tie: away from zero, not to even"},
      {-0x1.0000000001p0L, "81 01 00 00 00 80", "the negative tie also goes away from zero"},
      {0x1.0000000003p0L, "81 02 00 00 00 00", "1 + 3 * 2^-40: tie from an odd last bit"},
      {1.0L + 0x1p-40L - 0x1p-63L, "81 00 00 00 00 00", "just below the tie: bit 23 clear"},
      {0x1.fffffffffffffffep0L, "82 00 00 00 00 00", "rounding carries out of 40 bits: 2.0"},
      {0.1L, "7D CD CC CC CC 4C", "0.1: 0x1.999999999ap-4, the last bit rounded up"},
      {10.0L, "84 00 00 00 00 20", "10 = 1.25 * 2^3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(ExtendedToSixByte(c.input)), c.bytes) << c.why;
  }
}

TEST(ExtendedToSixByte, EdgesOfTheRange) {
  const NarrowCase cases[] = {
      {0x1p-128L, "01 00 00 00 00 00", "2^-128, the smallest value"},
      {-0x1p-128L, "01 00 00 00 00 80", "the smallest negative value"},
      {0x1p-128L - 0x1p-169L, "00 00 00 00 00 00", "just below 2^-128: 0, not rounded up"},
      {0x1p-16445L, "00 00 00 00 00 00", "the smallest extended denormal"},
      {-0.0L, "00 00 00 00 00 00", "no negative zero"},
      {0.0L, "00 00 00 00 00 00", "zero"},
      {0x1.fffffffffep126L, "FF FF FF FF FF 7F", "(2 - 2^-39) * 2^126, the largest, unchanged"},
      {-0x1.fffffffffep126L, "FF FF FF FF FF FF", "the largest negative"},
      {kTwoTo127Minus2To86 - 0x1p63L, "FF FF FF FF FF 7F",
       "below 2^127 - 2^86 rounds down to the largest"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Hex(ExtendedToSixByte(c.input)), c.bytes) << c.why;
  }
}

TEST(SixByteToExtended, WidensExactly) {
  struct Case {
    const char* bytes;
    long double value;
  };
  const Case cases[] = {
      {"81 00 00 00 00 00", 1.0L},
      {"81 00 00 00 00 80", -1.0L},
      {"01 00 00 00 00 00", 0x1p-128L},
      {"FF FF FF FF FF 7F", 0x1.fffffffffep126L},
      {"FF FF FF FF FF FF", -0x1.fffffffffep126L},
      {"7D CD CC CC CC 4C", 0x1.999999999ap-4L},
      {"82 AA DD 8D 5D 13", 316464885461.0L / 0x1p37L},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SixByteToExtended(Bytes(c.bytes)), c.value) << c.bytes;
  }
}

TEST(SixByteToExtended, ExponentByteZeroIsPlusZeroWhateverTheOtherBytes) {
  for (const char* bytes : {"00 00 00 00 00 00", "00 FF FF FF FF FF", "00 01 00 00 00 80"}) {
    long double v = SixByteToExtended(Bytes(bytes));
    EXPECT_EQ(v, 0.0L) << bytes;
    EXPECT_FALSE(std::signbit(v)) << bytes;
  }
}

// Every six-byte value survives widening and narrowing: a sweep over all
// exponents with fractions that set the lowest, the highest and mixed bits.
TEST(SixByteRoundTrip, EveryExponentAndSign) {
  const std::uint64_t fractions[] = {0, 1, 0x4000000000ull, 0x7FFFFFFFFFull, 0x2AAAAAAAAAull,
                                     0x1234567890ull};
  for (int e = 1; e <= 255; ++e) {
    for (std::uint64_t f : fractions) {
      for (int sign = 0; sign <= 1; ++sign) {
        SixByteReal r;
        r.bytes[0] = static_cast<std::uint8_t>(e);
        for (int i = 1; i <= 5; ++i) r.bytes[i] = static_cast<std::uint8_t>(f >> (8 * (i - 1)));
        r.bytes[5] = static_cast<std::uint8_t>(r.bytes[5] | sign << 7);
        ASSERT_EQ(Hex(ExtendedToSixByte(SixByteToExtended(r))), Hex(r));
      }
    }
  }
}

TEST(Log10Real, CarriesTheErrorOfTheStoredLn10) {
  struct Case {
    const char* x;
    long double result;
    const char* why;
  };
  const Case cases[] = {
      {"81 00 00 00 00 00", 0.0L, "log10(1) is exactly 0"},
      {"84 00 00 00 00 20", 0x1.0000000002p0L, "log10(10) = 1 + 2^-39: Ln10 is cut, not rounded"},
      {"87 00 00 00 00 48", 0x1.0000000002p1L, "log10(100) = 2 + 2^-38"},
      {"8A 00 00 00 00 7A", 0x1.8000000002p1L, "log10(1000) = 3 + 2^-38"},
      {"7D CD CC CC CC 4C", -0x1.0000000002p0L, "stored 0.1 gives -(1 + 2^-39)"},
      {"82 00 00 00 00 00", 0x1.34413509fap-2L, "log10(2): 0.301029995664521..., true ...663981"},
  };
  for (const auto& c : cases) {
    SixByteReal r = Log10Real(Bytes(c.x));
    EXPECT_EQ(SixByteToExtended(r), c.result) << c.why;
    EXPECT_EQ(Hex(r), Hex(ExtendedToSixByte(c.result))) << c.why;
  }
}

// The data value's logarithm in one call must be the three steps one after
// the other, bit for bit.
double ThreeSteps(double v) {
  return static_cast<double>(SixByteToExtended(Log10Real(ExtendedToSixByte(std::fabs(v)))));
}

TEST(Log10OfMagnitude, TheThreeStepsInOne) {
  const struct {
    double v;
    const char* why;
  } cases[] = {
      {100.0, "2 + 2^-38 from the cut Ln10"},
      {-100.0, "the magnitude of a negative value"},
      {1.0, "exactly 0"},
      {0.999998, "a power ratio of the bench, just below 1"},
      {1.0 + 0x1p-40, "rounds to six bytes away from zero (1 + 2^-39)"},
      {1.0 + 0x1p-41, "rounds down to 1: log 0"},
      {0x1p-128, "the smallest six-byte magnitude"},
      {0x1.fffffffffp126, "near the top of the six-byte range"},
      {1e-30, "a tiny power ratio"},
      {12345.678, "an ordinary value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Log10OfMagnitude(c.v)), std::bit_cast<std::uint64_t>(ThreeSteps(c.v)))
        << c.why;
  }
  // Random doubles of magnitudes 2^-127 to 2^126, both signs.
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  for (int i = 0; i < 100000; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double v = std::ldexp(1.0 + static_cast<double>(state >> 11) * 0x1p-53, static_cast<int>(state % 253) - 127) *
                     ((state >> 10) & 1 ? -1.0 : 1.0);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(Log10OfMagnitude(v)), std::bit_cast<std::uint64_t>(ThreeSteps(v))) << v;
  }
}

// The short way of the logarithm decides by a rounding test at the
// midpoint between two six-byte values: a row near it must go to the exact
// steps (the double-precision value rounded there may be one step off),
// one far enough must be decided, and every decided value must be the
// exact steps' result. The distances are in units of the last place of the
// double-precision logarithm, 5 the widest undecided one.
TEST(Log10OfMagnitude, RoundingTestAtTheSixByteMidpoint) {
  const struct {
    double x;  // 40 significant bits
    bool decided;
    const char* why;
  } rows[] = {
      {0x1.7263e2052ap-30, false, "on the midpoint (distance 0): rounded there it is one step too large"},
      {0x1.ff8c8614aep+17, false, "on the midpoint, positive: one step too large if rounded there"},
      {0x1.3c987a6f0ep+3, false, "distance 1 below the midpoint, yet the exact steps round up"},
      {0x1.0f705af9dep-1, false, "distance 1, below 1: the exact steps round away from zero"},
      {0x1.232ebbc9p-14, false, "distance 5: the widest sent to the exact steps"},
      {0x1.fa6f04e8b4p+13, false, "distance 5, positive"},
      {0x1.666f72cc98p+20, true, "distance 6: the nearest decided"},
      {0x1.b8d168d69cp-10, true, "distance 6, negative logarithm"},
      {1.0 + 0x1p-39, true, "just above 1: no table step (c = 1), the series alone"},
      {1.0 - 0x1p-40, true, "just below 1: the exponent moved up, the series alone"},
      {0x1.6ap0, true, "1.4140625: the first significand taken as half of it, one exponent up"},
      {0x1.69fffffffep0, true, "just below 1.4140625: the last row of the table"},
      {0x1.6a00000002p-1, true, "just above 0.70703125: the first row of the table"},
      {0x1p-128, true, "the smallest six-byte magnitude: the exponent's term largest"},
      {0x1.fffffffffep126, true, "the largest six-byte magnitude"},
      {10.0, true, "log10(10) = 1 + 2^-39 (the cut Ln10), 0.57 of a step above 1"},
      {100.0, true, "2 + 2^-38"},
      {2.0, true, "0x1.34413509fap-2"},
  };
  for (const auto& row : rows) {
    double fast = 0;
    const bool decided = FastLog10Of40Bits(row.x, &fast);
    EXPECT_EQ(decided, row.decided) << std::hexfloat << row.x << ": " << row.why;
    if (decided) {
      EXPECT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(ThreeSteps(row.x))) << row.why;
    }
    EXPECT_EQ(std::bit_cast<std::uint64_t>(Log10OfMagnitude(row.x)), std::bit_cast<std::uint64_t>(ThreeSteps(row.x)))
        << row.why;
  }

  // The edges of the six-byte range, where the data value's rounding to 40
  // bits must not decide which side it is on: below 2^-128 is six zero
  // bytes (the log of zero) even where the rounding would reach 2^-128; the
  // overflow is judged after the rounding.
  const struct {
    double v;
    int error;  // 0: a value
    const char* why;
  } edges[] = {
      {0x1.fffffffffffffp-129, 207, "just below 2^-128, rounding up to it: still six zero bytes"},
      {-0x1.fffffffffffffp-129, 207, "the same magnitude, negative"},
      {0x1p-128, 0, "2^-128 itself"},
      {0x1.fffffffffefffp126, 0, "rounds down to the largest six-byte magnitude"},
      {0x1.ffffffffff000p126, 205, "rounds up to 2^127: overflow"},
  };
  for (const auto& edge : edges) {
    const MagnitudeLog log = TryLog10OfMagnitude(edge.v);
    if (edge.error == 0) {
      ASSERT_TRUE(log.outcome.done()) << edge.why;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(log.value), std::bit_cast<std::uint64_t>(ThreeSteps(edge.v))) << edge.why;
    } else {
      ASSERT_TRUE(log.outcome.ends()) << edge.why;
      const int expected = edge.error == 207 && runtime::SoftwareArithmetic() ? 200 : edge.error;
      EXPECT_EQ(log.outcome.code, expected) << edge.why;
    }
  }

  double unused = 0;
  EXPECT_FALSE(FastLog10Of40Bits(1.0, &unused)) << "log 1 is exactly 0: the exact steps";
  EXPECT_FALSE(FastLog10Of40Bits(3.0 + 0x1p-50, &unused)) << "more than 40 significant bits";
  EXPECT_FALSE(FastLog10Of40Bits(0x1p127, &unused)) << "beyond the six-byte range";
  EXPECT_FALSE(FastLog10Of40Bits(0x1p-129, &unused)) << "below it";
  EXPECT_FALSE(FastLog10Of40Bits(-2.0, &unused)) << "a negative value";

  // Random 40-bit values over the whole six-byte range: every decided one
  // is the exact steps' result, and the undecided ones are about the 11 in
  // 8192 that the bound leaves (about 134 of 100000; a test that decided
  // too little would send far more).
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  int undecided = 0;
  const int count = 100000;
  for (int i = 0; i < count; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    const double x = std::ldexp(1.0 + static_cast<double>((state >> 13) & ((std::uint64_t{1} << 39) - 1)) * 0x1p-39,
                                static_cast<int>(state % 254) - 128);
    double fast = 0;
    if (!FastLog10Of40Bits(x, &fast)) {
      ++undecided;
      continue;
    }
    ASSERT_EQ(std::bit_cast<std::uint64_t>(fast), std::bit_cast<std::uint64_t>(ThreeSteps(x))) << std::hexfloat << x;
  }
  EXPECT_GT(undecided, 60);
  EXPECT_LT(undecided, 260);
}

// The forms on the software extended type: the same bytes and failures,
// read from and written into the bits without arithmetic, whatever those
// bits are (denormals, pseudo-denormals, NaNs).
textnum::Extended Bits(int sign, int field, std::uint64_t significand) {
  return textnum::Extended::FromBits({significand, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | field)});
}

TEST(NarrowToSixByte, TheSoftwareTypeRoundsAndFailsAlike) {
  constexpr std::uint64_t kOne = 0x8000000000000000u;
  constexpr int kBias = 16383;
  struct Case {
    textnum::Extended input;
    const char* bytes;  // nullptr: run-time error 205
    const char* why;
  };
  const Case cases[] = {
      {Bits(0, kBias, kOne), "81 00 00 00 00 00", "1"},
      {Bits(1, kBias, kOne | 1ull << 23), "81 01 00 00 00 80", "-(1 + 2^-40): the tie away from zero"},
      {Bits(0, kBias, kOne | ((1ull << 23) - 1)), "81 00 00 00 00 00", "just below the tie"},
      {Bits(0, kBias, ~0ull), "82 00 00 00 00 00", "the carry out of 40 bits"},
      {Bits(0, kBias - 128, kOne), "01 00 00 00 00 00", "2^-128"},
      {Bits(0, kBias - 129, ~0ull), "00 00 00 00 00 00", "just below 2^-128: 0, not rounded up"},
      {Bits(1, 0, 0), "00 00 00 00 00 00", "-0: no negative zero"},
      {Bits(0, 0, kOne), "00 00 00 00 00 00", "a pseudo-denormal is below 2^-128"},
      {Bits(0, kBias + 126, ~0ull << 24), "FF FF FF FF FF 7F", "(2 - 2^-39) 2^126, the largest"},
      {Bits(0, kBias + 126, ~0ull << 23), nullptr, "(2 - 2^-40) 2^126 rounds to 2^127"},
      {Bits(1, kBias + 127, kOne), nullptr, "-2^127"},
      {Bits(0, 0x7FFF, kOne), nullptr, "infinity"},
      {Bits(1, 0x7FFF, 0xC000000000000000u), nullptr, "a NaN"},
  };
  for (const Case& c : cases) {
    const SixByteResult result = NarrowToSixByte(c.input);
    if (c.bytes == nullptr) {
      EXPECT_TRUE(result.outcome.ends()) << c.why;
      EXPECT_EQ(result.outcome.kind, runtime::Outcome::Kind::kRuntimeError) << c.why;
      EXPECT_EQ(result.outcome.code, 205) << c.why;
      EXPECT_EQ(Hex(result.value), "00 00 00 00 00 00") << c.why;
    } else {
      EXPECT_FALSE(result.outcome.ends()) << c.why;
      EXPECT_EQ(Hex(result.value), c.bytes) << c.why;
    }
  }
}

TEST(WidenSixByte, GivesTheBitsOfTheExactValue) {
  struct Case {
    const char* bytes;
    std::uint16_t sign_exponent;
    std::uint64_t significand;
  };
  const Case cases[] = {
      {"81 00 00 00 00 00", 0x3FFF, 0x8000000000000000u},
      {"01 00 00 00 00 80", 0xBF7F, 0x8000000000000000u},  // -2^-128
      {"FF FF FF FF FF 7F", 0x407D, 0xFFFFFFFFFF000000u},  // the largest
      {"7D CD CC CC CC 4C", 0x3FFB, 0xCCCCCCCCCD000000u},  // 0.1 as stored
      {"00 12 34 56 78 9A", 0x0000, 0},                    // exponent byte 0: +0
  };
  for (const Case& c : cases) {
    const textnum::Extended x = WidenSixByte(Bytes(c.bytes));
    EXPECT_EQ(x.sign_exponent(), c.sign_exponent) << c.bytes;
    EXPECT_EQ(x.significand(), c.significand) << c.bytes;
  }
}

}  // namespace
}  // namespace plotfile
