// Whole runs: the curve blocks of the output (head lines, line styles,
// markers, the four output types, the closing point, bad data lines).
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_rondelay.h"

namespace {

using namespace rondelay_test;

const char kZero[] = " 0.00000000000000E+0000";
const char kNegativeZero[] = "-0.00000000000000E+0000";

struct Converted {
  RunResult run;
  std::vector<std::string> lines;  // of the output file
};

Converted Convert(const std::vector<std::string>& plot, const std::vector<std::string>& numbers) {
  TempFolder folder;
  folder.Write("in.dat", PlotFile(plot));
  std::vector<std::string> params{"in", "out"};
  params.insert(params.end(), numbers.begin(), numbers.end());
  Converted c;
  c.run = RunRondelay(folder, params);
  c.lines = FileLines(folder.Read("out.dat"));
  return c;
}

// With /alt and every angle 0, a point lies at (0, r): the y lines show the
// radii exactly. Curve 1 of such a run starts at line 2 (y, n, then points).
std::vector<std::string> RadiiOfFirstCurve(const std::vector<std::string>& values,
                                           const std::string& output_type, const std::string& min) {
  std::vector<std::string> plot{"1", std::to_string(values.size())};
  plot.insert(plot.end(), values.begin(), values.end());
  Converted c = Convert(plot, {output_type, min, "0", "1", "0", "0", "/alt"});
  EXPECT_EQ(c.run.exit_code, 0) << c.run.output;
  std::vector<std::string> radii;
  for (std::size_t j = 0; j < values.size(); ++j) {
    std::size_t x = 4 + 2 * j;
    if (x + 1 >= c.lines.size()) break;
    EXPECT_EQ(c.lines[x], kZero) << "x of point " << j + 1;
    radii.push_back(c.lines[x + 1]);
  }
  return radii;
}

TEST(CurveBlocks, TwoOpenCurvesOfThreeValues) {
  Converted c = Convert({"2", "3", "1", "2", "3", "4", "5", "6"}, {"0", "0", "0", "1", "0", "180"});
  ASSERT_EQ(c.run.exit_code, 0);
  ASSERT_EQ(c.lines.size(), 2u + 8 + 10 + 396);
  EXPECT_EQ(c.lines[0], "38");
  EXPECT_EQ(c.lines[1], "3");
  EXPECT_EQ(c.lines[2], "y");
  EXPECT_EQ(c.lines[3], "n");
  EXPECT_EQ(c.lines[10], "3");  // curve 2: its count line
  EXPECT_EQ(c.lines[11], "y");
  EXPECT_EQ(c.lines[12], "n");
  EXPECT_EQ(c.lines[13], "dotted 170");
  for (int i : {4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19}) {
    EXPECT_EQ(c.lines[i].size(), 23u) << "line " << i;
    EXPECT_EQ(c.lines[i][17], 'E') << "line " << i;
  }
  EXPECT_EQ(c.lines[20], "-1");  // the grid follows at once
  // Curve 2's last point: 6 at 180 degrees.
  EXPECT_EQ(c.lines[18], "-6.00000000000000E+0000");
}

TEST(CurveBlocks, LineStylesCycleEveryEightCurves) {
  std::vector<std::string> plot{"10", "2"};
  for (int i = 0; i < 20; ++i) plot.push_back("1");
  Converted c = Convert(plot, {"0", "0", "0", "1", "0", "90"});
  ASSERT_EQ(c.run.exit_code, 0);
  std::vector<std::string> styles;
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    if (c.lines[i].rfind("dotted ", 0) == 0) {
      styles.push_back(c.lines[i]);
      EXPECT_EQ(c.lines[i - 3], "2") << "the count line of curve " << styles.size() + 1;
    }
  }
  // Curves 2 to 10: the sixth and eighth share 250, the ninth starts over at
  // 255 and the tenth is 170 again.
  const std::vector<std::string> expected{"dotted 170", "dotted 238", "dotted 252",
                                          "dotted 204", "dotted 250", "dotted 246",
                                          "dotted 250", "dotted 255", "dotted 170"};
  EXPECT_EQ(styles, expected);
}

TEST(CurveBlocks, FullTurnRepeatsTheFirstPoint) {
  Converted c = Convert({"2", "4", "1", "2", "3", "4", "5", "6", "7", "8"},
                        {"0", "0", "0", "1", "0", "360"});
  ASSERT_EQ(c.run.exit_code, 0);
  EXPECT_EQ(c.lines[1], "5");
  // Curve 1: lines 2-3 head, points at 4..13; curve 2: count line at 14.
  EXPECT_EQ(c.lines[12], c.lines[4]);
  EXPECT_EQ(c.lines[13], c.lines[5]);
  EXPECT_EQ(c.lines[4], " 1.00000000000000E+0000");
  EXPECT_EQ(c.lines[14], "5");
  EXPECT_EQ(c.lines[18 + 8], c.lines[18]);
  EXPECT_EQ(c.lines[18 + 9], c.lines[19]);
  EXPECT_EQ(c.lines[18], " 5.00000000000000E+0000");
  EXPECT_EQ(c.lines[28], "-1");
}

