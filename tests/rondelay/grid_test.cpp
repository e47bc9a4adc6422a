// Whole runs: the polar grid after the curves (36 spokes with labels every
// 30 degrees, then the labelled circles).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_rondelay.h"

namespace {

using namespace rondelay_test;

const char kZero[] = " 0.00000000000000E+0000";
const char kNegativeZero[] = "-0.00000000000000E+0000";

// One curve of two values over 0 to 90 degrees: the grid starts at line 8.
constexpr std::size_t kGridStart = 2 + 2 + 4;
constexpr std::size_t kSpokeLines = 396;
constexpr std::size_t kCircleLines = 731;

std::vector<std::string> GridRun(const std::string& min, const std::string& circles,
                                 const std::string& step, bool alt) {
  TempFolder folder;
  folder.Write("in.dat", PlotFile({"1", "2", "1", "1"}));
  std::vector<std::string> params{"in", "out", "0", min, circles, step, "0", "90"};
  if (alt) params.push_back("/alt");
  RunResult r = RunRondelay(folder, params);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return FileLines(folder.Read("out.dat"));
}

// Where spoke k's block starts: a label block (4 lines) every 30 degrees,
// the three style lines except on the axes, then 7 lines of the spoke.
std::size_t SpokeStart(int k) {
  std::size_t at = kGridStart;
  for (int i = 0; i < k; ++i) at += (i % 3 == 0 ? 4 : 0) + (i % 9 != 0 ? 3 : 0) + 7;
  return at;
}

// A coordinate line to 7 significant digits, as "4.244768e+01".
std::string Digits7(const std::string& line) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6e", std::strtod(line.c_str(), nullptr));
  return text;
}

TEST(Spokes, ThirtyDegreesWorkedExample) {
  std::vector<std::string> lines = GridRun("-40", "4", "10", false);
  ASSERT_EQ(lines.size(), kGridStart + kSpokeLines + 4 * kCircleLines);
  std::size_t s = SpokeStart(3);
  // Label radius 50.4, shift 1.2; spoke radius 48.
  EXPECT_EQ(lines[s], "-1");
  EXPECT_EQ(Digits7(lines[s + 1]), "4.244768e+01");
  EXPECT_EQ(Digits7(lines[s + 2]), "2.520000e+01");
  EXPECT_EQ(lines[s + 3], "30");
  const std::vector<std::string> middle(lines.begin() + s + 4, lines.begin() + s + 10);
  EXPECT_EQ(middle, (std::vector<std::string>{"-2", "-3", "1", "2", "y", "n"}));
  EXPECT_EQ(lines[s + 10], kZero);
  EXPECT_EQ(lines[s + 11], kZero);
  EXPECT_EQ(Digits7(lines[s + 12]), "4.156922e+01");
  EXPECT_EQ(Digits7(lines[s + 13]), "2.400000e+01");
  EXPECT_EQ(lines[SpokeStart(4)], "-2");  // 40 degrees: no label block
}

TEST(Spokes, ThirtyDegreesWithAlt) {
  std::vector<std::string> lines = GridRun("-40", "4", "10", true);
  std::size_t s = SpokeStart(3);
  // The label shift still comes off x, after the turn.
  EXPECT_EQ(Digits7(lines[s + 1]), "2.400000e+01");
  EXPECT_EQ(Digits7(lines[s + 2]), "4.364768e+01");
  EXPECT_EQ(Digits7(lines[s + 12]), "2.400000e+01");
  EXPECT_EQ(Digits7(lines[s + 13]), "4.156922e+01");
}

TEST(Spokes, LabelsAndStyleLinesByAngle) {
  std::vector<std::string> lines = GridRun("0", "1", "1", false);
  for (int k = 0; k < 36; ++k) {
    std::size_t s = SpokeStart(k);
    if (k % 3 == 0) {
      EXPECT_EQ(lines[s], "-1") << "spoke " << k;
      EXPECT_EQ(lines[s + 3], std::to_string(10 * k)) << "spoke " << k;  // no leading blank
      s += 4;
    }
    if (k % 9 != 0) {
      EXPECT_EQ(lines[s], "-2") << "spoke " << k;
      EXPECT_EQ(lines[s + 1], "-3") << "spoke " << k;
      EXPECT_EQ(lines[s + 2], "1") << "spoke " << k;
      s += 3;
    }
    EXPECT_EQ(lines[s], "2") << "spoke " << k;  // 90 degrees goes straight here from its label
    EXPECT_EQ(lines[s + 1], "y") << "spoke " << k;
    EXPECT_EQ(lines[s + 2], "n") << "spoke " << k;
  }
  EXPECT_EQ(SpokeStart(36), kGridStart + kSpokeLines);
}

TEST(Spokes, CentresKeepTheSignOfTheTurnedAngle) {
  std::vector<std::string> plain = GridRun("0", "1", "1", false);
  std::vector<std::string> alt = GridRun("0", "1", "1", true);
  // The centre's x is 0 x sin of the (turned) angle.
  auto centre_x = [](const std::vector<std::string>& lines, int k) {
    std::size_t s = SpokeStart(k) + (k % 3 == 0 ? 4 : 0) + (k % 9 != 0 ? 3 : 0) + 3;
    return lines[s];
  };
  EXPECT_EQ(centre_x(plain, 0), kZero);
  EXPECT_EQ(centre_x(plain, 6), kZero);
  EXPECT_EQ(centre_x(plain, 12), kNegativeZero);  // 120 degrees
  EXPECT_EQ(centre_x(plain, 18), kNegativeZero);  // 180 degrees
  EXPECT_EQ(centre_x(alt, 12), kZero);
  EXPECT_EQ(centre_x(alt, 18), kZero);            // sin of the double pi is positive
  EXPECT_EQ(centre_x(alt, 27), kNegativeZero);    // 270 degrees
}

