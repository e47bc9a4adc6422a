// The plot file header: blocks -1 .. -5, then the line and point counts.
// Every item read is followed by SkipLine and a look at the pending error,
// every line written by that look, so an I/O error or an invalid number
// stops the reading or writing at the item where it happened, and the call
// returns it as its outcome, located at its caller.
//
// Rejections are refusals with exit code 1: a header that cannot be read
// or written is a failure, and a zero exit would report it as a success.
#include "plotfile/header.h"

#include <new>
#include <string_view>

#include "plotfile/flags.h"
#include "textnum/low16.h"

namespace plotfile {
namespace {

using runtime::Outcome;

using runtime::TextFile;

constexpr int kOutOfMemory = 203;

constexpr std::string_view kReadIconsMessage =
    "\nThe data file specifies more than the allowed 16 icon specifiers.";
// More labels than the header has slots: the file is rejected rather than
// read in part, so a converted file never silently loses labels.
constexpr std::string_view kLabelsMessage = "\nThe data file specifies more than the allowed 25 labels.";
constexpr std::string_view kLineCountMessage =
    "The data file contains erroneous information; the number of lines is less\n"
    "than 1, and is not a valid plot file \"flag\".";
constexpr std::string_view kWrittenIconsMessage =
    "\nThe data file record specifies more than the allowed 16 icon specifiers.";

// The I/O error an item left pending in the file's state, taken back as a
// run-time error; a stop the text files met (the break key at a refill)
// comes back as itself.
Outcome TakeIoError(TextFile& file) {
  if (const Outcome stop = runtime::PendingStop(*file.io); stop.ends()) return stop;
  const std::uint16_t error = runtime::FetchIoError(*file.io);
  return error != 0 ? Outcome::RuntimeError(error) : Outcome{};
}

// The items of a text file, each followed by SkipLine: blanks and empty
// lines in front of a number are passed over, whatever follows a number on
// its line is dropped; a text line is taken whole (its first 255
// characters). A broken count rule is refused with the legacy message and
// noted, so that the count the header has no room for is not kept.
class FileItems final : public HeaderItems {
 public:
  FileItems(TextFile& file, PlotHeader& header) : file_(file), header_(header) {}
  bool too_many_icons = false;
  bool too_many_labels = false;

  Outcome Integer(std::int32_t& value) override {
    value = runtime::ReadInteger(file_);
    runtime::SkipLine(file_);
    return TakeIoError(file_);
  }
  Outcome Title(int which) override { return Text(which == 1 ? header_.title1 : header_.title2); }
  Outcome Icon(int i) override { return Text(header_.icons[i]); }
  Outcome Value(int i) override { return Real(header_.values[i]); }
  Outcome Label(int i) override {
    PlotLabel& label = *header_.labels[i];
    Outcome f;
    if ((f = Real(label.x)).ends() || (f = Real(label.y)).ends()) return f;
    return Text(label.text);
  }
  // A -5 block that runs to the end of the text stops there; the line count
  // then reads as 0 and is rejected.
  Outcome SkippedLine(bool& begins_with_e, bool& at_end) override {
    at_end = runtime::AtEndOfText(file_);
    if (at_end) return Outcome::Done();
    textnum::ShortText line;
    if (const Outcome read = Text(line); read.ends()) return read;
    begins_with_e = !line.empty() && (line[0] == 'E' || line[0] == 'e');
    return Outcome::Done();
  }
  Outcome Reject(HeaderRule rule) override {
    switch (rule) {
      case HeaderRule::kAtMost16Icons:
        too_many_icons = true;
        return Outcome::Refused(1, kReadIconsMessage);
      case HeaderRule::kAtMost25Labels:
        too_many_labels = true;
        return Outcome::Refused(1, kLabelsMessage);
      case HeaderRule::kLineCountAtLeast1:
        break;
    }
    return Outcome::Refused(1, kLineCountMessage);
  }