// Values 1, 2, 3 over 0 to 180 degrees: (1, 0), (0, 2), (-3, 0); with /alt
// (0, 1), (2, 0), (0, -3).
TEST(CurveBlocks, GeometryInBothOrientations) {
  struct Case {
    const char* option;
    double points[3][2];
  };
  const Case cases[] = {
      {"/none", {{1, 0}, {0, 2}, {-3, 0}}},
      {"/alt", {{0, 1}, {2, 0}, {0, -3}}},
  };
  for (const Case& k : cases) {
    Converted c = Convert({"1", "3", "1", "2", "3"}, {"0", "0", "0", "1", "0", "180", k.option});
    ASSERT_EQ(c.run.exit_code, 0);
    for (int j = 0; j < 3; ++j) {
      double x = std::strtod(c.lines[4 + 2 * j].c_str(), nullptr);
      double y = std::strtod(c.lines[5 + 2 * j].c_str(), nullptr);
      EXPECT_NEAR(x, k.points[j][0], 1e-15) << k.option << " point " << j + 1;
      EXPECT_NEAR(y, k.points[j][1], 1e-15) << k.option << " point " << j + 1;
    }
  }
}

TEST(DataLines, MarkersEmptyLinesAndTextAroundNumbers) {
  // B D 7.5: two markers passed over; an empty line is 0, also after a
  // marker; 12abc is 12; x=3.2e+01 is 32.
  std::vector<std::string> values{"B", "D", "7.5", "", "b", "", "d", "12abc", "x=3.2e+01"};
  std::vector<std::string> plot{"1", "5"};
  plot.insert(plot.end(), values.begin(), values.end());
  Converted c = Convert(plot, {"0", "0", "0", "1", "0", "0", "/alt"});
  ASSERT_EQ(c.run.exit_code, 0) << c.run.output;
  EXPECT_EQ(c.run.output, "");
  const char* radii[] = {" 7.50000000000000E+0000", kZero, kZero, " 1.20000000000000E+0001",
                         " 3.20000000000000E+0001"};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(c.lines[5 + 2 * j], radii[j]) << "point " << j + 1;
}

// Input that ends before the header's values are all read stops at the first
// missing value: the message, exit code 1, and the output cut exactly where
// an invalid data line in place of that value cuts it. Two curves of three
// values, 0 to 180 degrees.
TEST(DataLines, InputEndingEarlyStopsAtTheFirstMissingValue) {
  const std::string head = "2\r\n3\r\n";
  struct Case {
    std::string data;        // after the header
    std::string as_invalid;  // the same run with an invalid line in place of the missing value
    const char* message;
    const char* why;
  };
  const Case cases[] = {
      {"1\r\n2\r\n3\r\n4\r\n", "1\r\n2\r\n3\r\n4\r\nabc\r\n", "4 of 6", "mid-curve"},
      {"1\r\n2\r\n3\r\n", "1\r\n2\r\n3\r\nabc\r\n", "3 of 6", "at the curve boundary"},
      {"1\r\n2\r\n\x1a" "3\r\n4\r\n5\r\n6\r\n", "1\r\n2\r\nabc\r\n", "2 of 6", "a Ctrl-Z ends the data"},
      {"1\r\n2\r\n7\x1a\r\n", "1\r\n2\r\n7\r\nabc\r\n", "3 of 6", "a Ctrl-Z right after a value"},
      {"1\r\n2\r\n3\r\nB\r\nD\r\n", "1\r\n2\r\n3\r\nB\r\nD\r\nabc\r\n", "3 of 6", "two markers are no values"},
      {"1\r\nb\r\n", "1\r\nb\r\nabc\r\n", "1 of 6", "one marker, then the end"},
      {"1\r\n2\r\nD", "1\r\n2\r\nD\r\nabc\r\n", "2 of 6", "a last marker without its line end"},
      {"1\r\n\r\n", "1\r\n\r\nabc\r\n", "2 of 6", "an empty line in the file is a value read"},
      {"", "abc\r\n", "0 of 6", "the header alone"},
  };
  const std::vector<std::string> params{"in", "out", "0", "0", "1", "1", "0", "180"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder cut;
    cut.Write("in.dat", head + c.data);
    RunResult r = RunRondelay(cut, params);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, std::string("Error: the data file ends after ") + c.message + " values.\n");
    TempFolder invalid;
    invalid.Write("in.dat", head + c.as_invalid);
    RunResult v = RunRondelay(invalid, params);
    ASSERT_EQ(v.exit_code, 1) << v.output;
    EXPECT_EQ(cut.Read("out.dat"), invalid.Read("out.dat"));
  }
}

