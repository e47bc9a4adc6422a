// Reading text files: numbers, lines, characters and the end of the text.
//
// Each case is a file's bytes, a list of operations and the transcript they
// must give. Every case runs with several buffer sizes, from one byte up, so
// that tokens, lines and CR LF pairs also cross buffer boundaries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "helpers.h"
#include "textnum/parse.h"
#include "runtime/textfile.h"
#include "textnum/extended.h"
#include "tests/support/x87.h"

using namespace textnum;
using namespace runtime;

namespace {

// Shows a text with its control characters visible.
std::string Visible(std::string_view text) {
  // Builds a new string in which only CR, LF and Ctrl-Z are escaped, so failure messages show line
  // ends and the end-of-text byte. Every other byte, including other control codes and DEL, is
  // copied unchanged.
  std::string shown;
  for (char c : text) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == kCtrlZ) {
      shown += "^Z";
    } else {
      shown += c;
    }
  }
  return shown;
}

// Operations: I ReadInteger, R ReadRealExtended (shown as the x87's long
// double with its bits), T ReadText (255), t ReadText (2),
// C ReadChar, S SkipLine, E AtEndOfText, F FetchIoError. S gives no output.
// The value forms: i TryReadInteger, r TryReadRealExtended, x TryReadText (255),
// each shown with its error in braces.
std::string RunOps(TextFile& file, std::string_view ops) {
  std::string out;
  // Puts one space before every item except the first, so a whole transcript compares as one
  // string such as "I12 T[ 34]". S adds no item, so it leaves no gap.
  auto add = [&out](const std::string& item) {
    if (!out.empty()) out += ' ';
    out += item;
  };
  for (char op : ops) {
    // Fresh for each operation, so a text left by one read can never appear in the next item.
    ShortText text;
    char number[64];
    switch (op) {
      case 'I': add("I" + std::to_string(ReadInteger(file))); break;
      case 'R':
        // %.17Lg gives up to 17 significant digits with trailing zeros dropped, so 1.5 prints as
        // R1.5 and 1e63 as R1e+63.
        std::snprintf(number, sizeof number, "R%.17Lg", x87::Ld(ReadRealExtended(file)));
        add(number);
        break;
      case 'T':
        ReadText(file, text);
        add("T[" + Visible(text.view()) + "]");
        break;
      case 't':
        // A limit of 2 stops the read after two characters; the cases use it to show that the rest
        // of the line waits for the next read.
        ReadText(file, text, 2);
        add("t[" + Visible(text.view()) + "]");
        break;
      // The cast to unsigned char keeps bytes above 127 positive, and Ctrl-Z prints as C26.
      case 'C': add("C" + std::to_string(static_cast<unsigned char>(ReadChar(file)))); break;
      case 'S': SkipLine(file); break;
      case 'E': add(AtEndOfText(file) ? "E1" : "E0"); break;
      case 'F': add("F" + std::to_string(FetchIoError(*file.io))); break;
      case 'i': {
        const ReadResult<std::int32_t> r = TryReadInteger(file);
        // The value and its error code are shown together, so a case can tell a real 0 from a
        // failed read.
        add("i" + std::to_string(r.value) + "{" + std::to_string(r.outcome.code) + "}");
        break;
      }
      case 'r': {
        const ReadResult<textnum::Extended> r = TryReadRealExtended(file);
        // The code is cast to unsigned so that it matches %u in the format.
        std::snprintf(number, sizeof number, "r%.17Lg{%u}", x87::Ld(r.value), static_cast<unsigned>(r.outcome.code));
        add(number);
        break;
      }
      case 'x': {
        const Outcome read = TryReadText(file, text);
        add("x[" + Visible(text.view()) + "]{" + std::to_string(read.code) + "}");
        break;
      }
      // An unknown letter fails the test, but the loop goes on with the remaining operations.
      default: ADD_FAILURE() << "unknown operation " << op;
    }
  }
  return out;
}

// bytes is a std::string so that embedded Ctrl-Z bytes and the empty file keep their exact length.
// why and the visible bytes label a failing case.
struct ReadCase {
  const char* why;
  std::string bytes;
  const char* ops;
  const char* transcript;
};

