// Every way the plotfile library ends the program, watched from outside:
// the probe program runs in a child process and its standard output and
// exit code are compared.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "child.h"

namespace {

using plotfile_test::ChildResult;
using plotfile_test::ReadFile;
using plotfile_test::RunProbe;
using plotfile_test::TempDir;
using plotfile_test::WriteFile;

// The messages are compared whole, including their leading newlines: the three icon and label
// messages begin with a line break, but this one does not.
const std::string kLineCountMessage =
    "The data file contains erroneous information; the number of lines is less\n"
    "than 1, and is not a valid plot file \"flag\".\n";
const std::string kReadIconMessage =
    "\nThe data file specifies more than the allowed 16 icon specifiers.\n";
const std::string kLabelMessage = "\nThe data file specifies more than the allowed 25 labels.\n";
const std::string kWriteIconMessage =
    "\nThe data file record specifies more than the allowed 16 icon specifiers.\n";

// Appends count copies of each after first. For example, Lines("-2\r\n16\r\n", 16, "\r\n") is an
// icon block of 16 empty icon lines.
std::string Lines(const std::string& first, int count, const std::string& each) {
  std::string s = first;
  for (int i = 0; i < count; ++i) s += each;
  return s;
}

// The probe has exited by the time RunProbe returns, so the directory can be removed when dir goes
// out of scope.
ChildResult RunHeader(const std::string& input) {
  TempDir dir;
  WriteFile(dir.File("in.dat"), input);
  return RunProbe({"header", dir.File("in.dat"), dir.File("out.dat")});
}

// The output must be the whole line: the number padded to three digits (5 gives "Runtime error 005
// at "), two groups of four upper-case hex digits joined by a colon, a period, and a newline with
// an optional CR. The exit code must equal the error number.
void ExpectRuntimeError(const ChildResult& r, int number, const std::string& context) {
  char prefix[32];
  std::snprintf(prefix, sizeof prefix, "Runtime error %03d at ", number);
  EXPECT_TRUE(std::regex_match(r.output, std::regex(std::string(prefix) + "[0-9A-F]{4}:[0-9A-F]{4}\\.\r?\n")))
      << context << ": [" << r.output << "]";
  EXPECT_EQ(r.exit_code, number) << context;
}

// A rejected header: the message, and exit code 1 rather than 0, since the
// file was not converted.
TEST(HeaderRejections, MessageAndExitCodeOne) {
  struct Case {
    const char* why;
    std::string input;
    // The message refers to one of the file-scope constants, which outlive the table.
    const std::string& message;
  };
  // The icon count is taken as its low 16 bits: 65553 is 65536 + 17, so it counts as 17 and is
  // rejected. The accepted 65552 below counts as 16 in the same way.
  const Case cases[] = {
      {"17 icons", Lines("-2\r\n17\r\n", 17, "icon\r\n") + "1\r\n1\r\n", kReadIconMessage},
      {"65553 icons: the low 16 bits are 17", "-2\r\n65553\r\n", kReadIconMessage},
      {"26 labels are more than the slots", Lines("-4\r\n26\r\n", 26, "1\r\n2\r\nlabel\r\n") + "1\r\n1\r\n",
       kLabelMessage},
      {"blocks -1, -3, -2: the -2 is taken as the line count",
       "-1\r\nt1\r\nt2\r\n-3\r\n1\r\n2\r\n3\r\n4\r\n-2\r\n0\r\n1\r\n1\r\n", kLineCountMessage},
      {"a repeated block", "-1\r\nt1\r\nt2\r\n-1\r\nt1\r\nt2\r\n1\r\n1\r\n", kLineCountMessage},
      {"a -5 block that runs to the end of the file", "-5\r\nno end\r\nin sight\r\n", kLineCountMessage},
      {"a -5 block cut by Ctrl-Z", "-5\r\nno end\r\n\x1a" "END\r\n3\r\n4\r\n", kLineCountMessage},
      {"a -5 block of LF lines without its END", "-5\nno end\nin sight\n", kLineCountMessage},
      {"an empty file", "", kLineCountMessage},
      {"a header that ends before its line count", "-1\r\ntitle\r\n", kLineCountMessage},
      {"line count 0", "0\r\n5\r\n", kLineCountMessage},
      {"a negative line count", "-7\r\n5\r\n", kLineCountMessage},
  };
  for (const auto& c : cases) {
    ChildResult r = RunHeader(c.input);
    EXPECT_EQ(r.output, c.message) << c.why;
    EXPECT_EQ(r.exit_code, 1) << c.why;
  }
}

TEST(HeaderRejections, WriterIconMessage) {
  TempDir dir;
  // The writer checks the icon count itself and has its own message: 17 is refused, while 16 is
  // written as -2, 16, the sixteen icon lines, and the two counts.
  ChildResult r = RunProbe({"write-icons", "17", dir.File("out.dat")});
  EXPECT_EQ(r.output, kWriteIconMessage);
  EXPECT_EQ(r.exit_code, 1);

  r = RunProbe({"write-icons", "16", dir.File("out.dat")});
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFile(dir.File("out.dat")), Lines("-2\r\n16\r\n", 16, "\r\n") + "1\r\n2\r\n");
}