// The data that do reach the count: a last value without its line end, an
// empty last line, a Ctrl-Z right after the last value. Each converts as
// the whole file "1" ... "5", "6" (or "0" for the empty line).
TEST(DataLines, TheLastValueMayLackItsLineEnd) {
  const std::vector<std::string> params{"in", "out", "0", "0", "1", "1", "0", "180"};
  struct Case {
    const char* data;
    const char* last;
  };
  const Case cases[] = {
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6", "6"},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n\r\n", "0"},
      {"1\r\n2\r\n3\r\n4\r\n5\r\n6\x1a", "6"},
      {"1\r\n2\r\n3\r\n4\r\n5\r\nB\r\n6", "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data);
    TempFolder folder;
    folder.Write("in.dat", std::string("2\r\n3\r\n") + c.data);
    RunResult r = RunRondelay(folder, params);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, "");
    TempFolder whole;
    whole.Write("in.dat", PlotFile({"2", "3", "1", "2", "3", "4", "5", c.last}));
    ASSERT_EQ(RunRondelay(whole, params).exit_code, 0);
    EXPECT_EQ(folder.Read("out.dat"), whole.Read("out.dat"));
  }
}

// The counts of the message are the header's as read, before the grid and
// the closing point: the example cut after 700 of its 2 x 361 values, and
// a header of the largest counts with no data at all, which stops at once.
TEST(DataLines, TheMessageCountsTheHeadersValues) {
  std::string example;
  {
    std::ifstream file(RONDELAY_EXAMPLE, std::ios::binary);
    example.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(example.empty());
  std::size_t cut = 0;
  for (int line = 0; line < 5 + 700; ++line) cut = example.find("\r\n", cut) + 2;
  struct Case {
    std::string input;
    const char* output;
  };
  const Case cases[] = {
      {example.substr(0, cut), "Error: the data file ends after 700 of 722 values.\n"},
      {"32767\r\n4096\r\n", "Error: the data file ends after 0 of 134213632 values.\n"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", c.input);
    RunResult r = RunRondelay(folder, {"in", "out", "0", "-40", "4", "10", "0", "360"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, c.output);
  }
}

TEST(DataLines, ALineWithoutANumberEndsTheRun) {
  struct Case {
    std::vector<std::string> values;
    const char* shown;  // the line as the number extraction left it
  };
  const Case cases[] = {
      {{"b", "d", "B", "7.5"}, ""},  // a third marker in a row is the value's line
      {{"1.2.3", "1"}, ""},          // all five characters taken, and rejected
      {{"5-3 volts", "1"}, " volts"},
      {{"1", "abc"}, ""},
  };
  for (const Case& k : cases) {
    std::vector<std::string> plot{"2", "2", "1", "2"};
    plot.insert(plot.end(), k.values.begin(), k.values.end());
    Converted c = Convert(plot, {"0", "0", "0", "1", "0", "360"});
    EXPECT_EQ(c.run.exit_code, 1) << k.values[0];
    EXPECT_EQ(c.run.output, std::string("Error in input data file: the line\n") + k.shown +
                                "\nis not a valid number.\n")
        << k.values[0];
  }
}

TEST(OutputTypes, ScaleShiftAndClamp) {
  struct Case {
    const char* output_type;
    const char* min;
    std::vector<std::string> values;
    std::vector<std::string> radii;
    const char* why;
  };
  const Case cases[] = {
      {"1", "-10", {"100", "0", "-5"},
       {" 3.00000000000364E+0001", kZero, kZero},
       "10 log10 100 is 20 + 10 x 2^-38 in six-byte precision; 0 and -5 land on min"},
      {"2", "0", {"-10", "-10"},
       {" 2.00000000000364E+0001", " 2.00000000000364E+0001"},
       "type 2 takes the magnitude: 20 x (1 + 2^-39)"},
      {"3", "-3", {"0.01", "0"},
       {" 9.99999999996362E-0001", kZero},
       "log10 0.01 is -2 - 2^-38; the 0 has no logarithm"},
      {"0", "5", {"3", "5", "8"},
       {kZero, kZero, " 3.00000000000000E+0000"},
       "below and at min the radius is 0"},
      {"0", "-2.5", {"1.25", "-1e300"},
       {" 3.75000000000000E+0000", kZero},
       "min is subtracted; a huge negative value clamps"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(RadiiOfFirstCurve(k.values, k.output_type, k.min), k.radii) << k.why;
  }
}

TEST(OutputTypes, ZeroRadiusKeepsTheSignOfTheTurnedAngle) {
  // Radii 0, 0, 3 from 180 to 360 degrees: the turned angles are -90, -180
  // and -270 degrees, whose sines and cosines are partly negative.
  Converted c = Convert({"1", "3", "3", "5", "8"}, {"0", "5", "0", "1", "180", "360"});
  ASSERT_EQ(c.run.exit_code, 0);
  EXPECT_EQ(c.lines[4], kNegativeZero);  // 0 x sin(-90)
  EXPECT_EQ(c.lines[5], kZero);          // 0 x cos(-90), a tiny positive cosine
  EXPECT_EQ(c.lines[6], kNegativeZero);  // 0 x sin(-180), a tiny negative sine
  EXPECT_EQ(c.lines[7], kNegativeZero);  // 0 x cos(-180)
  EXPECT_EQ(c.lines[8], " 3.00000000000000E+0000");
  EXPECT_EQ(c.lines[9], "-5.51091059616309E-0016");
}

}  // namespace