// The parameter is the size of the text buffer, in bytes.
class ReadingTest : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  // The file reports its errors here, so FetchIoError and io.error see the same pending state.
  IoState io;  // each test's own

  std::string RunCase(const ReadCase& c) {
    // Every case overwrites the same file, so no earlier case's bytes remain.
    std::string path = dir_ / "in.txt";
    files_test::WriteWholeFile(path, c.bytes);
    TextFile file{io};
    // The buffer is set before the file is assigned and opened, and it must outlive the file until
    // CloseFile, which the local string guarantees.
    std::string buffer(GetParam(), '\0');
    SetTextBuffer(file, buffer.data(), GetParam());
    AssignFile(file, path);
    OpenForReading(file);
    // Opening must succeed, or every transcript would only show the open's failure.
    EXPECT_EQ(io.error, 0);
    std::string transcript = RunOps(file, c.ops);
    CloseFile(file);
    return transcript;
  }

  void RunTable(const std::vector<ReadCase>& table) {
    for (const ReadCase& c : table) {
      // EXPECT rather than ASSERT, so that one wrong case does not hide the ones after it.
      EXPECT_EQ(RunCase(c), c.transcript) << c.why << "\n  bytes: " << Visible(c.bytes);
    }
  }

  files_test::ScratchDir dir_;
};

TEST_P(ReadingTest, Integers) {
  // A bad token is consumed up to its blank, which is why the text read after it starts at " def".
  // $FFFFFFFF gives -1 because 32 bits are read as a signed value.
  RunTable({
      {"a number stops at its blank; the rest of the line stays", "12 34\r\n", "IT", "I12 T[ 34]"},
      {"SkipLine drops the rest, the next line is read", "12 34\r\n56\r\n", "ISI", "I12 I56"},
      {"a bad token gives 0 and 106 and is consumed whole", "12abc def\r\n", "IFT", "I0 F106 T[ def]"},
      {"C-style hex is no number", "0x10", "IF", "I0 F106"},
      {"$ hex, negated hex, 32 bits read as signed", "$10 -$10 $FFFFFFFF", "IIIF", "I16 I-16 I-1 F0"},
      {"empty lines and tabs before a number are consumed", "\r\n\r\n \t42\r\nx", "IST", "I42 T[x]"},
      {"end of the data before a token: 0, no error", "  \r\n", "IFE", "I0 F0 E1"},
      {"an empty file", "", "IFE", "I0 F0 E1"},
      {"Ctrl-Z before a token: 0, no error, the Ctrl-Z stays", " \x1a 42", "IFEC", "I0 F0 E1 C26"},
      {"Ctrl-Z ends a token and then the text", "12\x1a" "34", "IIFE", "I12 I0 F0 E1"},
      {"line feeds and control codes are blanks, DEL is not", "1\n2\x01\x7f 3", "IIIF", "I1 I2 I0 F106"},
      {"only the first 32 characters of a token count", "00000000000000000000000000000012xyz 5", "IIF",
       "I12 I5 F0"},
      {"the 32nd character still counts", "0000000000000000000000000000001x2 5", "IFI", "I0 F106 I5"},
      {"the largest integer and one past it", "2147483647 2147483648", "IIF", "I2147483647 I0 F106"},
      {"-2147483648 is rejected", "-2147483648", "IF", "I0 F106"},
      {"characters above 127 belong to the token", "\xb0" "12 7", "IFI", "I0 F106 I7"},
      {"a sign alone", "+ 5", "IFI", "I0 F106 I5"},
      {"while 106 is pending every read does nothing", "abc 5", "IIFI", "I0 I0 F106 I5"},
  });
}

TEST_P(ReadingTest, Reals) {
  const std::string digits64 = "1" + std::string(63, '0');
  // digits64 is a 1 followed by 63 zeros, 64 digits in all, worth 1e63. The six letters appended
  // make a 70-character token whose extra characters are ignored without error, while a letter
  // inside the first 64 gives 106.
  RunTable({
      {"plain reals", "1.5 -2.25e1\r\n", "RRF", "R1.5 R-22.5 F0"},
      {"a bare point on either side, and a point alone", ".5 5. .", "RRRF", "R0.5 R5 R0 F0"},
      {"a 70-character token: its first 64 digits count, the rest is ignored",
       digits64 + "abcdef 7", "RFR", "R1e+63 F0 R7"},
      {"the 64th character still counts", std::string(63, '0') + "x12345 7", "RFR", "R0 F106 R7"},
      {"1e400 is a valid extended value", "1e400", "RF", "R1e+400 F0"},
      {"an exponent out of range", "1e4999", "RF", "R0 F106"},
      {"a comma is no decimal point", "1,5", "RF", "R0 F106"},
      {"$ is no real syntax", "$10", "RF", "R0 F106"},
      {"end of data before a real", "\r\n\r\n", "RFE", "R0 F0 E1"},
  });
}