// The whole run of the probe with traps on, as in the converter.
TEST(HeaderAccepted, EndsWithExitCodeZero) {
  struct Case {
    const char* why;
    std::string input;
    std::string written;
  };
  // The written text shows what the round trip does: every line end, whether LF, CR or CR LF,
  // becomes CR LF; a -5 block is dropped; and the icon count is written as its low 16 bits.
  const Case cases[] = {
      {"the line count is a 32-bit number", "65536\r\n-1\r\n", "65536\r\n-1\r\n"},
      {"a missing point count reads as 0", "2\r\n", "2\r\n0\r\n"},
      {"icon count 65536 + 16", Lines("-2\r\n65552\r\n", 16, "i\r\n") + "1\r\n1\r\n",
       Lines("-2\r\n16\r\n", 16, "i\r\n") + "1\r\n1\r\n"},
      {"LF lines: a -5 block ends at its END line", "-5\nEND\n3\n4\n", "3\r\n4\r\n"},
      {"LF lines, CR lines: the titles and counts of each", "-1\nfirst\rsecond\n3\r4\n",
       "-1\r\nfirst\r\nsecond\r\n3\r\n4\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir.File("in.dat"), c.input);
    ChildResult r = RunProbe({"header", dir.File("in.dat"), dir.File("out.dat")});
    EXPECT_EQ(r.output, "") << c.why;
    EXPECT_EQ(r.exit_code, 0) << c.why;
    EXPECT_EQ(ReadFile(dir.File("out.dat")), c.written) << c.why;
  }
}

TEST(HeaderRuntimeErrors, InvalidNumbersAndRealsOutOfRange) {
  struct Case {
    const char* why;
    std::string input;
    int number;
  };
  // 106 is for text that is not a number. 205 is for a real outside the six-byte range, whose top
  // lies just below 2^127 (about 1.7e38), so 1e39 overflows.
  const Case cases[] = {
      {"a number line [abc]", "abc\r\n1\r\n", 106},
      {"a line count with letters glued on", "-1\r\na\r\nb\r\n3curves\r\n1\r\n", 106},
      {"an icon count that is no number", "-2\r\nmany\r\n", 106},
      {"a -3 value that is no number", "-3\r\n1\r\nx\r\n", 106},
      {"a label x that is no number", "-4\r\n1\r\n1,5\r\n", 106},
      {"a -3 value beyond the six-byte range", "-3\r\n1\r\n1e39\r\n3\r\n4\r\n1\r\n1\r\n", 205},
      {"a label y between -(2^127 - 2^86) and -2^127", "-4\r\n1\r\n0\r\n-1.701411834604e38\r\nL\r\n1\r\n1\r\n",
       205},
  };
  for (const auto& c : cases) ExpectRuntimeError(RunHeader(c.input), c.number, c.why);
}

TEST(InitPlotHeaderEnding, OutOfMemoryIsRuntimeError203) {
  // The init-nomem mode makes the label allocation fail, and that ends the run with error 203.
  ExpectRuntimeError(RunProbe({"init-nomem"}), 203, "no memory for the labels");
}

TEST(ExtractNumberEnding, BeyondTheDoubleRangeIsRuntimeError205) {
  // A double's largest value is about 1.8e308, so 1e400 and -2.5e309 overflow; the text before the
  // number is passed over first.
  ExpectRuntimeError(RunProbe({"extract", "1e400"}), 205, "1e400");
  ExpectRuntimeError(RunProbe({"extract", "x=-2.5e309 volts"}), 205, "-2.5e309");
  ChildResult r = RunProbe({"extract", "1e308"});  // within the range
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, " 1.00000000000000E+0308 0 []\n");
}

TEST(SixByteEnding, OverflowIsRuntimeError205) {
  const char* overflowing[] = {
      "0x1.ffffffffffp126",   // (2 - 2^-40) * 2^126 = 2^127 - 2^86: rounds up to 2^127
      "-0x1.ffffffffffp126",  // the same, negative
      "0x1p127",              // exponent byte 256
      "0x1p16383",            // the largest extended exponent
      "inf", "-inf", "nan",
  };
  for (const char* value : overflowing) ExpectRuntimeError(RunProbe({"sixbyte", value}), 205, value);
  // With 39 fraction bits set this value is exact in six bytes and is the largest accepted, so it
  // converts without error.
  ChildResult r = RunProbe({"sixbyte", "0x1.fffffffffep126"});
  EXPECT_EQ(r.output, "FF FF FF FF FF 7F\n");
  EXPECT_EQ(r.exit_code, 0);
}

// The logarithm of zero is 207 on the coprocessor arithmetic and 200 in
// software (the variable 87 set, not beginning with Y); of a negative value
// 207 in both.
TEST(Log10RealEnding, ZeroAndNegativeArguments) {
  struct Case {
    const char* bytes;
    std::vector<std::string> env;
    int number;
  };
  // RunProbe always removes 87 first, so an empty env list means the variable is unset.
  const Case cases[] = {
      {"000000000000", {}, 207},
      {"00FFFFFFFFFF", {}, 207},  // exponent byte 0 is zero whatever follows
      {"000000000000", {"87=Y"}, 207},
      {"000000000000", {"87=N"}, 200},
      {"810000000080", {}, 207},
      {"810000000080", {"87=N"}, 207},
  };
  for (const auto& c : cases) {
    // The context names the bytes and, when present, the environment entry, so failures in the
    // table can be told apart.
    std::string context = std::string(c.bytes) + (c.env.empty() ? "" : " " + c.env[0]);
    ExpectRuntimeError(RunProbe({"log10", c.bytes}, c.env), c.number, context);
  }
  // A positive argument returns normally and prints the six result bytes.
  ChildResult r = RunProbe({"log10", "840000000020"});
  EXPECT_EQ(r.output, "81 01 00 00 00 00\n");
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