 private:
  Outcome Text(textnum::ShortText& text) {
    runtime::ReadText(file_, text, textnum::ShortText::kMax);
    runtime::SkipLine(file_);
    return TakeIoError(file_);
  }
  Outcome Real(SixByteReal& out) {
    const textnum::Extended value = runtime::ReadRealExtended(file_);
    runtime::SkipLine(file_);
    if (const Outcome read = TakeIoError(file_); read.ends()) return read;
    const SixByteResult six = NarrowToSixByte(value);
    out = six.value;
    return six.outcome;
  }

  TextFile& file_;
  PlotHeader& header_;
};

Outcome WriteIntegerLine(TextFile& file, std::int32_t value) {
  runtime::WriteInteger(file, value, 0);
  runtime::WriteLineEnd(file);
  return TakeIoError(file);
}

Outcome WriteFlagLine(TextFile& file, BlockFlag flag) { return WriteIntegerLine(file, FlagNumber(flag)); }

// The 23-character exponent form of the six-byte value widened exactly.
Outcome WriteRealLine(TextFile& file, SixByteReal value) {
  runtime::WriteReal(file, WidenSixByte(value), 23, -1);
  runtime::WriteLineEnd(file);
  return TakeIoError(file);
}

Outcome WriteTextLine(TextFile& file, const textnum::ShortText& text) {
  runtime::WriteText(file, text.view());
  runtime::WriteLineEnd(file);
  return TakeIoError(file);
}

// The blocks before the line count; flag is the number read after them.
// Each block is recognised by the number just read, so a flag out of order
// (or repeated) is taken as the line count and rejected after.
Outcome WalkBlocks(HeaderItems& items, HeaderShape& shape, std::int32_t& flag) {
  Outcome f;
  if ((f = items.Integer(flag)).ends()) return f;
  if (flag == FlagNumber(BlockFlag::kTitles)) {
    shape.has_titles = true;
    if ((f = items.Title(1)).ends() || (f = items.Title(2)).ends() || (f = items.Integer(flag)).ends()) return f;
  }
  std::int32_t count = 0;
  if (flag == FlagNumber(BlockFlag::kIcons)) {
    shape.has_icons = true;
    if ((f = items.Integer(count)).ends()) return f;
    shape.icon_count = textnum::Low16(count);
    if (shape.icon_count > kMaxIcons) return items.Reject(HeaderRule::kAtMost16Icons);
    for (int i = 1; i <= shape.icon_count; ++i) {
      if ((f = items.Icon(i)).ends()) return f;
    }
    if ((f = items.Integer(flag)).ends()) return f;
  }
  if (flag == FlagNumber(BlockFlag::kValues)) {
    shape.has_values = true;
    for (int i = 1; i <= 4; ++i) {
      if ((f = items.Value(i)).ends()) return f;
    }
    if ((f = items.Integer(flag)).ends()) return f;
  }
  if (flag == FlagNumber(BlockFlag::kLabels)) {
    shape.has_labels = true;
    if ((f = items.Integer(count)).ends()) return f;
    shape.label_count = textnum::Low16(count);  // 0 or negative: no labels
    if (shape.label_count > kMaxLabels) return items.Reject(HeaderRule::kAtMost25Labels);
    for (int i = 1; i <= shape.label_count; ++i) {
      if ((f = items.Label(i)).ends()) return f;
    }
    if ((f = items.Integer(flag)).ends()) return f;
  }
  if (flag == FlagNumber(BlockFlag::kSkipped)) {
    shape.has_skipped_block = true;
    bool begins_with_e = false, at_end = false;
    while (!begins_with_e) {
      if ((f = items.SkippedLine(begins_with_e, at_end)).ends()) return f;
      if (at_end) break;
    }
    if ((f = items.Integer(flag)).ends()) return f;
  }
  return Outcome::Done();
}

}  // namespace

Outcome WalkPlotHeader(HeaderItems& items, HeaderShape& shape) {
  shape = HeaderShape{};
  std::int32_t flag = 0;
  if (const Outcome blocks = WalkBlocks(items, shape, flag); blocks.ends()) return blocks;
  shape.line_count = flag;
  if (shape.line_count < 1) return items.Reject(HeaderRule::kLineCountAtLeast1);
  return items.Integer(shape.point_count);  // not tested
}

namespace {

Outcome InitPlotHeaderSteps(PlotHeader& header) {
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
    if (label == nullptr) return Outcome::RuntimeError(kOutOfMemory);
    label->text.Clear();
    label->x = SixByteReal{};
    label->y = SixByteReal{};
    header.labels[i] = label;
  }
  return {};
}

Outcome ReadPlotHeaderSteps(TextFile& file, PlotHeader& header) {
  FileItems items(file, header);
  HeaderShape shape;
  const Outcome walked = WalkPlotHeader(items, shape);
  header.has_titles = shape.has_titles;
  header.has_icons = shape.has_icons;
  header.has_values = shape.has_values;
  header.has_skipped_block = shape.has_skipped_block;
  // A count the header has no room for is not kept.
  if (shape.has_icons) header.icon_count = items.too_many_icons ? 0 : shape.icon_count;
  header.label_count = items.too_many_labels ? 0 : shape.label_count;
  header.line_count = shape.line_count;
  header.point_count = shape.point_count;
  return walked;
}

Outcome WritePlotHeaderSteps(TextFile& file, const PlotHeader& header) {
  Outcome f;
  if (header.has_titles) {
    if ((f = WriteFlagLine(file, BlockFlag::kTitles)).ends() || (f = WriteTextLine(file, header.title1)).ends() ||
        (f = WriteTextLine(file, header.title2)).ends()) {
      return f;
    }
  }
  if (header.has_icons) {
    if ((f = WriteFlagLine(file, BlockFlag::kIcons)).ends() ||
        (f = WriteIntegerLine(file, header.icon_count)).ends()) {
      return f;
    }
    if (header.icon_count > kMaxIcons) return Outcome::Refused(1, kWrittenIconsMessage);
    for (int i = 1; i <= header.icon_count; ++i) {
      if ((f = WriteTextLine(file, header.icons[i])).ends()) return f;
    }
  }
  if (header.has_values) {
    if ((f = WriteFlagLine(file, BlockFlag::kValues)).ends()) return f;
    for (int i = 1; i <= 4; ++i) {
      if ((f = WriteRealLine(file, header.values[i])).ends()) return f;
    }
  }
  if (header.label_count > 0) {
    if ((f = WriteFlagLine(file, BlockFlag::kLabels)).ends() ||
        (f = WriteIntegerLine(file, header.label_count)).ends()) {
      return f;
    }
    for (int i = 1; i <= header.label_count; ++i) {
      const PlotLabel& label = *header.labels[i];
      if ((f = WriteRealLine(file, label.x)).ends() || (f = WriteRealLine(file, label.y)).ends() ||
          (f = WriteTextLine(file, label.text)).ends()) {
        return f;
      }
    }
  }
  // A -5 block is never written.
  if ((f = WriteIntegerLine(file, header.line_count)).ends()) return f;
  return WriteIntegerLine(file, header.point_count);
}

}  // namespace

// The value forms are located at their callers.
__attribute__((noinline)) Outcome TryInitPlotHeader(PlotHeader& header) {
  return InitPlotHeaderSteps(header).Located(RUNTIME_CALLER_ADDRESS());
}

__attribute__((noinline)) Outcome TryReadPlotHeader(TextFile& file, PlotHeader& header) {
  return ReadPlotHeaderSteps(file, header).Located(RUNTIME_CALLER_ADDRESS());
}

__attribute__((noinline)) Outcome TryWritePlotHeader(TextFile& file, const PlotHeader& header) {
  return WritePlotHeaderSteps(file, header).Located(RUNTIME_CALLER_ADDRESS());
}

}  // namespace plotfile