TEST_P(ReadingTest, LinesAndCharacters) {
  // T reads up to the line end without consuming it, so S is needed before the next T reaches the
  // next line.
  RunTable({
      {"an empty line", "\r\nabc", "TST", "T[] T[abc]"},
      {"end of the data gives the empty text", "", "TE", "T[] E1"},
      {"a CR alone ends a line", "ab\rcd", "TST", "T[ab] T[cd]"},
      {"CR CR LF: the first CR ends a line, CR LF the next", "ab\r\r\ncd", "TSTST", "T[ab] T[] T[cd]"},
      {"only one LF after the CR is skipped: the next LF is a line of its own", "ab\r\n\ncd", "TSTST",
       "T[ab] T[] T[cd]"},
      {"Ctrl-Z ends the text for good", "ab\x1a" "cd\r\nef", "TSTECC", "T[ab] T[] E1 C26 C26"},
      {"ReadChar delivers CR and LF, then Ctrl-Z without consuming", "a\r\n", "CCCCC", "C97 C13 C10 C26 C26"},
      {"AtEndOfText consumes nothing", "x", "ECE", "E0 C120 E1"},
      {"SkipLine on a last line without CR stops at the end", "abc", "SE", "E1"},
      {"a text shorter than the line leaves the rest to the next read", "abcde\r\nf", "tttST", "t[ab] t[cd] t[e] T[f]"},
  });
}

// CR LF, CR alone and LF alone each end one line; LF CR is two line ends.
// With buffers of 1 to 5 bytes every CR LF pair below also straddles a
// refill somewhere.
TEST_P(ReadingTest, LineEnds) {
  // With "ab\n\rcd" the LF ends the first line, and the CR then ends an empty one, hence T[]
  // between.
  RunTable({
      {"CR LF", "ab\r\ncd\r\n", "TSTSE", "T[ab] T[cd] E1"},
      {"CR alone", "ab\rcd\r", "TSTSE", "T[ab] T[cd] E1"},
      {"LF alone", "ab\ncd\n", "TSTSE", "T[ab] T[cd] E1"},
      {"LF CR is two line ends: an empty line between", "ab\n\rcd", "TSTSTE", "T[ab] T[] T[cd] E1"},
      {"LF LF is an empty line too", "ab\n\ncd", "TSTST", "T[ab] T[] T[cd]"},
      {"mixed ends, one line each", "a\r\nb\nc\rd\n\re\r\n\nf", "TSTSTSTSTSTSTSTE",
       "T[a] T[b] T[c] T[d] T[] T[e] T[] T[f] E1"},
      {"a last line without an end", "ab\ncd", "TSTSE", "T[ab] T[cd] E1"},
      {"Ctrl-Z right after LF ends the text; SkipLine leaves it", "ab\n\x1a" "cd\n", "TSESTC",
       "T[ab] E1 T[] C26"},
      {"Ctrl-Z before the LF: SkipLine stops at it", "ab\x1a\ncd", "SEC", "E1 C26"},
      {"a short text stops at an LF and gives nothing more", "abc\nd", "tttST", "t[ab] t[c] t[] T[d]"},
      {"SkipLine takes a whole LF line, then CR LF", "abc\nd\r\ne", "SSTE", "T[e] E1"},
      {"ReadChar still delivers LF", "a\nb", "CCC", "C97 C10 C98"},
      {"numbers: LF and CR are blanks as before", "1\n2\r3\r\n\n4\n\r5", "IIIIIF", "I1 I2 I3 I4 I5 F0"},
      {"a number, then SkipLine takes the LF of its line", "12 x\n34\n", "ISIST", "I12 I34 T[]"},
      {"a real, SkipLine, then an empty LF line", "1.5\n\n-2.5\n", "RSTSR", "R1.5 T[] R-2.5"},
      {"a token ends at an LF", "7\nx", "ISCE", "I7 C120 E1"},
  });
}

