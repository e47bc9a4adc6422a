// The converter's steps called in-process. Expected values were worked out
// apart from the program, with exact rational arithmetic rounded to 64-bit
// (extended) and 53-bit (double) significands (golden/derive.py does the
// same for whole files).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "plotfile/header.h"
#include "plotfile/sixbyte.h"
#include "rondelay/rondelay.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"
#include "textnum/extended.h"
#include "textnum/extended_arith.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"
#if defined(__x86_64__)
#include "tests/support/x87.h"
#endif

namespace {

using rondelay::RunSettings;

// The steps end the program through HaltProgram or a run-time error: they
// run in a child (testsupport::RunInChild) with standard output captured.
using testsupport::ChildResult;
using testsupport::RunInChild;

// A file holding bytes, in a folder removed when the tests end.
std::string TempFileWith(const std::string& bytes) {
  static const testsupport::TempFolder folder("rondelay-steps");
  static int count = 0;
  const std::string name = folder / ("file" + std::to_string(++count));
  testsupport::WriteWholeFile(name, bytes);
  return name;
}

#if defined(__x86_64__)
// The bits of a long double on the x87 (its value, as the x87 reads it).
textnum::Extended Bits(long double x) { return x87::Ex(x); }
#endif

TEST(Angles, PiIsTheExtendedValueNearestPi) {
  // 0xC90FDAA22168C235 x 2^-62; a double pi would end in ...C234C4C6628B80DC1CD1.
  EXPECT_EQ(textnum::constant::kPi.value().significand(), 0xC90FDAA22168C235u);
  EXPECT_EQ(textnum::constant::kPi.value().sign_exponent(), 0x4000u);
  EXPECT_TRUE(textnum::SameBits(textnum::constant::kHalfPi.value(), textnum::Extended::FromBits({0xC90FDAA22168C235u, 0x3FFF})));
#if defined(__x86_64__)
  EXPECT_TRUE(textnum::SameBits(textnum::constant::kPi.value(), Bits(acosl(-1.0L))));
  EXPECT_TRUE(textnum::SameBits(textnum::constant::kHalfPi.value(), Bits(acosl(-1.0L) / 2)));
#endif
}

#if defined(__x86_64__)
// The constants of the expressions are the x87's readings of the decimal
// literals: a wrong bit moves a grid label or a circle.
TEST(Angles, ConstantsAreTheExtendedLiterals) {
  const struct {
    textnum::Extended constant;
    long double literal;
    const char* why;
  } cases[] = {
      {textnum::constant::k0_01.value(), 0.01L, "the circle labels' x and the full-turn tolerance"},
      {textnum::constant::k0_03.value(), 0.03L, "the label shifts"},
      {textnum::constant::k1_05.value(), 1.05L, "the spoke labels' radius"},
      {textnum::constant::k1_2.value(), 1.2L, "the spokes' length"},
      {textnum::constant::k180.value(), 180.0L, "degrees to radians"},
      {textnum::constant::k360.value(), 360.0L, "the full turn"},
  };
  for (const auto& c : cases) EXPECT_TRUE(textnum::SameBits(c.constant, Bits(c.literal))) << c.why;
}
#endif

TEST(Angles, FullTurnIsTestedInExtendedPrecision) {
  struct Case {
    double min, max;
    bool closed;
    const char* why;
  };
  const Case cases[] = {
      {0, 360, true, "the plain full turn"},
      {90, 450, true, "a full turn from another start"},
      {-180, 180, true, "a full turn through zero"},
      {0, 360.005, true, "within 0.01 above"},
      {0, 359.99, true, "the double 359.99 lies above 359.99: |diff| is 0.00999999999999091"},
      {0, 360.01, true, "the double 360.01 lies below 360.01"},
      {0.005, 359.995, true, "both ends inside the tolerance"},
      {0, 359.98, false, "0.02 short"},
      {1e-3, 360.011, false, "0.0100000000000241 over: the comparison is strict"},
      {360, 0, false, "a sweep of -360 degrees is no full turn"},
      {0, -360, false, "likewise, the other way"},
      {0, 180, false, "a half turn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rondelay::IsFullTurn(c.min, c.max), c.closed) << c.min << " to " << c.max << ": " << c.why;
  }
}

TEST(Angles, RadiansUseTheExtendedPiAndRoundOnce) {
  struct Case {
    double degrees;
    double radians;
    const char* why;
  };
  const Case cases[] = {
      {180, 0x1.921fb54442d18p+1, "the double nearest pi"},
      {90, 0x1.921fb54442d18p+0, "the double nearest pi/2"},
      {30, 0x1.0c152382d7366p-1, "double arithmetic with a double pi ends in ...365"},
      {359, 0x1.9101c0da1da7bp+2, "double arithmetic with a double pi ends in ...7a"},
      {-45, -0x1.921fb54442d18p-1, "the sign carries through"},
      {0, 0.0, "zero stays zero"},
  };
  for (const Case& c : cases) {
    const runtime::StoredDouble radians = rondelay::DegreesToRadians(c.degrees);
    EXPECT_TRUE(radians.outcome.done()) << c.degrees;
    EXPECT_EQ(radians.value, c.radians) << c.degrees << ": " << c.why;
  }
}

TEST(Scaling, EachOutputTypeRoundsEveryStepToADouble) {
  struct Case {
    int output_type;
    double value, min;
    double scaled;
    const char* why;
  };
  const Case cases[] = {
      {1, 100, -10, 20.0000000000363797880709171295166015625,
       "10 x log10(100); the six-byte log of 100 is 2 + 2^-38"},
      {1, 0, -10, -10, "no logarithm: min / 10 x 10"},
      {1, -5, -10, -10, "a negative value also lands on min"},
      {2, -10, 0, 20.0000000000363797880709171295166015625,
       "type 2 takes the logarithm of the magnitude: 20 x (1 + 2^-39)"},
      {2, 0.1, 0, -20.0000000000363797880709171295166015625, "0.1 in six bytes is above 0.1"},
      {2, 1, 0, 0, "log10(1) is exactly 0"},
      {3, 0.01, -3, -2.00000000000363797880709171295166015625, "1 x log10(0.01)"},
      {3, 0, -3, -3, "min / 1 x 1"},
      {3, -3, -2.5, -2.5, "negative: min"},
      {1, 2, 0, 3.0102999566452126600779592990875244140625,
       "six-byte log10(2) is 0.301029995664521..., not 0.301029995663981"},
  };
  for (const Case& c : cases) {
    RunSettings s;
    s.output_type = static_cast<std::int16_t>(c.output_type);
    s.scaled = true;
    s.scale_factor = c.output_type == 1 ? 10.0 : c.output_type == 2 ? 20.0 : 1.0;
    s.min = c.min;
    const runtime::StoredDouble scaled = rondelay::ScaleValue(c.value, s);
    EXPECT_TRUE(scaled.outcome.done()) << "type " << c.output_type << ", value " << c.value;
    EXPECT_EQ(scaled.value, c.scaled) << "type " << c.output_type << ", value " << c.value << ": " << c.why;
  }
}

// The logarithm times the factor is the extended product stored as a
// double, whether it is taken as the double product (a factor of at most 13
// significant bits, where the product of the logarithm's 40 is exact) or by
// the general steps (any other factor).
TEST(Scaling, TheLogarithmsProductIsTheExtendedOneStored) {
  const struct {
    double factor;
    const char* why;
  } rows[] = {
      {10.0, "type 1"},
      {20.0, "type 2"},
      {1.0, "type 3"},
      {-10.0, "a negative factor: the sign of a zero product too"},
      {8191.0, "13 significant bits: still exact"},
      {8193.0, "14 significant bits: the general steps"},
      {0.1, "53 bits: the general steps"},
      {0x1p-600, "outside the range taken: the general steps"},
  };
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  for (const auto& row : rows) {
    RunSettings s;
    s.scaled = true;
    s.scale_factor = row.factor;
    s.min = -40;
    for (int i = 0; i < 2000; ++i) {
      state ^= state << 13;
      state ^= state >> 7;
      state ^= state << 17;
      const double v = i == 0 ? 1.0 : std::ldexp(1.0 + static_cast<double>(state >> 12) * 0x1p-52, static_cast<int>(state % 200) - 100);
      const plotfile::MagnitudeLog log = plotfile::TryLog10OfMagnitude(v);
      ASSERT_TRUE(log.outcome.done());
      const textnum::DoubleResult want = textnum::MultiplyToDouble(log.value, row.factor);
      const runtime::StoredDouble got = rondelay::ScaleValue(v, s);
      ASSERT_TRUE(got.outcome.done()) << row.why;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got.value), std::bit_cast<std::uint64_t>(want.value))
          << row.why << ": " << std::hexfloat << v;
    }
  }
}