TEST(Circles, FirstCircleWorkedExample) {
  std::vector<std::string> lines = GridRun("-40", "4", "10", false);
  std::size_t c = kGridStart + kSpokeLines;
  EXPECT_EQ(lines[c], "-1");
  EXPECT_EQ(Digits7(lines[c + 1]), "4.000000e-01");
  EXPECT_EQ(Digits7(lines[c + 2]), "1.120000e+01");
  EXPECT_EQ(lines[c + 3], "-30.0");
  const std::vector<std::string> head(lines.begin() + c + 4, lines.begin() + c + 9);
  EXPECT_EQ(head, (std::vector<std::string>{"-3", "1", "361", "y", "n"}));
  for (int j = 0; j <= 360; ++j) {
    double x = std::strtod(lines[c + 9 + 2 * j].c_str(), nullptr);
    double y = std::strtod(lines[c + 10 + 2 * j].c_str(), nullptr);
    EXPECT_NEAR(std::hypot(x, y), 10.0, 1e-13) << "point " << j;
  }
  // The 361st point, at 360 degrees, lands on the first (to rounding: the
  // angles 0 and 2 pi give different tiny y values).
  EXPECT_EQ(lines[c + 9 + 720], lines[c + 9]);
  EXPECT_NEAR(std::strtod(lines[c + 10 + 720].c_str(), nullptr), 0.0, 1e-14);
  EXPECT_NEAR(std::strtod(lines[c + 10].c_str(), nullptr), 0.0, 1e-14);
  // 0 degrees lies at (10, 0) without alt.
  EXPECT_EQ(lines[c + 9], " 1.00000000000000E+0001");
}

TEST(Circles, LabelsCountUpFromMin) {
  struct Case {
    const char* min;
    const char* step;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {"-40", "10", {"-30.0", "-20.0", "-10.0", "0.0"}},
      {"0", "2.5", {"2.5", "5.0", "7.5", "10.0"}},
      {"-0.05", "0.01", {"-0.0", "-0.0", "-0.0", "-0.0"}},  // -0.04 .. -0.01 show the sign
      {"1000000", "0.25", {"1000000.3", "1000000.5", "1000000.8", "1000001.0"}},  // halves round up
  };
  for (const Case& k : cases) {
    std::vector<std::string> lines = GridRun(k.min, "4", k.step, false);
    ASSERT_EQ(lines.size(), kGridStart + kSpokeLines + 4 * kCircleLines);
    std::vector<std::string> labels;
    for (int i = 0; i < 4; ++i) labels.push_back(lines[kGridStart + kSpokeLines + i * kCircleLines + 3]);
    EXPECT_EQ(labels, k.labels) << k.min << " " << k.step;
  }
}

TEST(Circles, LabelsStayPutWithAlt) {
  std::vector<std::string> plain = GridRun("-40", "4", "10", false);
  std::vector<std::string> alt = GridRun("-40", "4", "10", true);
  for (int i = 0; i < 4; ++i) {
    std::size_t c = kGridStart + kSpokeLines + i * kCircleLines;
    EXPECT_EQ(alt[c + 1], plain[c + 1]) << "circle " << i + 1;
    EXPECT_EQ(alt[c + 2], plain[c + 2]) << "circle " << i + 1;
    EXPECT_NE(alt[c + 9], plain[c + 9]) << "circle " << i + 1 << ": the points turn";
  }
}

TEST(Circles, NoneGivesSpokesOfLengthZero) {
  std::vector<std::string> lines = GridRun("0", "0", "10", false);
  ASSERT_EQ(lines.size(), kGridStart + kSpokeLines);
  EXPECT_EQ(lines[0], "37");
  for (int k = 0; k < 36; ++k) {
    if (k % 3 == 0) {
      EXPECT_EQ(lines[SpokeStart(k) + 1].substr(1), std::string(kZero).substr(1)) << "label " << k;
      EXPECT_EQ(lines[SpokeStart(k) + 2].substr(1), std::string(kZero).substr(1)) << "label " << k;
    }
    std::size_t s = SpokeStart(k) + (k % 3 == 0 ? 4 : 0) + (k % 9 != 0 ? 3 : 0) + 3;
    for (std::size_t i = s; i < s + 4; ++i) {
      EXPECT_EQ(lines[i].substr(1), std::string(kZero).substr(1)) << "spoke " << k;
    }
  }
}

// A negative step is taken as given: spokes and spoke labels point the
// other way and the circle labels count down from min.
TEST(Circles, NegativeStepTurnsTheSpokesAround) {
  std::vector<std::string> lines = GridRun("0", "2", "-10", false);
  ASSERT_EQ(lines.size(), kGridStart + kSpokeLines + 2 * kCircleLines);
  std::size_t end_x = SpokeStart(0) + 4 + 5;  // spoke 0: label block, 2 y n, centre
  EXPECT_EQ(lines[end_x], "-2.40000000000000E+0001");
  std::size_t c = kGridStart + kSpokeLines;
  EXPECT_EQ(lines[c + 3], "-10.0");
  EXPECT_EQ(lines[c + kCircleLines + 3], "-20.0");
  EXPECT_EQ(lines[c + 9], "-1.00000000000000E+0001");
}

}  // namespace
