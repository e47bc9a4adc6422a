// The value forms: each way a halting form ends the program comes back as a
// Outcome (its kind, code and message) in the same process, and success
// gives the value. The endings themselves are in endings_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "child.h"
#include "extract_reference.h"
#include "plotfile/extract.h"
#include "plotfile/header.h"
#include "plotfile/sixbyte.h"
#include "runtime/textfile.h"
#include "textnum/parse.h"

namespace plotfile {
namespace {

using plotfile_test::ReadFile;
using plotfile_test::TempDir;
using plotfile_test::WriteFile;

// kReadIcons, kLabels and kWrittenIcons begin with a newline and kLineCount does not. Each is
// compared whole with Outcome::message, so a lost or added newline fails the comparison.
const char kReadIcons[] = "\nThe data file specifies more than the allowed 16 icon specifiers.";
const char kLabels[] = "\nThe data file specifies more than the allowed 25 labels.";
const char kLineCount[] =
    "The data file contains erroneous information; the number of lines is less\n"
    "than 1, and is not a valid plot file \"flag\".";
// This differs from kReadIcons only by the word "record", which tells the writer's rejection apart
// from the reader's.
const char kWrittenIcons[] = "\nThe data file record specifies more than the allowed 16 icon specifiers.";

// Returns first followed by count copies of each; a count of 0 or less gives first alone. For
// example, Repeat("-2\r\n17\r\n", 17, "i\r\n") gives the count lines followed by 17 icon lines.
std::string Repeat(const std::string& first, int count, const std::string& each) {
  std::string s = first;
  for (int i = 0; i < count; ++i) s += each;
  return s;
}

// The text a data line's number is converted from (the step-by-step
// extraction's), and what the value form gives for it: the value of that
// text, the conversion's position, or 205 beyond the double range.
TEST(TryExtractNumber, TheNumberTextAndItsResult) {
  // Each case pairs a data line with the number text the step-by-step reference must take from it.
  // The expected value and position are not in the table; they come from converting that text.
  struct Case {
    const char* line;
    const char* number;
  } cases[] = {
      {"", "0"},          {"12.5", "12.5"},          {"   12.5 volts", "12.5"},
      {"x=3.2e+01", "3.2E+01"}, {".5", "0.5"},       {"..5", "0.5"},
      {"-.5", "-0.5"},    {"+.5", "+.5"},            {"1.5e", "1.5E0"},
      {"1.5ee3", "1.5E3"}, {"7.", "7."},             {"e5", "5"},
      {"1,5", "1"},       {"abc", ""},               {"   ", ""},
      {"-", "-"},         {"1eE5", "1E5"},           {"1e400", "1E400"},
      {"x-5", "-5"},      {". 5", "5"},
  };
  for (const auto& c : cases) {
    textnum::ShortText line(c.line);
    // The reference's text is checked against the table first, so a change in the table or in the
    // reference shows up here before the value form is judged.
    EXPECT_EQ(plotfile_test::ExtractNumberStepByStep(line).number.view(), c.number) << "[" << c.line << "]";
    long double expected = 0;
    // position is 0 when the whole text converts and nonzero where the conversion stopped. The
    // value form must refuse at that same position, and HoldsNoNumber must be true exactly when it
    // is nonzero.
    const std::uint16_t position = x87::TextToReal(c.number, &expected);
    const ExtractResult got = TryExtractNumber(line);
    EXPECT_EQ(got.refused_at, static_cast<std::int16_t>(position)) << "[" << c.line << "]";
    EXPECT_EQ(HoldsNoNumber(got), position != 0) << "[" << c.line << "]";
    // Only a fully converted text can exceed the bound. For example, "1e400" gives "1E400", which
    // is far above 1.8e308, so its result must be run-time error 205 and carries no value; 1.8e308
    // lies just above DBL_MAX, about 1.797e308.
    if (position == 0 && std::fabs(expected) > 1.8e308L) {
      EXPECT_EQ(got.outcome.kind, runtime::Outcome::Kind::kRuntimeError) << "[" << c.line << "]";
      EXPECT_EQ(got.outcome.code, 205) << "[" << c.line << "]";
    } else {
      // Otherwise the outcome ends the program exactly when the text was refused. The value is
      // compared only on success, against the converted long double narrowed to double.
      EXPECT_EQ(got.outcome.ends(), position != 0) << "[" << c.line << "]";
      if (position == 0) {
        EXPECT_EQ(got.value, static_cast<double>(expected)) << "[" << c.line << "]";
      }
    }
  }
}

// The double range's edge: from the midpoint between DBL_MAX and 2^1024 up
// it fails; the line keeps what followed the number.
TEST(TryExtractNumber, TheDoubleRangeEdge) {
  struct Case {
    const char* line;
    // When the failure is nonzero, it is the expected Outcome code.
    int failure;  // 0: the value is the double nearest
    const char* rest;
    const char* why;
  } cases[] = {
      {"1.7976931348623157e308", 0, "", "DBL_MAX"},
      {"1.79769313486231575e308", 0, "", "above DBL_MAX, below the midpoint: rounds down to it"},
      {"1.7976931348623159e308", 205, "", "above the midpoint: rounds to 2^1024"},
      {"x=-2.5e309 volts", 205, " volts", "far beyond, negative"},
      {"4.9e-324", 0, "", "the smallest subnormal is in range"},
      {"1e-400", 0, "", "below the subnormals: 0, no failure"},
  };
  // refused_at stays 0 even for failure 205, because overflow comes back as a run-time error, not
  // as a refusal of the text. The line keeps what followed the number, so "x=-2.5e309 volts"
  // leaves " volts" even though the conversion failed.
  for (const auto& c : cases) {
    textnum::ShortText line(c.line);
    const ExtractResult got = TryExtractNumber(line);
    EXPECT_EQ(got.outcome.code, c.failure) << c.why;
    EXPECT_EQ(got.refused_at, 0) << c.why;
    EXPECT_EQ(line.view(), c.rest) << c.why;
  }
}

// Six-byte conversions: the value, or the run-time error number.
TEST(TrySixByte, ValuesAndErrors) {
  struct Case {
    long double value;
    // On failure the expected byte is 0, so a failed narrowing must leave the first byte of the
    // result zero.
    std::uint8_t byte0;  // the expected exponent byte when it succeeds
    int failure;
    const char* why;
  } cases[] = {
      {1.0L, 0x81, 0, "one"},
      {0.0L, 0x00, 0, "zero is six zero bytes"},
      {std::ldexp(1.0L, 127) - std::ldexp(1.0L, 87), 0xFF, 0, "the largest that rounds down"},
      {std::ldexp(1.0L, 127) - std::ldexp(1.0L, 86), 0, 205, "rounds up to 2^127"},
      {std::ldexp(1.0L, 127), 0, 205, "2^127"},
      {-HUGE_VALL, 0, 205, "an infinity"},
      {std::nanl(""), 0, 205, "a NaN"},
  };
  // Each case must both carry its code and end the program exactly when that code is nonzero; a
  // success carries code 0 and does not end it.
  for (const auto& c : cases) {
    const SixByteResult got = NarrowToSixByte(x87::Ex(c.value));
    EXPECT_EQ(got.outcome.code, c.failure) << c.why;
    EXPECT_EQ(got.outcome.ends(), c.failure != 0) << c.why;
    EXPECT_EQ(got.value.bytes[0], c.byte0) << c.why;
  }
}

// The logarithm: 207 for zero (200 in the software arithmetic) and for a
// negative value; log10(16) as the halting form gives it.
TEST(TrySixByte, LogarithmErrors) {
  // zero is value-initialised to six zero bytes, the same as the table above expects for 0.0.
  const SixByteReal zero{};
  const SixByteReal minus_one{{0x81, 0, 0, 0, 0, 0x80}};
  const SixByteReal sixteen{{0x85, 0, 0, 0, 0, 0}};
  // The environment variable 87 is unset first, so the first two checks use the default arithmetic
  // whatever the process inherited. Setting it to N gives the software arithmetic, in which zero
  // is 200.
  unsetenv("87");
  EXPECT_EQ(TryLog10Real(zero).outcome.code, 207);
  EXPECT_EQ(TryLog10Real(minus_one).outcome.code, 207);
  setenv("87", "N", 1);
  EXPECT_EQ(TryLog10Real(zero).outcome.code, 200) << "the software arithmetic";
  EXPECT_EQ(TryLog10Real(minus_one).outcome.code, 207) << "negative: 207 in both";
  // setenv changes the environment of the whole process, so the variable is unset again before
  // log10(16) and before the tests that run after this one.
  unsetenv("87");
  const SixByteResult log16 = TryLog10Real(sixteen);
  EXPECT_FALSE(log16.outcome.ends());
  // Two calls on the same input must give the same six bytes. This checks that the result is
  // repeatable, not that it has a particular value.
  EXPECT_EQ(std::memcmp(log16.value.bytes, TryLog10Real(sixteen).value.bytes, 6), 0);
}

// The constructor initialises the header and expects success. The destructor deletes and nulls
// each label pointer, so every case frees whatever labels reading left behind, even when it
// stopped partway; deleting a null slot does nothing.
struct OwnedHeader {
  PlotHeader header;
  OwnedHeader() { EXPECT_FALSE(TryInitPlotHeader(header).ends()); }
  ~OwnedHeader() {
    for (PlotLabel*& label : header.labels) {
      delete label;
      label = nullptr;
    }
  }
};

// Each ending of TryReadPlotHeader as a value: rejections with their message,
// run-time errors with their number; nothing stays pending.
TEST(TryReadPlotHeader, EveryEndingAsAValue) {
  struct Case {
    const char* why;
    std::string input;
    runtime::Outcome::Kind kind;
    int number;
    const char* message;
  };
  // For the second case, 65553 - 65536 = 17, so a count kept in 16 bits sees 17 and gets the same
  // icon refusal as a literal 17.
  const Case cases[] = {
      {"17 icons", Repeat("-2\r\n17\r\n", 17, "i\r\n") + "1\r\n1\r\n", runtime::Outcome::Kind::kRefused, 1, kReadIcons},
      {"65553 icons: the low 16 bits are 17", "-2\r\n65553\r\n", runtime::Outcome::Kind::kRefused, 1, kReadIcons},
      {"26 labels", Repeat("-4\r\n26\r\n", 26, "1\r\n2\r\nL\r\n") + "1\r\n1\r\n", runtime::Outcome::Kind::kRefused, 1,
       kLabels},
      {"an empty file", "", runtime::Outcome::Kind::kRefused, 1, kLineCount},
      {"a -5 block that runs to the end", "-5\r\nno end\r\n", runtime::Outcome::Kind::kRefused, 1, kLineCount},
      {"blocks out of order: -2 after -3 is the line count", "-3\r\n1\r\n2\r\n3\r\n4\r\n-2\r\n0\r\n",
       runtime::Outcome::Kind::kRefused, 1, kLineCount},
      {"a number line [abc]", "abc\r\n1\r\n", runtime::Outcome::Kind::kRuntimeError, 106, ""},
      {"an icon count that is no number", "-2\r\nmany\r\n", runtime::Outcome::Kind::kRuntimeError, 106, ""},
      {"a -3 value beyond the six-byte range", "-3\r\n1\r\n1e39\r\n3\r\n4\r\n1\r\n1\r\n",
       runtime::Outcome::Kind::kRuntimeError, 205, ""},
      {"a label y that is no number", "-4\r\n1\r\n0\r\nwest\r\nL\r\n1\r\n1\r\n", runtime::Outcome::Kind::kRuntimeError,
       106, ""},
  };
  // Each case gets a fresh directory, header and IoState, so no count, label or pending error
  // carries over from an earlier case.
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir.File("in.dat"), c.input);
    OwnedHeader owned;
    runtime::IoState io;
    runtime::TextFile in{io};
    runtime::AssignFile(in, dir.File("in.dat"));
    runtime::OpenForReading(in);
    const runtime::Outcome got = TryReadPlotHeader(in, owned.header);
    // io.error must stay 0 in every case: the ending comes back only in the Outcome, and nothing
    // is left pending in the I/O state.
    EXPECT_EQ(io.error, 0) << c.why;
    runtime::CloseFile(in);
    EXPECT_EQ(got.kind, c.kind) << c.why;
    EXPECT_EQ(got.code, c.number) << c.why;
    EXPECT_EQ(got.message, c.message) << c.why;
    if (c.kind == runtime::Outcome::Kind::kRuntimeError) {
      // A run-time error must carry a nonzero address that locates it; refusals are not checked
      // for one.
      EXPECT_NE(got.address, 0u) << c.why << ": located";
    }
    // Even after a refused count such as 17 icons or 26 labels, the stored counts stay within the
    // slots. This keeps the destructor loop and any later reader inside the arrays.
    EXPECT_LE(owned.header.icon_count, kMaxIcons) << c.why << ": a count beyond the slots is not kept";
    EXPECT_LE(owned.header.label_count, kMaxLabels) << c.why;
  }
}