TEST(HeaderCounts, GrowByTheGridAndTheClosingPoint) {
  struct Case {
    std::int32_t lines, points;
    int circles;
    bool closed;
    std::int32_t new_lines, new_points;
  };
  const Case cases[] = {
      {3, 100, 5, true, 44, 101},
      {1, 4096, 0, false, 37, 4096},
      {1, 4096, 0, true, 37, 4097},
      {32767, 2, 32767, true, 65570, 3},  // beyond 16 bits only in the header
  };
  for (const Case& c : cases) {
    plotfile::PlotHeader header;
    header.line_count = c.lines;
    header.point_count = c.points;
    RunSettings s;
    s.num_circles = static_cast<std::int16_t>(c.circles);
    s.closed = c.closed;
    EXPECT_TRUE(rondelay::TakeCountsAndAdjustHeader(header, s).done());
    EXPECT_EQ(header.line_count, c.new_lines);
    EXPECT_EQ(header.point_count, c.new_points);
    EXPECT_EQ(s.curve_count, c.lines);
    EXPECT_EQ(s.points_per_curve, c.points);
  }
}

TEST(HeaderCounts, CountsTheRunCannotHoldAreRefused) {
  struct Case {
    std::int32_t lines, points;
    const char* message;
  };
  const Case cases[] = {
      {1, 4097, "Error: the data file has 4097 points per line; at most 4096 are allowed.\n"},
      // 65537 would be 1 in 16 bits: the whole count is what is judged.
      {1, 65537, "Error: the data file has 65537 points per line; at most 4096 are allowed.\n"},
      {1, 0, "Error: the data file has 0 points per line; at least 1 is needed.\n"},
      {1, -3, "Error: the data file has -3 points per line; at least 1 is needed.\n"},
      // 32768 would be -32768 in 16 bits: no curve would be read at all.
      {32768, 2, "Error: the data file has 32768 lines; at most 32767 are allowed.\n"},
  };
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      plotfile::PlotHeader header;
      header.line_count = c.lines;
      header.point_count = c.points;
      RunSettings s;
      runtime::EndRun(rondelay::TakeCountsAndAdjustHeader(header, s));
    });
    EXPECT_EQ(r.exit_code, 1) << c.message;
    EXPECT_EQ(r.output, c.message);
  }
}

