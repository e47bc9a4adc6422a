// The scatter plot file's curve heads: what the writers put in a file, byte
// for byte, and what the readers make of each line, alone and read back.
#include "plotfile/scatter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "runtime/textfile.h"
#include "textnum/low16.h"

namespace plotfile {
namespace {

using plotfile_test::ReadFile;
using plotfile_test::TempDir;

// The bytes that write() puts into a fresh file.
std::string Written(const std::function<void(runtime::TextFile&)>& write) {
  // A TempDir made per call gives each case its own out.dat, so no case reads another case's
  // bytes.
  TempDir dir;
  const std::string path = dir.File("out.dat");
  runtime::IoState io;
  runtime::TextFile out{io};
  runtime::AssignFile(out, path);
  runtime::OpenForWriting(out);
  write(out);
  runtime::CloseFile(out);
  // The I/O error is checked once, after CloseFile; EXPECT rather than ASSERT lets a failing case
  // still return its bytes for the caller's comparison.
  EXPECT_EQ(runtime::FetchIoError(io), 0);
  return ReadFile(path);
}

// A label position as rondelay writes one: two coordinate lines.
void WritePosition(runtime::TextFile& out, double x, double y) {
  // WriteReal's text for 42.5 is " 4.25000000000000E+0001": a blank stands where a negative value
  // has its minus sign, then 14 fraction digits and a four-digit exponent.
  runtime::WriteReal(out, textnum::FromDouble(x).value);
  runtime::WriteLineEnd(out);
  runtime::WriteReal(out, textnum::FromDouble(y).value);
  runtime::WriteLineEnd(out);
}

// The expected strings give the head layouts line by line: a data curve is count, y, n and a dash
// line, with curve 1 keeping only the two flags; a grid curve may follow a label block of -1, x, y
// and text, then come its style lines, count and flags.
TEST(ScatterWriter, HeadsByteForByte) {
  struct Case {
    const char* why;
    std::function<void(runtime::TextFile&)> write;
    std::string bytes;
  };
  const Case cases[] = {
      {"curve 1: its count is the header's, it has no dash line",
       [](runtime::TextFile& out) { WriteDataCurveHead(out, 1, 361); }, "y\r\nn\r\n"},
      {"curve 2: count line, flag lines, the second pattern",
       [](runtime::TextFile& out) { WriteDataCurveHead(out, 2, 361); },
       "361\r\ny\r\nn\r\ndotted 170\r\n"},
      {"curve 10: the table starts again at its second entry",
       [](runtime::TextFile& out) { WriteDataCurveHead(out, 10, 3); }, "3\r\ny\r\nn\r\ndotted 170\r\n"},
      {"curve 9: the first entry, solid, written all the same",
       [](runtime::TextFile& out) { WriteDataCurveHead(out, 9, 5); }, "5\r\ny\r\nn\r\ndotted 255\r\n"},
      {"a thin spoke with its label: label block, style lines, count 2",
       [](runtime::TextFile& out) {
         WriteLabelFlag(out);
         WritePosition(out, 42.5, -2);
         WriteLabelText(out, "30");
         // A thin spoke adds the style lines -2, then -3 with its value 1, before the count; the
         // circle below has only -3 and 1, and the axis has none.
         WriteGridCurveHead(out, GridLine::kThinSpoke, 2);
       },
       "-1\r\n 4.25000000000000E+0001\r\n-2.00000000000000E+0000\r\n30\r\n"
       "-2\r\n-3\r\n1\r\n2\r\ny\r\nn\r\n"},
      {"an axis spoke: no style lines, straight to the count",
       [](runtime::TextFile& out) {
         WriteLabelFlag(out);
         WritePosition(out, 0, 50.5);
         WriteLabelText(out, "90");
         WriteGridCurveHead(out, GridLine::kAxis, 2);
       },
       "-1\r\n 0.00000000000000E+0000\r\n 5.05000000000000E+0001\r\n90\r\n2\r\ny\r\nn\r\n"},
      {"a thin spoke without a label",
       [](runtime::TextFile& out) { WriteGridCurveHead(out, GridLine::kThinSpoke, 2); },
       "-2\r\n-3\r\n1\r\n2\r\ny\r\nn\r\n"},
      {"a circle: label block, -3 and its value, 361 points",
       [](runtime::TextFile& out) {
         WriteLabelFlag(out);
         WritePosition(out, 0.25, 10.75);
         WriteLabelText(out, "-30.0");
         WriteGridCurveHead(out, GridLine::kCircle, 361);
       },
       "-1\r\n 2.50000000000000E-0001\r\n 1.07500000000000E+0001\r\n-30.0\r\n"
       "-3\r\n1\r\n361\r\ny\r\nn\r\n"},
      {"an empty label text is an empty line",
       [](runtime::TextFile& out) { WriteLabelText(out, ""); }, "\r\n"},
      {"the dash line of pattern 0: no dash drawn",
       [](runtime::TextFile& out) { WriteDottedLine(out, 0); }, "dotted 0\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(c.write), c.bytes) << c.why;
}

TEST(ScatterDashes, CurvePatternsFollowTheTable) {
  // The table is checked against its eight values, reported as entries 1 to 8 to match the curve
  // numbers.
  const std::uint8_t table[8] = {255, 170, 238, 252, 204, 250, 246, 250};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dotted_patterns[i], table[i]) << "entry " << i + 1;
  EXPECT_EQ(kSolidPattern, 255);
  struct Case {
    int k;
    std::uint8_t pattern;
    const char* why;
  };
  const Case cases[] = {
      {1, 255, "the first curve is solid"},      {2, 170, "the second alternates"},
      {6, 250, "the sixth entry"},               {8, 250, "the eighth repeats the sixth"},
      {9, 255, "after eight the table restarts"}, {10, 170, "the tenth is the second again"},
      {32767, 246, "the last curve a count allows: (32767 - 1) mod 8 = 6"},
  };
  // DataCurvePattern(k) picks table entry (k - 1) mod 8: curve 10 gives (10 - 1) mod 8 = 1, the
  // second entry, 170; curve 9 wraps to entry 0, 255.
  for (const Case& c : cases) EXPECT_EQ(DataCurvePattern(c.k), c.pattern) << c.k << ": " << c.why;
}

TEST(ScatterReader, HeadLines) {
  struct Case {
    const char* line;
    HeadLine kind;
    const char* why;
  };
  // Only the first word is classified, and the label and style markers must be exactly "-1", "-2"
  // or "-3": "-01" and "-4" fall to kOther, as does a count line.
  const Case cases[] = {
      {"y", HeadLine::kFlag, "the first flag line"},
      {"n", HeadLine::kFlag, "the second flag line"},
      {" Y\t", HeadLine::kFlag, "either case, blanks around it"},
      {"yes", HeadLine::kOther, "a longer word is no flag"},
      {"y n", HeadLine::kOther, "two letters on one line are no flag"},
      {"-1", HeadLine::kLabel, "a label block"},
      {"  -1 label", HeadLine::kLabel, "the first word counts"},
      {"-2", HeadLine::kStyle, "a style line alone"},
      {"-3", HeadLine::kStyleValue, "a style line with its value"},
      {"-01", HeadLine::kOther, "a flag is the plain integer text only"},
      {"-4", HeadLine::kOther, "the header's label block has no place in a curve"},
      {"361", HeadLine::kOther, "a count line"},
      {"", HeadLine::kOther, "an empty line"},
      {"dotted 170", HeadLine::kOther, "the dash line follows the flags"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyHeadLine(c.line), c.kind) << "[" << c.line << "]: " << c.why;
  }
}

TEST(ScatterReader, DottedLines) {
  struct Case {
    const char* line;
    DottedLine result;
    int pattern;  // -1: left as it was
    const char* why;
  };
  const Case cases[] = {
      {"dotted 170", DottedLine::kPattern, 170, "as rondelay writes it"},
      {"DOTTED 0 x", DottedLine::kPattern, 0, "any case; words after the number ignored"},
      {"  dotted\t255", DottedLine::kPattern, 255, "blanks and tabs around the words"},
      {"dotted $AA", DottedLine::kPattern, 170, "the integer reading takes hexadecimal"},
      {"dotted 256", DottedLine::kInvalid, -1, "above the 8 bits"},
      {"dotted -1", DottedLine::kInvalid, -1, "negative"},
      {"dotted", DottedLine::kInvalid, -1, "no number"},
      {"dotted 1.5", DottedLine::kInvalid, -1, "not an integer"},
      {"dotteds 5", DottedLine::kAbsent, -1, "another word"},
      {" 1.00000000000000E+0001", DottedLine::kAbsent, -1, "a point's x line"},
      {"", DottedLine::kAbsent, -1, "an empty line"},
  };
  for (const Case& c : cases) {
    // 99 is a value no case expects, so a kInvalid or kAbsent result that still writes the pattern
    // shows up as a changed value.
    std::uint8_t pattern = 99;
    EXPECT_EQ(ParseDottedLine(c.line, &pattern), c.result) << "[" << c.line << "]: " << c.why;
    EXPECT_EQ(pattern, c.pattern < 0 ? 99 : c.pattern) << "[" << c.line << "]: " << c.why;
  }
}

TEST(ScatterReader, MarkerLines) {
  struct Case {
    const char* line;
    bool marker;
    const char* why;
  };
  const Case cases[] = {
      {"B", true, "upper-case B"},        {"D", true, "upper-case D"},
      {"b", true, "lower-case b"},        {"dB 3", true, "only the first character counts"},
      {"", false, "an empty line is never one"}, {" B", false, "a blank in front"},
      {"7.5", false, "a value"},          {"E", false, "another letter"},
  };
  for (const Case& c : cases) EXPECT_EQ(IsMarkerLine(c.line), c.marker) << "[" << c.line << "]: " << c.why;
}

TEST(ScatterReader, WordsAndIntegers) {
  std::size_t end = 0;
  // end is the index just past the word: in "  -3 style" the word takes positions 2 and 3, so end
  // is 4.
  EXPECT_EQ(FirstWord("  -3 style", &end), "-3");
  EXPECT_EQ(end, 4u);
  EXPECT_EQ(FirstWord("\t\x01word", &end), "word") << "control characters are blanks";
  // A line of blanks gives an empty word with end at the line's length, 3.
  EXPECT_EQ(FirstWord("   ", &end), "");
  EXPECT_EQ(end, 3u);
  EXPECT_TRUE(IsBlankLine(" \t\r"));
  EXPECT_TRUE(IsBlankLine(""));
  EXPECT_FALSE(IsBlankLine("  0"));

  std::int32_t value = 0;
  EXPECT_TRUE(WordToInteger("-0002", &value));
  EXPECT_EQ(value, -2);
  // 31 zeros and "7" fill 32 characters; if the x in position 33 were read, the word would not be
  // an integer, so true and 7 show the cut.
  const std::string padded = std::string(31, '0') + "7" + "x";  // the 33rd character is not read
  EXPECT_TRUE(WordToInteger(padded, &value)) << "only 32 characters count";
  EXPECT_EQ(value, 7);
  EXPECT_FALSE(WordToInteger("", &value));
  EXPECT_FALSE(WordToInteger("1.5", &value));
}

// The 16-bit counts of the format (icons, labels) keep the low 16 bits of
// the number read, as signed.
TEST(ScatterCounts, Low16) {
  // Low16 keeps bits 0 to 15 as a signed value: 70000 is 0x11170, kept as 0x1170 = 4464; -40000
  // leaves 65536 - 40000 = 25536 in its low bits, below 32768 and so positive.
  struct Case {
    std::int32_t read;
    std::int16_t kept;
    const char* why;
  };
  const Case cases[] = {
      {65537, 1, "65537 icons is 1 icon"},         {70000, 4464, "bits above 16 dropped"},
      {32767, 32767, "the largest count"},         {32768, -32768, "bit 15 is the sign"},
      {-40000, 25536, "a negative number can give a positive count"},
      {-1, -1, "stays negative: no lines read"},
  };
  for (const Case& c : cases) EXPECT_EQ(textnum::Low16(c.read), c.kept) << c.read << ": " << c.why;
}

// What a reader learns from a head, by the readers above alone.
struct ReadHead {
  int labels = 0;
  int styles = 0;
  // Stays -1 when no kOther line is read, as for curve 1, whose head has no count line.
  std::int32_t count = -1;  // -1: no count line
  int flags = 0;
  // A head without a valid dash line reads as solid.
  int pattern = kSolidPattern;
};

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Lines are cut at each CR LF; text after the last CR LF is never pushed, and the check below
  // catches it because start then stops short of the size.
  for (std::size_t at = bytes.find("\r\n"); at != std::string::npos; at = bytes.find("\r\n", start)) {
    lines.push_back(bytes.substr(start, at - start));
    start = at + 2;
  }
  EXPECT_EQ(start, bytes.size()) << "every line ends in CR LF";
  return lines;
}

// Walks the head as a reader would, stopping after the second flag line; the lines of a label or
// of a style value are skipped, not classified, so a label text such as "-1" is not taken for a
// second label block.
ReadHead Parse(const std::vector<std::string>& lines) {
  ReadHead head;
  std::size_t i = 0;
  for (; i < lines.size() && head.flags < 2; ++i) {
    switch (ClassifyHeadLine(lines[i])) {
      case HeadLine::kFlag: ++head.flags; break;
      // i += 3 and the loop's ++i together step over x, y and text to the line after the label.
      case HeadLine::kLabel: ++head.labels; i += 3; break;  // x, y, text
      case HeadLine::kStyle: ++head.styles; break;
      case HeadLine::kStyleValue: ++head.styles; ++i; break;  // its value
      // Any other line is taken as the count; a word that is not an integer fails here.
      case HeadLine::kOther: EXPECT_TRUE(WordToInteger(FirstWord(lines[i]), &head.count)); break;
    }
  }
  std::uint8_t pattern = 0;
  // The loop's last ++i leaves i on the line after the second flag, the only place a dash line may
  // stand; kInvalid or kAbsent keep the solid default.
  if (i < lines.size() && ParseDottedLine(lines[i], &pattern) == DottedLine::kPattern) head.pattern = pattern;
  return head;
}

TEST(ScatterRoundTrip, WrittenHeadsReadBack) {
  for (int k = 1; k <= 9; ++k) {
    // The count 40 + k differs for each curve, so a count read from the wrong line would show.
    ReadHead head = Parse(Lines(Written([&](runtime::TextFile& out) { WriteDataCurveHead(out, k, 40 + k); })));
    EXPECT_EQ(head.labels + head.styles, 0) << "curve " << k << ": a data curve has no blocks";
    // Curve 1 writes no count line, so count keeps its -1.
    EXPECT_EQ(head.count, k == 1 ? -1 : 40 + k) << "curve " << k;
    EXPECT_EQ(head.flags, 2) << "curve " << k;
    EXPECT_EQ(head.pattern, DataCurvePattern(k)) << "curve " << k;
  }
  struct Case {
    GridLine line;
    int styles;
    std::int32_t count;
  };
  // The style counts follow from the writers' bytes: a thin spoke writes -2 and -3, an axis no
  // style line, a circle -3 alone.
  for (const Case& c : {Case{GridLine::kThinSpoke, 2, 2}, Case{GridLine::kAxis, 0, 2},
                        Case{GridLine::kCircle, 1, 361}}) {
    ReadHead head = Parse(Lines(Written([&](runtime::TextFile& out) {
      WriteLabelFlag(out);
      WritePosition(out, -1.25, 3);
      WriteLabelText(out, "-1");  // a label text that looks like a flag stays a text
      WriteGridCurveHead(out, c.line, c.count);
      // A point follows the head, so the line after the flags is its x coordinate; ParseDottedLine
      // reports kAbsent there and the pattern stays solid.
      WritePosition(out, 0, 0);
    })));
    EXPECT_EQ(head.labels, 1);
    EXPECT_EQ(head.styles, c.styles);
    EXPECT_EQ(head.count, c.count);
    EXPECT_EQ(head.flags, 2);
    EXPECT_EQ(head.pattern, kSolidPattern) << "a point line is no dash line";
  }
}

}  // namespace
}  // namespace plotfile
