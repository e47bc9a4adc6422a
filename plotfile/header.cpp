// The plot file header: blocks -1 .. -5, then the line and point counts.
// Every item read is followed by SkipLine and CheckIoError, every line
// written by CheckIoError, so an I/O error or an invalid number ends the
// program with its run-time error at the item where it happened.
//
// Rejections end the program with exit code 1: a header that cannot be read
// or written is a failure, and a zero exit would report it as a success.
#include "plotfile/header.h"

#include <new>
#include <string_view>

#include "plotfile/flags.h"
#include "runtime/termination.h"
#include "textnum/low16.h"

namespace plotfile {
namespace {

using runtime::TextFile;

constexpr int kOutOfMemory = 203;
constexpr int kRejected = 1;

void WriteConsoleLine(std::string_view text) {
  runtime::WriteText(runtime::ConsoleOutput(), text);
  runtime::WriteLineEnd(runtime::ConsoleOutput());
}

[[noreturn]] void RejectReadIcons() {
  WriteConsoleLine("");
  WriteConsoleLine("The data file specifies more than the allowed 16 icon specifiers.");
  runtime::HaltProgram(kRejected);
}

// More labels than the header has slots: the file is rejected rather than
// read in part, so a converted file never silently loses labels.
[[noreturn]] void RejectLabels() {
  WriteConsoleLine("");
  WriteConsoleLine("The data file specifies more than the allowed 25 labels.");
  runtime::HaltProgram(kRejected);
}

[[noreturn]] void RejectLineCount() {
  WriteConsoleLine("The data file contains erroneous information; the number of lines is less");
  WriteConsoleLine("than 1, and is not a valid plot file \"flag\".");
  runtime::HaltProgram(kRejected);
}

[[noreturn]] void RejectWrittenIcons() {
  WriteConsoleLine("");
  WriteConsoleLine("The data file record specifies more than the allowed 16 icon specifiers.");
  runtime::HaltProgram(kRejected);
}

// A number line: blanks and empty lines in front are passed over, whatever
// follows the number on its line is dropped.
std::int32_t ReadIntegerLine(TextFile& file) {
  std::int32_t value = runtime::ReadInteger(file);
  runtime::SkipLine(file);
  runtime::CheckIoError();
  return value;
}

// The 16-bit counts keep the low 16 bits of the 32-bit number, as signed.
std::int16_t ReadCountLine(TextFile& file) { return textnum::Low16(ReadIntegerLine(file)); }

SixByteReal ReadRealLine(TextFile& file) {
  long double value = runtime::ReadReal(file);
  runtime::SkipLine(file);
  runtime::CheckIoError();
  return ExtendedToSixByte(value);
}

// A text line, taken whole (its first 255 characters).
void ReadTextLine(TextFile& file, textnum::ShortText& text) {
  runtime::ReadText(file, text, textnum::ShortText::kMax);
  runtime::SkipLine(file);
  runtime::CheckIoError();
}

void WriteIntegerLine(TextFile& file, std::int32_t value) {
  runtime::WriteInteger(file, value, 0);
  runtime::WriteLineEnd(file);
  runtime::CheckIoError();
}

// The 23-character exponent form of the six-byte value widened exactly.
void WriteRealLine(TextFile& file, SixByteReal value) {
  runtime::WriteReal(file, SixByteToExtended(value), 23, -1);
  runtime::WriteLineEnd(file);
  runtime::CheckIoError();
}

void WriteTextLine(TextFile& file, const textnum::ShortText& text) {
  runtime::WriteText(file, text.view());
  runtime::WriteLineEnd(file);
  runtime::CheckIoError();
}

}  // namespace

void InitPlotHeader(PlotHeader& header) {
  header.has_titles = false;
  header.has_icons = false;
  header.has_values = false;
  header.has_skipped_block = false;
  header.title1.Clear();
  header.title2.Clear();
  header.icon_count = 0;
  header.label_count = 0;
  header.line_count = 0;
  header.point_count = 0;
  for (int i = 1; i <= 4; ++i) header.values[i] = SixByteReal{};
  // The label records live as long as the program; nothing releases them.
  for (int i = 1; i <= kMaxLabels; ++i) {
    PlotLabel* label = new (std::nothrow) PlotLabel;
    if (label == nullptr) runtime::RaiseRuntimeErrorHere(kOutOfMemory);
    label->text.Clear();
    label->x = SixByteReal{};
    label->y = SixByteReal{};
    header.labels[i] = label;
  }
}

void ReadPlotHeader(TextFile& file, PlotHeader& header) {
  header.has_titles = false;
  header.has_icons = false;
  header.has_values = false;
  header.has_skipped_block = false;

  // Each block is recognised by the number just read, so a flag out of
  // order (or repeated) is taken as the line count and rejected below.
  std::int32_t flag = ReadIntegerLine(file);

  if (flag == FlagNumber(BlockFlag::kTitles)) {
    header.has_titles = true;
    ReadTextLine(file, header.title1);
    ReadTextLine(file, header.title2);
    flag = ReadIntegerLine(file);
  }

  if (flag == FlagNumber(BlockFlag::kIcons)) {
    header.has_icons = true;
    std::int16_t count = ReadCountLine(file);
    if (count > kMaxIcons) RejectReadIcons();
    header.icon_count = count;
    for (int i = 1; i <= count; ++i) ReadTextLine(file, header.icons[i]);
    flag = ReadIntegerLine(file);
  }

  if (flag == FlagNumber(BlockFlag::kValues)) {
    header.has_values = true;
    for (int i = 1; i <= 4; ++i) header.values[i] = ReadRealLine(file);
    flag = ReadIntegerLine(file);
  }

  header.label_count = 0;
  if (flag == FlagNumber(BlockFlag::kLabels)) {
    std::int16_t count = ReadCountLine(file);
    if (count > kMaxLabels) RejectLabels();
    header.label_count = count;  // 0 or negative: no labels, none written
    for (int i = 1; i <= count; ++i) {
      PlotLabel& label = *header.labels[i];
      label.x = ReadRealLine(file);
      label.y = ReadRealLine(file);
      ReadTextLine(file, label.text);
    }
    flag = ReadIntegerLine(file);
  }

  if (flag == FlagNumber(BlockFlag::kSkipped)) {
    header.has_skipped_block = true;
    // Up to and including a line that begins with E or e. A block that runs
    // to the end of the text stops there; the line count then reads as 0
    // and the file is rejected by the line count check.
    textnum::ShortText line;
    while (!runtime::AtEndOfText(file)) {
      ReadTextLine(file, line);
      if (!line.empty() && (line[0] == 'E' || line[0] == 'e')) break;
    }
    flag = ReadIntegerLine(file);
  }

  header.line_count = flag;
  if (header.line_count < 1) RejectLineCount();
  header.point_count = ReadIntegerLine(file);  // not tested
}

void WritePlotHeader(TextFile& file, const PlotHeader& header) {
  if (header.has_titles) {
    WriteIntegerLine(file, FlagNumber(BlockFlag::kTitles));
    WriteTextLine(file, header.title1);
    WriteTextLine(file, header.title2);
  }
  if (header.has_icons) {
    WriteIntegerLine(file, FlagNumber(BlockFlag::kIcons));
    WriteIntegerLine(file, header.icon_count);
    if (header.icon_count > kMaxIcons) RejectWrittenIcons();
    for (int i = 1; i <= header.icon_count; ++i) WriteTextLine(file, header.icons[i]);
  }
  if (header.has_values) {
    WriteIntegerLine(file, FlagNumber(BlockFlag::kValues));
    for (int i = 1; i <= 4; ++i) WriteRealLine(file, header.values[i]);
  }
  if (header.label_count > 0) {
    WriteIntegerLine(file, FlagNumber(BlockFlag::kLabels));
    WriteIntegerLine(file, header.label_count);
    for (int i = 1; i <= header.label_count; ++i) {
      const PlotLabel& label = *header.labels[i];
      WriteRealLine(file, label.x);
      WriteRealLine(file, label.y);
      WriteTextLine(file, label.text);
    }
  }
  // A -5 block is never written.
  WriteIntegerLine(file, header.line_count);
  WriteIntegerLine(file, header.point_count);
}

}  // namespace plotfile
