// Files that are not scatter or plot files, or that end early: one line
// naming the file and the line, exit code 1, no picture and no temporary
// file left behind, never a crash or a hang.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_plotsvg.h"
#include "svg_check.h"

namespace plotsvg_test {
namespace {

// One input that must be refused: its bytes go into in.dat, and `message` is the exact rest of the
// single error line.
struct BadFile {
  const char* why;
  std::string bytes;
  const char* message;  // after "plotsvg: in.dat: "
};

std::string Labels(int count) {
  std::string text = "-4\r\n" + std::to_string(count) + "\r\n";
  for (int i = 0; i < count; ++i) text += "1\r\n2\r\nlabel\r\n";
  return text + "1\r\n1\r\ny\r\nn\r\n0\r\n0\r\n";
}

std::string Truncated(int lines) {
  std::ifstream file(std::string(PLOTSVG_FIXTURES) + "/lobes_polar.dat", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t at = 0;
  for (int i = 0; i < lines; ++i) at = all.find('\n', at) + 1;
  return all.substr(0, at);
}

// A refusal must end the process normally (no hang, no signal) with exit code 1. It must write
// exactly one stderr line with the in.dat prefix and nothing on stdout. The folder must then hold
// only in.dat: no out.svg and no temporary file.
void ExpectRejected(const TempFolder& folder, const std::string& why, const std::string& message) {
  RunResult r = RunPlotsvg(folder, {"in.dat", "out.svg"});
  EXPECT_FALSE(r.timed_out) << why;
  EXPECT_EQ(r.signal_number, 0) << why;
  EXPECT_EQ(r.exit_code, 1) << why;
  EXPECT_EQ(r.errors, "plotsvg: in.dat: " + message + "\n") << why;
  EXPECT_EQ(r.output, "") << why;
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.dat"}) << why << ": nothing left behind";
}

TEST(MalformedInput, OneLineNamingFileAndLine) {
  const BadFile cases[] = {
      {"empty file", "", "line 1: unexpected end of file"},
      {"header only", "2\r\n3\r\n", "line 3: unexpected end of file"},
      {"text, not a plot file", "hello world\r\n", "line 1: expected a whole number"},
      {"binary junk", std::string("\x00\x01\x02\xff\xfe\x80\r\n\x1a\x00", 10), "line 1: expected a whole number"},
      {"count beyond 32 bits", "99999999999\r\n", "line 1: expected a whole number"},
      {"line count 0", "0\r\n5\r\n", "line 1: the number of lines is less than 1"},
      {"blocks out of order: -2 after -3 is the line count",
       "-1\r\na\r\nb\r\n-3\r\n1\r\n2\r\n3\r\n4\r\n-2\r\n1\r\n", "line 9: the number of lines is less than 1"},
      {"negative point count", "1\r\n-5\r\n", "line 2: the number of points is negative"},
      {"17 icon lines", "-2\r\n17\r\n", "line 2: more than 16 icon lines"},
      {"a -4 block of 10000 labels", Labels(10000), "line 2: more than 25 labels"},
      {"a -4 block of 26 labels", Labels(26), "line 2: more than 25 labels"},
      {"a -5 block without its end line", "-5\r\nabc\r\n", "line 3: unexpected end of file"},
      {"the second title missing", "-1\r\nonly one title", "line 3: unexpected end of file"},
      {"a label without its text", "-4\r\n1\r\n1\r\n2\r\n", "line 5: unexpected end of file"},
      {"Ctrl-Z ends the text", "1\r\n2\r\ny\r\nn\r\n1\r\n\x1a" "2\r\n3\r\n4\r\n", "line 6: unexpected end of file"},
      {"truncated scatter file", Truncated(100), "line 101: unexpected end of file"},
      {"a huge point count", "1\r\n2000000000\r\ny\r\nn\r\n1\r\n2\r\n", "line 7: unexpected end of file"},
      {"a word for a coordinate", "1\r\n1\r\ny\r\nn\r\nabc\r\n1\r\n", "line 5: expected a number"},
      {"a coordinate beyond the doubles", "1\r\n1\r\ny\r\nn\r\n1e400\r\n1\r\n", "line 5: number out of range"},
      {"rondelay's field beyond the doubles", "1\r\n1\r\ny\r\nn\r\n 1.00000000000000E+0400\r\n1\r\n",
       "line 5: number out of range"},
      {"a coordinate beyond the extended range", "1\r\n1\r\ny\r\nn\r\n1\r\n1e5000\r\n", "line 6: expected a number"},
      {"dotted above 255", "2\r\n1\r\ny\r\nn\r\n0\r\n0\r\n1\r\ny\r\nn\r\ndotted 300\r\n",
       "line 10: expected a dash pattern from 0 to 255"},
      {"dotted without a number", "2\r\n1\r\ny\r\nn\r\n0\r\n0\r\n1\r\ny\r\nn\r\ndotted\r\n",
       "line 10: expected a dash pattern from 0 to 255"},
      {"second curve without its count", "2\r\n1\r\ny\r\nn\r\n0\r\n0\r\ny\r\nn\r\n", "line 7: expected a point count"},
      {"second curve with a word for its count", "2\r\n1\r\ny\r\nn\r\n0\r\n0\r\nmany\r\n",
       "line 7: expected a point count"},
      {"a negative curve count", "2\r\n1\r\ny\r\nn\r\n0\r\n0\r\n-7\r\ny\r\n", "line 7: the number of points is negative"},
      {"second flag line wrong", "1\r\n1\r\ny\r\nx\r\n", "line 4: expected \"y\" or \"n\""},
      {"a block after the count", "2\r\n1\r\ny\r\nn\r\n0\r\n0\r\n1\r\n-2\r\n", "line 8: expected \"y\" or \"n\""},
      {"plain: a third marker line", "1\r\n2\r\nb\r\nd\r\nB\r\n7.5\r\n", "line 5: expected a number"},
      {"plain: a value beyond the doubles", "1\r\n2\r\n1\r\n1e400\r\n", "line 4: number out of range"},
      {"plain: a line of letters", "1\r\n2\r\n1\r\nvolts\r\n", "line 4: expected a number"},
      {"plain: too few values", "2\r\n3\r\n1\r\n2\r\n3\r\n4\r\n", "line 7: unexpected end of file"},
      {"plain: a marker line last", "1\r\n1\r\nB\r\n", "line 4: unexpected end of file"},
  };
  // One folder serves every case. ExpectRejected's entry check after each case would catch a
  // leftover before the next case overwrites in.dat.
  TempFolder folder;
  for (const BadFile& c : cases) {
    folder.Write("in.dat", c.bytes);
    ExpectRejected(folder, c.why, c.message);
  }
}

// Open failures name the path as given, not in.dat, and tell a missing file from a missing folder.
TEST(MalformedInput, MissingOrUnreadableInput) {
  TempFolder folder;
  // Only the input is named here, and the run fails at the open all the same.
  RunResult r = RunPlotsvg(folder, {"nothere.dat"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors, "plotsvg: nothere.dat: cannot open: no such file\n");
  r = RunPlotsvg(folder, {"nodir/nothere.dat", "out.svg"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors, "plotsvg: nodir/nothere.dat: cannot open: no such directory\n");
  std::filesystem::create_directory(folder / "sub");
  // A folder given as input is refused. Only the prefix and the single line are fixed, not the
  // wording.
  r = RunPlotsvg(folder, {"sub", "out.svg"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors.rfind("plotsvg: sub: ", 0), 0u) << r.errors;
  EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << r.errors;
  // Nothing is made beside the folder that was given.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"sub"});
}

// Random damage to a valid file: every run ends with 0 and a well-formed
// picture, or with 1 and one line; never a signal, a hang or a leftover.
TEST(MalformedInput, RandomMutationsNeverCrash) {
  // The accepted pictures are checked by WellFormed, and this test needs xmllint to be present.
  ASSERT_TRUE(HaveTool("xmllint", "libxml2-utils"));
  std::ifstream file(std::string(PLOTSVG_FIXTURES) + "/lobes_polar.dat", std::ios::binary);
  const std::string valid((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_GT(valid.size(), 1000u);
  // The fixed seed makes the 150 rounds the same on every run, so a failing round number can be
  // replayed.
  std::mt19937 random(7);
  TempFolder folder;
  int rejected = 0;
  for (int round = 0; round < 150; ++round) {
    std::string bytes = valid;
    // One to three edits per round. The loop stops once a truncation leaves no bytes, because
    // `random() % bytes.size()` must not divide by zero.
    int edits = 1 + static_cast<int>(random() % 3);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
      std::size_t at = random() % bytes.size();
      switch (random() % 6) {
        case 0: bytes[at] = static_cast<char>(random() % 256); break;              // one byte
        case 1: bytes.erase(at, 1 + random() % 64); break;                         // a cut
        case 2: bytes.resize(at); break;                                           // truncation
        case 3: bytes.insert(at, std::string(1 + random() % 8, static_cast<char>(random() % 256))); break;
        // Copies from `at` through the end of its line just after that line. With no '\n' after
        // `at`, the bytes stay as they are.
        case 4: {                                                                  // a line twice
          std::size_t end = bytes.find('\n', at);
          if (end != std::string::npos) bytes.insert(end + 1, bytes.substr(at, end + 1 - at));
          break;
        }
        // All 20 characters are ones a plot file uses, Ctrl-Z included. This damages numbers and
        // line ends more plausibly than random bytes do.
        case 5: bytes[at] = "0123456789.-+Eey \r\n\x1a"[random() % 20]; break;      // a plausible byte
      }
    }
    folder.Write("in.dat", bytes);
    // A run that is still going after the limit is reported through timed_out rather than left to
    // hang the test.
    RunResult r = RunPlotsvg(folder, {"in.dat", "out.svg"}, RunOptions{-1, 20});
    std::string context = "round " + std::to_string(round);
    ASSERT_FALSE(r.timed_out) << context;
    ASSERT_EQ(r.signal_number, 0) << context << ": " << r.errors;
    if (r.exit_code == 0) {
      EXPECT_EQ(r.errors, "") << context;
      EXPECT_TRUE(WellFormed(folder, "out.svg")) << context;
      // Removing the picture lets the entries check below see only in.dat, and each round starts
      // without an earlier output.
      std::filesystem::remove(folder / "out.svg");
    } else {
      ++rejected;
      // A refusal may only be exit code 1, with one line naming in.dat.
      ASSERT_EQ(r.exit_code, 1) << context << ": " << r.errors;
      EXPECT_EQ(r.errors.rfind("plotsvg: in.dat: ", 0), 0u) << context << ": " << r.errors;
      EXPECT_EQ(std::count(r.errors.begin(), r.errors.end(), '\n'), 1) << context << ": " << r.errors;
    }
    // Holds for both outcomes, so a temporary file left by either path is caught in the round that
    // made it.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.dat"}) << context;
  }
  // Both outcomes must have been met, or the mutations test nothing.
  EXPECT_GT(rejected, 20);
  // Fewer than 150 rejections means at least one damaged file was still drawn.
  EXPECT_LT(rejected, 150);
}

}  // namespace
}  // namespace plotsvg_test
