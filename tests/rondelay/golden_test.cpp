// Complete runs compared byte for byte with golden files: one per output
// type, each with its own header blocks, markers and orientation.
//
// How the expected files were checked: golden/derive.py works every line out
// a second time, apart from the program, with exact rational arithmetic
// rounded as the x87 rounds (64-bit significands) and as doubles are stored,
// sin, cos and ln from mpmath at 200 bits, the six-byte rounding and the
// stored Ln10 of the plot file format, and the 18-digit / 15-digit rounding
// of the number text; all lines of all four files agree with it. By hand:
// the header reals 0.1 -> 1.00000000000023E-0001 (six-byte), 12.5 and -3.25
// as in the header example; the head lines, "dotted" lines and counts; the
// first point of each file (linear: 1.5 at 0 degrees is (1.5, 9.18e-17);
// db10_alt: 1 -> 10 log10 1 = 0, +30 at -90 degrees with /alt is (-30, 1.8e-15);
// db20: 1 -> 0, +60 at 0 degrees is (60, 3.7e-15); log_closed: 1 -> 0, +3
// at 90 degrees with /alt is (3, 1.8e-16)); the circle labels.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_rondelay.h"

namespace {

using namespace rondelay_test;

std::string ReadGolden(const std::string& name) {
  std::ifstream file(std::string(RONDELAY_GOLDEN_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

struct GoldenCase {
  const char* name;
  std::vector<std::string> numbers;  // parameters 3 to 8 and the options
  const char* what;
};

const GoldenCase kCases[] = {
    {"linear_closed", {"0", "0", "2", "2.5", "0", "360"},
     "linear, full turn; titles and a -3 block; B, D and empty value lines"},
    {"db10_alt", {"1", "-30", "3", "10", "-90", "90", "/alt"},
     "decibel x10, /alt, half turn; icons and labels; 0 and -5 on the centre"},
    {"db20", {"2", "-60", "3", "20", "0", "270"},
     "decibel x20 of magnitudes, three curves; a -5 block dropped"},
    {"log_closed", {"3", "-3", "6", "1", "90", "450", "/x", "/alt"},
     "logarithmic, full turn from 90 degrees; /x ignored, /alt taken"},
};

TEST(Golden, CompleteRunsMatchByteForByte) {
  for (const GoldenCase& c : kCases) {
    TempFolder folder;
    folder.Write("in.dat", ReadGolden(std::string(c.name) + ".dat"));
    std::vector<std::string> params{"in", "out"};
    params.insert(params.end(), c.numbers.begin(), c.numbers.end());
    RunResult r = RunRondelay(folder, params);
    EXPECT_EQ(r.exit_code, 0) << c.name;
    EXPECT_EQ(r.output, "") << c.name;
    EXPECT_EQ(r.errors, "") << c.name;  // nothing from the sanitizers either
    std::vector<std::string> got = FileLines(folder.Read("out.dat"));
    std::vector<std::string> want = FileLines(ReadGolden(std::string(c.name) + ".expected"));
    ASSERT_EQ(got.size(), want.size()) << c.name << ": " << c.what;
    for (std::size_t i = 0; i < want.size(); ++i) {
      ASSERT_EQ(got[i], want[i]) << c.name << " line " << i + 1 << ": " << c.what;
    }
    EXPECT_EQ(folder.Read("out.dat"), ReadGolden(std::string(c.name) + ".expected")) << c.name;
  }
}

// The bundled example, as the demo converts it: 2 curves of 361 dB values,
// centre -40 dB, 4 circles 10 dB apart, full turn.
TEST(Golden, ExampleAsTheDemoRunsIt) {
  TempFolder folder;
  RunResult r = RunRondelay(folder, {RONDELAY_EXAMPLE, "out", "0", "-40", "4", "10", "0", "360"});
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> lines = FileLines(folder.Read("out.dat"));
  ASSERT_EQ(lines.size(), 5u + (2 + 724) + (4 + 724) + 396 + 4 * 731);
  EXPECT_EQ(lines[3], "42");
  EXPECT_EQ(lines[4], "362");
  EXPECT_EQ(lines[7], " 4.00000000000000E+0001");  // 0 dB at 0 degrees: 40 dB above the centre
  EXPECT_EQ(lines[5 + 726 + 3], "dotted 170");
  const std::size_t circles = 5 + 726 + 728 + 396;
  EXPECT_EQ(lines[circles + 3], "-30.0");
  EXPECT_EQ(lines[circles + 3 * 731 + 3], "0.0");
}

// A line ends at CR LF, CR alone or LF alone: the bundled example and the
// golden inputs with their CR LF pairs made LF or CR alone convert to
// exactly the bytes of the CR LF originals.
TEST(Golden, EachKindOfLineEndGivesTheSameBytes) {
  const auto with_line_ends = [](const std::string& bytes, const std::string& end) {
    std::string copy;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t cr_lf = bytes.find("\r\n", at);
      if (cr_lf == std::string::npos) {
        copy += bytes.substr(at);
        break;
      }
      copy += bytes.substr(at, cr_lf - at) + end;
      at = cr_lf + 2;
    }
    return copy;
  };
  struct Input {
    std::string name;
    std::string bytes;
    std::vector<std::string> numbers;
  };
  std::ifstream example(RONDELAY_EXAMPLE, std::ios::binary);
  std::vector<Input> inputs{{"antenna", std::string(std::istreambuf_iterator<char>(example), std::istreambuf_iterator<char>()),
                             {"0", "-40", "4", "10", "0", "360"}}};
  for (const GoldenCase& c : kCases) inputs.push_back({c.name, ReadGolden(std::string(c.name) + ".dat"), c.numbers});
  for (const Input& input : inputs) {
    ASSERT_NE(input.bytes.find("\r\n"), std::string::npos) << input.name;
    std::string original;
    for (const char* end : {"\r\n", "\n", "\r"}) {
      TempFolder folder;
      folder.Write("in.dat", with_line_ends(input.bytes, end));
      std::vector<std::string> params{"in", "out"};
      params.insert(params.end(), input.numbers.begin(), input.numbers.end());
      RunResult r = RunRondelay(folder, params);
      EXPECT_EQ(r.exit_code, 0) << input.name << ", line end " << int{end[0]};
      EXPECT_EQ(r.output, "") << input.name << ", line end " << int{end[0]};
      const std::string out = folder.Read("out.dat");
      if (original.empty()) {
        original = out;
        ASSERT_GT(original.size(), 1000u) << input.name;
      } else {
        EXPECT_TRUE(out == original) << input.name << ", line end " << int{end[0]} << ": the output differs";
      }
    }
  }
}

}  // namespace
