// The plot file header read and written back: golden pairs golden/NAME.in
// (a header, then one data line) and golden/NAME.out (what the writer makes
// of it, CR LF line ends). The rejections are in endings_test.cpp.
#include "plotfile/header.h"
#include "plotfile/sixbyte.h"

#include <gtest/gtest.h>

#include <string>

#include "child.h"
#include "runtime/textfile.h"

namespace plotfile {
namespace {

using plotfile_test::ReadFile;
using plotfile_test::TempDir;
using plotfile_test::WriteFile;

// A header real's value (40 significant bits: exact as a double).
double Widened(SixByteReal value) { return textnum::ToDouble(WidenSixByte(value)).value; }

// The label records live for the whole run in the programs; a test
// releases them itself so the leak checker stays quiet.
struct LabelReleaser {
  PlotHeader& header;
  ~LabelReleaser() {
    for (PlotLabel*& label : header.labels) {
      delete label;
      label = nullptr;
    }
  }
};
struct OwnedHeader {
  PlotHeader header;
  LabelReleaser releaser{header};
  OwnedHeader() { EXPECT_TRUE(TryInitPlotHeader(header).done()); }
};

struct RoundTrip {
  std::string written;    // the writer's output
  std::string next_line;  // the first line after the header
};

// Reads the header of in_path into header, writes it to a file, and
// returns that file and the line the reader stopped at.
RoundTrip ReadAndWrite(const std::string& in_path, PlotHeader& header) {
  TempDir dir;
  std::string out_path = dir.File("out.dat");
  runtime::IoState io;
  runtime::TextFile in{io}, out{io};
  runtime::AssignFile(in, in_path);
  runtime::OpenForReading(in);
  EXPECT_EQ(io.error, 0);
  EXPECT_TRUE(TryReadPlotHeader(in, header).done());
  RoundTrip result;
  textnum::ShortText line;
  runtime::ReadText(in, line);
  result.next_line = std::string(line.view());
  runtime::CloseFile(in);
  runtime::AssignFile(out, out_path);
  runtime::OpenForWriting(out);
  EXPECT_TRUE(TryWritePlotHeader(out, header).done());
  runtime::CloseFile(out);
  EXPECT_EQ(runtime::FetchIoError(io), 0);
  result.written = ReadFile(out_path);
  return result;
}

std::string Golden(const std::string& name) { return std::string(PLOTFILE_GOLDEN_DIR) + "/" + name; }

TEST(PlotHeaderGolden, ReadAndWrittenBackByteForByte) {
  const char* names[] = {
      "worked_example",     // every block, as in the format's description
      "no_blocks",          // only the two counts
      "icons_16",           // the most icons accepted
      "icons_zero",         // no icon lines; -2 and 0 written back
      "icons_negative",     // no icon lines; the count written back unchanged
      "labels_zero",        // accepted, not written back
      "labels_25",          // every label slot in use
      "empty_lines",        // empty lines before numbers, empty texts, words after numbers
      "reals",              // six-byte precision, underflow to 0, the top of the range
      "count_low_16_bits",  // 65537 icons is 1 icon
      "long_title",         // a 300-character line keeps 255
      "skipped_block",      // the -5 block read past and never written
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::string expected = ReadFile(Golden(name) + ".out");
    ASSERT_FALSE(expected.empty());
    OwnedHeader h;
    RoundTrip r = ReadAndWrite(Golden(name) + ".in", h.header);
    EXPECT_EQ(r.written, expected);
    EXPECT_EQ(r.next_line, "0.5 first data line") << "the reader must stop at the first data line";
  }
}

TEST(PlotHeaderGolden, WorkedExampleFields) {
  OwnedHeader h;
  ReadAndWrite(Golden("worked_example.in"), h.header);
  const PlotHeader& p = h.header;
  EXPECT_TRUE(p.has_titles);
  EXPECT_EQ(p.title1, "First title");
  EXPECT_EQ(p.title2, "Second title");
  EXPECT_TRUE(p.has_icons);
  EXPECT_EQ(p.icon_count, 2);
  EXPECT_EQ(p.icons[2], "icon line two");
  EXPECT_TRUE(p.has_values);
  EXPECT_EQ(Widened(p.values[2]), 360.0);
  EXPECT_EQ(Widened(p.values[3]), 0x1.999999999ap-4);  // 0.1 in 40 bits
  EXPECT_EQ(p.label_count, 1);
  EXPECT_EQ(p.labels[1]->text, "Peak");
  EXPECT_EQ(Widened(p.labels[1]->x), 12.5);
  EXPECT_EQ(Widened(p.labels[1]->y), -3.25);
  EXPECT_TRUE(p.has_skipped_block);
  EXPECT_EQ(p.line_count, 3);
  EXPECT_EQ(p.point_count, 181);
}

TEST(PlotHeader, NoOptionalBlocks) {
  OwnedHeader h;
  ReadAndWrite(Golden("no_blocks.in"), h.header);
  EXPECT_FALSE(h.header.has_titles);
  EXPECT_FALSE(h.header.has_icons);
  EXPECT_FALSE(h.header.has_values);
  EXPECT_FALSE(h.header.has_skipped_block);
  EXPECT_EQ(h.header.label_count, 0);
}

// Which lines end a -5 block: the first character, upper-cased, is E.
TEST(PlotHeader, SkippedBlockTerminators) {
  struct Case {
    const char* block;  // the lines after -5, before "4" and "9"
    bool ends_at_first_line;
  };
  const Case cases[] = {
      {"END\r\n", true},
      {"end\r\n", true},
      {"Every\r\n", true},
      {"e\r\n", true},
      {" END\r\nE\r\n", false},  // a blank before END
      {"\r\nE\r\n", false},      // an empty line
      {"-1\r\nE\r\n", false},    // numbers are text inside the block
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    TempDir dir;
    std::string in = dir.File("in.dat");
    WriteFile(in, std::string("-5\r\n") + c.block + "4\r\n9\r\n0.5 first data line\r\n");
    OwnedHeader h;
    RoundTrip r = ReadAndWrite(in, h.header);
    EXPECT_TRUE(h.header.has_skipped_block);
    EXPECT_EQ(r.written, "4\r\n9\r\n");
    EXPECT_EQ(r.next_line, "0.5 first data line");
  }
  // And where the first line does not end the block, it really is read past:
  // the same lines without the closing E make the block run on.
  TempDir dir;
  std::string in = dir.File("in.dat");
  WriteFile(in, "-5\r\n END\r\n4\r\nE\r\n9\r\n7\r\n0.5 first data line\r\n");
  OwnedHeader h;
  RoundTrip r = ReadAndWrite(in, h.header);
  EXPECT_EQ(r.written, "9\r\n7\r\n");
}

TEST(PlotHeader, WriterNeverWritesASkippedBlock) {
  OwnedHeader h;
  h.header.has_skipped_block = true;
  h.header.line_count = 2;
  h.header.point_count = 3;
  TempDir dir;
  std::string path = dir.File("out.dat");
  runtime::IoState io;
  runtime::TextFile out{io};
  runtime::AssignFile(out, path);
  runtime::OpenForWriting(out);
  EXPECT_TRUE(TryWritePlotHeader(out, h.header).done());
  runtime::CloseFile(out);
  ASSERT_EQ(runtime::FetchIoError(io), 0);
  EXPECT_EQ(ReadFile(path), "2\r\n3\r\n");
}

// Only the presence flags and label_count are reset by the reader; what an
// absent block would hold stays as it was.
TEST(PlotHeader, AbsentBlocksKeepTheirFields) {
  OwnedHeader h;
  h.header.title1.Assign("kept");
  h.header.icon_count = 3;
  h.header.label_count = 2;
  h.header.has_titles = true;
  TempDir dir;
  std::string in = dir.File("in.dat");
  WriteFile(in, "5\r\n6\r\n0.5 first data line\r\n");
  RoundTrip r = ReadAndWrite(in, h.header);
  EXPECT_FALSE(h.header.has_titles);
  EXPECT_EQ(h.header.title1, "kept");
  EXPECT_EQ(h.header.icon_count, 3);
  EXPECT_EQ(h.header.label_count, 0);
  EXPECT_EQ(r.written, "5\r\n6\r\n");
}

TEST(InitPlotHeader, ResetsTheRecordAndCreates25Labels) {
  PlotHeader header;
  header.has_titles = header.has_icons = header.has_values = header.has_skipped_block = true;
  header.title1.Assign("x");
  header.title2.Assign("y");
  header.icon_count = 4;
  header.label_count = 5;
  header.line_count = 6;
  header.point_count = 7;
  header.values[1].bytes[0] = 0x81;
  LabelReleaser releaser{header};
  EXPECT_TRUE(TryInitPlotHeader(header).done());

  EXPECT_FALSE(header.has_titles || header.has_icons || header.has_values || header.has_skipped_block);
  EXPECT_TRUE(header.title1.empty() && header.title2.empty());
  EXPECT_EQ(header.icon_count, 0);
  EXPECT_EQ(header.label_count, 0);
  EXPECT_EQ(header.line_count, 0);
  EXPECT_EQ(header.point_count, 0);
  EXPECT_EQ(header.values[1].bytes[0], 0);
  for (int i = 1; i <= kMaxLabels; ++i) {
    const PlotLabel* label = header.labels[i];
    ASSERT_NE(label, nullptr) << i;
    EXPECT_TRUE(label->text.empty());
    EXPECT_EQ(Widened(label->x), 0.0);
    EXPECT_EQ(Widened(label->y), 0.0);
    for (int j = 1; j < i; ++j) EXPECT_NE(header.labels[j], label) << "each label is a record of its own";
  }
}

}  // namespace
}  // namespace plotfile