// The passes check for a failed write after every curve block and after the
// grid: a full disk ends the run with run-time error 101 instead of a short
// file and exit code 0. /dev/full is a device, so every write reaches it at once.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = TempFileWith("1\r\n2\r\n3\r\n");
    settings_.curve_count = 2;
    settings_.points_per_curve = 3;
    settings_.num_circles = 2;
    settings_.step = 1;
  }
  void TearDown() override { std::filesystem::remove(input_); }
  std::string input_;
  RunSettings settings_;
};

TEST_F(FullDisk, CurvePassEndsWithRuntimeError101) {
  ChildResult r = RunInChild([&] {
    static runtime::IoState io;
    static runtime::TextFile in{io}, out{io};
    runtime::AssignFile(in, input_);
    runtime::OpenForReading(in);
    runtime::AssignFile(out, "/dev/full");
    runtime::OpenForWriting(out);
    runtime::EndRun(rondelay::ConvertCurves(in, out, settings_, 3));
  });
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.output.rfind("Runtime error 101 at ", 0), 0u) << r.output;
}

TEST_F(FullDisk, GridPassEndsWithRuntimeError101) {
  ChildResult r = RunInChild([&] {
    static runtime::IoState io;
    static runtime::TextFile out{io};
    runtime::AssignFile(out, "/dev/full");
    runtime::OpenForWriting(out);
    runtime::EndRun(rondelay::WritePolarGrid(out, settings_));
  });
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_EQ(r.output.rfind("Runtime error 101 at ", 0), 0u) << r.output;
}

// The end of the data and a failed read both stop the reading; only the end
// is reported as data that end early. Here the input's descriptor is closed
// behind the file's back, so its first read fails (EBADF: error 162).
TEST(DataEndingEarly, AFailedReadIsReportedAsItsRuntimeErrorNotAsAnEnd) {
  std::string input = TempFileWith("1\r\n2\r\n3\r\n");
  for (bool fail : {false, true}) {
    ChildResult r = RunInChild([&] {
      static runtime::IoState io;
      static runtime::TextFile in{io}, out{io};
      runtime::AssignFile(in, input);
      runtime::OpenForReading(in);
      if (fail) testsupport::CloseDescriptor(in.handle);
      runtime::AssignFile(out, "/dev/null");
      runtime::OpenForWriting(out);
      RunSettings s;
      s.curve_count = 2;
      s.points_per_curve = 3;
      runtime::EndRun(rondelay::ConvertCurves(in, out, s, 3));
    });
    if (fail) {
      EXPECT_EQ(r.exit_code, 162);
      EXPECT_EQ(r.output.rfind("Runtime error 162 at ", 0), 0u) << r.output;
    } else {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(r.output, "Error: the data file ends after 3 of 6 values.\n");
    }
  }
  std::filesystem::remove(input);
}

TEST(OneValueCurve, EndsWithRuntimeError207AfterItsHeadLines) {
  std::string input = TempFileWith("5\r\n");
  std::string output = TempFileWith("");
  ChildResult r = RunInChild([&] {
    static runtime::IoState io;
    static runtime::TextFile in{io}, out{io};
    runtime::AssignFile(in, input);
    runtime::OpenForReading(in);
    runtime::AssignFile(out, output);
    runtime::OpenForWriting(out);
    RunSettings s;
    s.curve_count = 1;
    s.points_per_curve = 1;
    runtime::EndRun(rondelay::ConvertCurves(in, out, s, 1));
  });
  EXPECT_EQ(r.exit_code, 207);
  EXPECT_EQ(r.output.rfind("Runtime error 207 at ", 0), 0u) << r.output;
  std::filesystem::remove(input);
  std::filesystem::remove(output);
}

}  // namespace