// The value forms give the error with the value and leave none pending:
// the F after each shows 0, and the next read works.
TEST_P(ReadingTest, ValueFormsGiveTheErrorBack) {
  RunTable({
      {"success: the value, error 0", "12 34\r\n", "iFi", "i12{0} F0 i34{0}"},
      {"an invalid integer: 0 and 106, then nothing pending", "12abc 5", "iFi", "i0{106} F0 i5{0}"},
      {"an integer past 32 bits", "2147483648 7", "ii", "i0{106} i7{0}"},
      {"the end of the data is no error", "  \r\n", "iF", "i0{0} F0"},
      {"a real", "-2.25e1 x", "rr", "r-22.5{0} r0{106}"},
      {"a real beyond the extended range is 106", "1e4999 2", "rr", "r0{106} r2{0}"},
      {"the sign of zero kept, 0.1 in extended precision (not a double)", "-0 0.1", "rr",
       "r-0{0} r0.1{0}"},
      {"an error already pending comes back from the read that did nothing", "abc 5", "Iii",
       "I0 i0{106} i5{0}"},
      {"a text line, the line end stays", "ab\r\ncd", "xSx", "x[ab]{0} x[cd]{0}"},
  });
}

// A file not open for reading: 104 comes back, and does not stay pending.
TEST(ReadingValueForms, AFileNotOpenGives104) {
  IoState io;
  // Cleared first, so the checks below prove that no call left an error pending.
  io.error = 0;
  // Never assigned or opened, so every read fails with 104.
  TextFile closed{io};
  const ReadResult<std::int32_t> integer = TryReadInteger(closed);
  EXPECT_EQ(integer.outcome.kind, Outcome::Kind::kRuntimeError);
  EXPECT_EQ(integer.outcome.code, 104);
  // A nonzero address shows the outcome was located at the caller.
  EXPECT_NE(integer.outcome.address, 0u) << "located at the caller";
  EXPECT_EQ(io.error, 0);
  EXPECT_EQ(TryReadRealExtended(closed).outcome.code, 104);
  ShortText text;
  EXPECT_EQ(TryReadText(closed, text).code, 104);
  EXPECT_EQ(io.error, 0);
}

// Sizes 1, 2, 3 and 5 put tokens and CR LF pairs across refills; 128 and 16384 cover ordinary
// sizes. Each instance is named after its size, such as Buffer128.
INSTANTIATE_TEST_SUITE_P(BufferSizes, ReadingTest, ::testing::Values(1u, 2u, 3u, 5u, 128u, 16384u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& size) {
                           return "Buffer" + std::to_string(size.param);
                         });

// No buffer is set here, so the file reads with its default buffer.
class LongLineTest : public ::testing::Test {
 protected:
  IoState io;  // each test's own
  files_test::ScratchDir dir_;
};

TEST_F(LongLineTest, ReadTextKeepsTheFirst255Characters) {
  std::string line;
  // 300 letters cycling a to z, so the two halves of the line differ and a wrong split would show.
  for (int i = 0; i < 300; ++i) line += static_cast<char>('a' + i % 26);
  std::string path = dir_ / "long.txt";
  files_test::WriteWholeFile(path, line + "\r\nnext\r\n");
  TextFile file{io};
  AssignFile(file, path);
  OpenForReading(file);
  ShortText text;
  ReadText(file, text);
  EXPECT_EQ(text.view(), line.substr(0, 255));
  // The first read stopped after 255 characters without consuming the line end, so this read gives
  // the last 45.
  ReadText(file, text);  // the rest waits for the next read
  EXPECT_EQ(text.view(), line.substr(255));
  SkipLine(file);
  ReadText(file, text);
  EXPECT_EQ(text.view(), "next");
  EXPECT_EQ(FetchIoError(io), 0);
  CloseFile(file);
}

TEST_F(LongLineTest, LinesLongerThanTheBufferAreSkippedWhole) {
  // ReadText and SkipLine on lines far longer than 255 and than the
  // buffer: each ReadText gives the first 255 characters of its line.
  std::string bytes;
  // Five lines of 1000 to 1004 copies of one letter, each ten times longer than the 100-byte
  // buffer.
  for (int i = 0; i < 5; ++i) bytes += std::string(1000 + i, static_cast<char>('a' + i)) + "\r\n";
  std::string path = dir_ / "long.txt";
  files_test::WriteWholeFile(path, bytes);
  // The buffer must outlive the file until CloseFile.
  char buffer[100];
  TextFile file{io};
  SetTextBuffer(file, buffer, sizeof buffer);
  AssignFile(file, path);
  OpenForReading(file);
  ShortText text;
  for (int i = 0; i < 5; ++i) {
    ReadText(file, text);
    EXPECT_EQ(text.view(), std::string(255, static_cast<char>('a' + i)));
    // Must drop the rest of a line across several refills; a short skip would make the next
    // ReadText start mid-line.
    SkipLine(file);
  }
  // After the fifth line's CR LF no bytes remain.
  EXPECT_TRUE(AtEndOfText(file));
  CloseFile(file);
}

}  // namespace