// The input has the -1 title lines T1 and T2, then one -4 label at x 0.5 and y 2 with text L, then
// 3 and 7, read as the line and point counts.
TEST(TryReadPlotHeader, SuccessFillsTheHeader) {
  TempDir dir;
  WriteFile(dir.File("in.dat"), "-1\r\nT1\r\nT2\r\n-4\r\n1\r\n0.5\r\n2\r\nL\r\n3\r\n7\r\n");
  OwnedHeader owned;
  runtime::IoState io;
  runtime::TextFile in{io};
  runtime::AssignFile(in, dir.File("in.dat"));
  runtime::OpenForReading(in);
  const runtime::Outcome got = TryReadPlotHeader(in, owned.header);
  runtime::CloseFile(in);
  EXPECT_TRUE(got.done());
  const PlotHeader& h = owned.header;
  EXPECT_TRUE(h.has_titles);
  EXPECT_EQ(h.title2.view(), "T2");
  EXPECT_EQ(h.label_count, 1);
  // The one label is read from index 1, so the reader fills label slots starting at 1, not 0.
  EXPECT_EQ(x87::Ld(WidenSixByte(h.labels[1]->x)), 0.5L);
  EXPECT_EQ(h.labels[1]->text.view(), "L");
  EXPECT_EQ(h.line_count, 3);
  EXPECT_EQ(h.point_count, 7);
}

