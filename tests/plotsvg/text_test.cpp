// The pieces of plotsvg that turn file text into picture text: XML escaping,
// dash patterns, and the number text of a plot file's data line.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plotsvg/reader.h"
#include "plotsvg/real.h"
#if defined(__x86_64__)
#include "tests/support/x87.h"
#endif
#include "plotsvg/svg.h"
#include "textnum/parse.h"

namespace {

// Runs plotsvg::EscapeXmlText into a stack buffer of kXmlTextCapacity bytes, passes the number of
// shown characters out through glyphs when asked, and returns the bytes written.
std::string Escape(const std::string& raw, int* glyphs = nullptr) {
  char out[plotsvg::kXmlTextCapacity];
  int shown = 0;
  int n = plotsvg::EscapeXmlText(raw, out, &shown);
  if (glyphs != nullptr) *glyphs = shown;
  // The string takes exactly the n bytes the escaper reports, so the buffer needs no terminating
  // null.
  return std::string(out, static_cast<std::size_t>(n));
}

// Glyphs counts characters, not bytes: "\xe2\x82\xac" "5" is four bytes in and out but two glyphs,
// and the escaped "a&amp;b&lt;c&gt;d" is 17 bytes for 7 glyphs.
struct EscapeCase {
  const char* raw;
  const char* xml;
  int glyphs;
  const char* why;
};

// The cases pass markup as entities, drop controls (dropped bytes add no glyph), keep well-formed
// UTF-8, and read lone high bytes or malformed sequences byte by byte as code page 437, each byte
// becoming its UTF-8 form.
TEST(XmlText, EscapesDropsAndTranscodes) {
  const EscapeCase cases[] = {
      {"a&b<c>d", "a&amp;b&lt;c&gt;d", 7, "markup characters"},
      {"\"q\" 'a'", "&quot;q&quot; &apos;a&apos;", 7, "both quotes (attribute-safe too)"},
      {"x\ty\r\nz\x1b[31m", "xyz[31m", 7, "tab, line ends and a terminal escape are controls"},
      {"del\x7f!", "del!", 4, "DEL is a control"},
      {"\xc2\xb0" "C", "\xc2\xb0" "C", 2, "UTF-8 degree sign passes"},
      {"\xe2\x82\xac" "5", "\xe2\x82\xac" "5", 2, "3-byte UTF-8 (euro) passes"},
      {"\xf0\x9f\x93\xa1", "\xf0\x9f\x93\xa1", 1, "4-byte UTF-8 passes"},
      {"\xf8" "C", "\xc2\xb0" "C", 2, "code page 437 degree sign"},
      {"\x81" "ber", "\xc3\xbc" "ber", 4, "code page 437 u-umlaut"},
      {"\xe3" "r", "\xcf\x80" "r", 2, "code page 437 pi"},
      {"\xff", "\xc2\xa0", 1, "code page 437 no-break space"},
      {"\xc2\x85" "x", "x", 1, "U+0085 is a C1 control"},
      {"\xef\xbf\xbe" "x", "x", 1, "U+FFFE is not an XML character"},
      {"\xc0\xaf", "\xe2\x94\x94\xc2\xbb", 2, "an overlong slash is two code page 437 bytes"},
      {"\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87", 3, "a UTF-16 surrogate is not UTF-8"},
      {"\xe2\x82", "\xce\x93\xc3\xa9", 2, "a cut-off sequence"},
      {"\xf4\x90\x80\x80", "\xe2\x8c\xa0\xc3\x89\xc3\x87\xc3\x87", 4, "above U+10FFFF"},
  };
  for (const auto& c : cases) {
    // Starting at -1 makes a call that never sets the count fail the glyph check.
    int glyphs = -1;
    EXPECT_EQ(Escape(c.raw, &glyphs), c.xml) << c.why;
    EXPECT_EQ(glyphs, c.glyphs) << c.why;
  }
}

TEST(XmlText, LongestTextFitsTheBuffer) {
  // 255 quotes: the longest replacement of every byte.
  std::string quotes(255, '"');
  // Each quote becomes the six bytes of "&quot;", so 255 of them give 1530 bytes, and the size
  // check pins kXmlTextCapacity to exactly that.
  int glyphs = 0;
  std::string xml = Escape(quotes, &glyphs);
  EXPECT_EQ(xml.size(), static_cast<std::size_t>(plotsvg::kXmlTextCapacity));
  EXPECT_EQ(glyphs, 255);
  // Every byte value through the escaper gives text without controls.
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Pieces of at most 255 bytes, the input length the first check fills: bytes 0 to 254, then byte
  // 255 alone.
  for (std::size_t at = 0; at < all.size(); at += 255) {
    std::string piece = all.substr(at, 255);
    std::string out = Escape(piece);
    // Reading as unsigned char keeps UTF-8 bytes from 0x80 up out of the control test.
    for (unsigned char c : out) EXPECT_FALSE(c < 0x20 || c == 0x7f) << "control " << int(c);
  }
}

// Bits are read from the highest down as alternating on and off runs: 238 is 11101110, giving 3,
// 1, 3, 1. A pattern starting with an off bit gets a zero dash first, and an odd run count gets a
// zero gap to make the list even.
TEST(DashPattern, BitsBecomeDashArrays) {
  struct Case {
    int dotted;
    std::vector<int> runs;
    const char* why;
  } cases[] = {
      {255, {}, "solid: no dash array"},
      {170, {1, 1, 1, 1, 1, 1, 1, 1}, "10101010 alternates, rondelay's second curve"},
      {238, {3, 1, 3, 1}, "11101110"},
      {252, {6, 2}, "11111100"},
      {204, {2, 2, 2, 2}, "11001100"},
      {250, {5, 1, 1, 1}, "11111010"},
      {246, {4, 1, 2, 1}, "11110110"},
      {63, {0, 2, 6, 0}, "starts off: a zero dash first, a zero gap to even the list"},
      {127, {0, 1, 7, 0}, "one bit off first"},
      {254, {7, 1}, "one bit off last"},
      {1, {0, 7, 1, 0}, "only the last bit on"},
      {0, {0, 8}, "all off: nothing drawn"},
  };
  for (const auto& c : cases) {
    // The longest list expected here is eight runs, for 170.
    int runs[10];
    int n = plotsvg::DashRuns(static_cast<std::uint8_t>(c.dotted), runs);
    EXPECT_EQ(std::vector<int>(runs, runs + n), c.runs) << c.dotted << ": " << c.why;
    int total = 0;
    for (int i = 0; i < n; ++i) total += runs[i];
    // Solid 255 gives no runs at all, so the sum is checked only for real lists: 63 gives 0 + 2 +
    // 6 + 0 = 8.
    if (n != 0) {
      EXPECT_EQ(total, 8) << c.dotted << ": a pattern spans 8 units";
    }
  }
}

// The axis ticks of a plain plot: the texts shown, and values that are the
// doubles of those texts (where the grid lines are drawn).
TEST(AxisTicks, NiceStepsForRanges) {
  // Whole marks an index axis, where steps stay whole and never drop below 1, as the 0 .. 2 and 1
  // .. 3 cases show.
  struct Case {
    double low, high;
    bool whole;
    std::vector<std::string> texts;
    const char* why;
  } cases[] = {
      {0, 1, false, {"0", "0.2", "0.4", "0.6", "0.8", "1"}, "0.5 would give 3 ticks; texts not 0.6000000000000001"},
      {-40, 0, false, {"-40", "-30", "-20", "-10", "0"}, "dB below the peak"},
      {1, 361, true, {"50", "100", "150", "200", "250", "300", "350"}, "index 1 .. 361: 100 gives 3"},
      {1e-3, 1e3, false, {"200", "400", "600", "800", "1000"}, "a plain value axis over six decades"},
      {5, 5, false, {"5"}, "a single value: itself"},
      {-2.2250738585072014e-308, -2.2250738585072014e-308, false, {"-2.2250738585072014e-308"}, "the longest text"},
      {0, 2, true, {"0", "1", "2"}, "index axis of one point: no step below 1"},
      {1, 3, true, {"1", "2", "3"}, "two points' worth: whole numbers only"},
      {0.1, 0.7, false, {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7"}, "double 0.1 lies above 1/10: still a tick"},
      {-0.3, 0.3, false, {"-0.3", "-0.2", "-0.1", "0", "0.1", "0.2", "0.3"}, "zero without a sign"},
      {-1, 10, false, {"0", "2", "4", "6", "8", "10"}, "ticks need not start at the low end"},
      {1000, 1000.5, false, {"1000", "1000.1", "1000.2", "1000.3", "1000.4", "1000.5"}, "small step, large offset"},
      {0, 3e12, false, {"0", "1e+12", "2e+12", "3e+12"}, "exponent form for all"},
      {0, 1.5e12, false, {"0", "5e+11", "1e+12", "1.5e+12"}, "5e+11 too: the largest decides"},
      {0, 3e-7, false, {"0", "1e-07", "2e-07", "3e-07"}, "tiny values in exponent form"},
      {2e-5, 9e-5, false, {"0.00002", "0.00004", "0.00006", "0.00008"}, "1e-5 and up: positional"},
      {-1e308, 1e308, false, {"-1e+308", "-5e+307", "0", "5e+307", "1e+308"}, "the span overflows a double"},
      {1, 1.0000000000000002, false, {"1", "1.0000000000000002"}, "adjacent doubles: the two ends"},
      {2, 1, false, {}, "reversed: none"},
      // The search starts at the power of ten at or below the span; one
      // double either side of a power must choose the same step.
      {0, 1000, false, {"0", "200", "400", "600", "800", "1000"}, "a span of exactly 10^3"},
      {0, 999.9999999999999, false, {"0", "200", "400", "600", "800", "1000"},
       "a double below 10^3: the same step (1000 within the slack)"},
      {0, 1000.0000000000001, false, {"0", "200", "400", "600", "800", "1000"}, "a double above 10^3"},
      {1, 1001, true, {"200", "400", "600", "800", "1000"}, "an index axis of 1001 points"},
      {0, 1e-300, false, {"0", "2e-301", "4e-301", "6e-301", "8e-301", "1e-300"}, "a tiny span"},
      {-1.7976931348623157e308, 1.7976931348623157e308, false,
       {"-1.5e+308", "-1e+308", "-5e+307", "0", "5e+307", "1e+308", "1.5e+308"}, "the span beyond the doubles"},
  };
  for (const auto& c : cases) {
    plotsvg::Ticks ticks = plotsvg::AxisTicks(c.low, c.high, c.whole);
    // Ticks holds parallel arrays of texts and values, count entries long.
    std::vector<std::string> texts(ticks.text, ticks.text + ticks.count);
    EXPECT_EQ(texts, c.texts) << c.low << " .. " << c.high << ": " << c.why;
    for (int i = 0; i < ticks.count; ++i) {
      // Each grid value must read back from its own text, so a line drawn at 0.6 carries the label
      // "0.6" and not 0.6000000000000001. EXPECT_DOUBLE_EQ allows four units in the last place.
      EXPECT_DOUBLE_EQ(ticks.value[i], std::strtod(ticks.text[i], nullptr)) << c.why << ": tick " << i;
    }
  }
  // An infinite end gives no step to search, and so no ticks.
  plotsvg::Ticks none = plotsvg::AxisTicks(0, std::numeric_limits<double>::infinity(), false);
  EXPECT_EQ(none.count, 0) << "no ticks on an infinite range";
}

}  // namespace

namespace real_tests {

using plotsvg::Real;

// SameBits is used rather than ==, which holds -0 and +0 equal and would let the zero-sign cases
// pass unchecked.
bool Same(Real a, Real b) { return textnum::SameBits(a.value(), b.value()); }

// The integer parts of the tick search and the legend: whole numbers stay,
// the others go the right way, and a zero keeps the sign of x (as
// ceil(-0.5) is -0).
TEST(RealRounding, IntegerParts) {
  // Each x carries its truncation, ceiling and floor. For -0.7 the ceiling and truncation are -0,
  // not +0.
  struct Case {
    double x, truncated, ceiling, floor;
    const char* why;
  } cases[] = {
      {2.75, 2, 3, 2, "positive fraction"},
      {-2.75, -2, -2, -3, "negative fraction"},
      {2.5, 2, 3, 2, "a tie: the nearest even is 2"},
      {3.5, 3, 4, 3, "a tie: the nearest even is 4, on the wrong side for truncation and floor"},
      {-3.5, -3, -3, -4, "a negative tie rounding away"},
      {-0.5, -0.0, -0.0, -1, "nearest is -0: ceiling and truncation keep it"},
      {-0.7, -0.0, -0.0, -1, "nearest is -1: moved up to zero, which keeps the minus"},
      {0.7, 0, 1, 0, "nearest is 1: moved down to +0"},
      {0.0, 0, 0, 0, "zero"},
      {-0.0, -0.0, -0.0, -0.0, "negative zero"},
      {7, 7, 7, 7, "whole"},
      {1e300, 1e300, 1e300, 1e300, "beyond 2^63: every value is whole"},
      {4.9406564584124654e-324, 0, 1, 0, "the smallest double"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(Same(textnum::Truncate(c.x), c.truncated)) << c.x << ": " << c.why;
    EXPECT_TRUE(Same(textnum::Ceil(c.x), c.ceiling)) << c.x << ": " << c.why;
    EXPECT_TRUE(Same(textnum::Floor(c.x), c.floor)) << c.x << ": " << c.why;
  }
}

// PxMap's quick hundredths must be those of the extended steps for every
// point: on frames of ordinary, clustered, huge and tiny data, on points
// aimed at the half-hundredth boundaries where the roundings turn (a few
// units of the last place either side), and on points outside the picture.
TEST(PxMap, HundredthsAreThoseOfTheExtendedSteps) {
  // A fixed seed gives the same points on every run, so a reported mismatch can be reproduced.
  std::mt19937_64 random(2511);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  struct Frame {
    double low, high;
    const char* why;
  } frames[] = {
      {-40, 0, "dB"},
      {-1e-3, 1e-3, "small values"},
      {1e6, 1e6 + 1e-4, "clustered far from zero: cancellation"},
      {-1.7976931348623157e308, 1.7976931348623157e308, "the span beyond the doubles"},
      {0, 4.9406564584124654e-322, "subnormal data: the scale beyond the doubles"},
      {1e-300, 3e-300, "tiny data"},
      {-5e307, 1e308, "huge data"},
  };
  // Only the first ten mismatches are reported one by one; the final check still counts them all.
  int mismatches = 0;
  for (const Frame& frame : frames) {
    // Span and scale stay Real: the ±1.797e308 frame spans 3.6e308, and 720 / 4.94e-322 is about
    // 1.5e324, both beyond the largest double.
    const Real span = Real(frame.high) - frame.low;
    const Real scale = Real(720) / span;
    // Each frame is mapped once from its low end and once, flipped, from its high end with another
    // origin.
    for (const bool flipped : {false, true}) {
      const Real from = flipped ? frame.high : frame.low;
      // 24 + 13 × 0.8 = 34.4 and 31 + 1/3, offsets that are not whole hundredths, so boundary
      // points do not fall on round values.
      const Real origin = flipped ? Real(24) + Real(13) * textnum::constant::k0_8 : Real(31) + Real(1) / 3;
      const plotsvg::PxMap map(from, scale, origin, flipped);
      for (int i = 0; i < 20000; ++i) {
        // Where high - low overflows, only in the ±1.797e308 frame, v is not finite, and the
        // redraw picks a value between low and -low instead.
        double v = frame.low + (frame.high - frame.low) * unit(random);
        if (!std::isfinite(v)) v = frame.low * (1 - 2 * unit(random));
        if (i % 2 == 1) {
          // Aimed at a boundary: the data value whose px is k + 1/2
          // hundredths, moved by a few units of the last place.
          const double px = (std::floor(map.Px(v).ToDouble() * 100) + 0.5) / 100;
          // Solves back from the target px to a data value, undoing origin and scale in doubles
          // and subtracting the offset from the high end when flipped. The result lands near the
          // boundary, not exactly on it.
          const double offset = (px - origin.ToDouble()) / scale.ToDouble();
          double w = flipped ? from.ToDouble() - offset : from.ToDouble() + offset;
          // k is drawn from -4 to 4 and steps w that many doubles down (negative k) or up, one
          // nextafter per step. A k of 0 leaves w as it is, and the loop stops early if w becomes
          // infinite.
          for (int k = static_cast<int>(random() % 9) - 4; k != 0 && std::isfinite(w); k += k < 0 ? 1 : -1) {
            w = std::nextafter(w, k < 0 ? -INFINITY : INFINITY);
          }
          // A boundary value that overflowed is dropped, and the random v stays.
          if (std::isfinite(w)) v = w;
        }
        // Every 50th point, always on an even i, so never an aimed one, is set three spans past
        // the high end.
        if (i % 50 == 0) v = frame.high + (frame.high - frame.low) * 3;  // outside the picture
        // The quick path must give the same hundredths as HundredthsOf applied to the full Px
        // result, including for points off the picture.
        const long long quick = map.Hundredths(v);
        const long long exact = plotsvg::HundredthsOf(map.Px(v));
        if (quick != exact && ++mismatches <= 10) {
          ADD_FAILURE() << frame.why << ": v " << v << " flipped " << flipped << " gives " << quick << ", the steps "
                        << exact;
        }
      }
    }
  }
  // A single summary check, whatever number of failures were reported above.
  EXPECT_EQ(mismatches, 0);
}

#if defined(__x86_64__)
// The programs' decimal constants are the x87's readings of their literals.
TEST(RealRounding, ConstantsAreTheLiterals) {
  namespace rc = textnum::constant;
  // Pairs each textnum constant with its decimal literal as a long double, the x87 extended format
  // on x86-64.
  struct Case {
    Real constant;
    long double literal;
  } cases[] = {
      {rc::k0_25, 0.25L}, {rc::k0_35, 0.35L}, {rc::k0_4, 0.4L}, {rc::k0_45, 0.45L}, {rc::k0_6, 0.6L},
      {rc::k0_8, 0.8L},   {rc::k1_1, 1.1L},   {rc::k1_3, 1.3L}, {rc::k1_4, 1.4L},   {rc::k1_5, 1.5L},
      {rc::k1_6, 1.6L},   {rc::k1e_9, 1e-9L}, {rc::k1e15, 1e15L},
      // rondelay's: the x87's own pi (FLDPI) is the literal's nearest value too
      {rc::k0_01, 0.01L}, {rc::k0_03, 0.03L}, {rc::k1_05, 1.05L}, {rc::k1_2, 1.2L},
      {rc::k180, 180.0L}, {rc::k360, 360.0L}, {rc::kPi, 3.14159265358979323846264338327950288L},
      {rc::kHalfPi, 1.57079632679489661923132169163975144L},
  };
  // Compared bit for bit through x87::Ex; the failure message prints the literal as a double,
  // which is enough to tell the cases apart.
  for (const auto& c : cases) {
    EXPECT_TRUE(textnum::SameBits(c.constant.value(), x87::Ex(c.literal)))
        << static_cast<double>(c.literal);
  }
}
#endif

}  // namespace real_tests