// The writer: 17 icons are rejected after the -2 and count lines; a file
// not open for writing is run-time error 105 at the first line.
TEST(TryWritePlotHeader, RejectionAndIoError) {
  TempDir dir;
  OwnedHeader owned;
  owned.header.has_icons = true;
  // 17 is one icon more than the 16 the rejection message allows.
  owned.header.icon_count = 17;
  runtime::IoState io;
  runtime::TextFile out{io};
  runtime::AssignFile(out, dir.File("out.dat"));
  runtime::OpenForWriting(out);
  runtime::Outcome got = TryWritePlotHeader(out, owned.header);
  runtime::CloseFile(out);
  EXPECT_EQ(got.kind, runtime::Outcome::Kind::kRefused);
  EXPECT_EQ(got.message, kWrittenIcons);
  // The writer puts out the -2 line and the count line before it checks the count, so the file
  // holds exactly those two lines and no icon lines.
  EXPECT_EQ(ReadFile(dir.File("out.dat")), "-2\r\n17\r\n");

  // closed is never assigned or opened. Writing to it must give run-time error 105 in the Outcome,
  // while io.error stays 0.
  runtime::TextFile closed{io};
  got = TryWritePlotHeader(closed, owned.header);
  EXPECT_EQ(got.kind, runtime::Outcome::Kind::kRuntimeError);
  EXPECT_EQ(got.code, 105);
  EXPECT_EQ(io.error, 0);
}

}  // namespace
}  // namespace plotfile
