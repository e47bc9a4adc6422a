#include "plotsvg/reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plotfile/extract.h"
#include "plotfile/header.h"
#include "plotfile/scatter.h"
#include "platform/fileio.h"
#include "platform/outfile.h"
#include "textnum/extended.h"
#include "textnum/format.h"
#include "textnum/parse.h"
#include "runtime/outcome.h"
#include "runtime/textfile.h"

namespace plotsvg {
namespace {

using runtime::Outcome;
using textnum::ShortText;

// A file that could not be read: error says why, in the caller's line.
constexpr Outcome kNotRead = Outcome::Refused(1, {});

// The input is read through one large buffer (on the heap: a scatter file
// of 1000 curves is some 200 MB).
constexpr std::uint32_t kReadBufferSize = 1u << 18;

// The line shapes of the plot file formats, from their one home.
using plotfile::FirstWord;
using plotfile::IsFlagLine;
using plotfile::IsMarkerLine;
using plotfile::WordToInteger;

bool IsNaN(textnum::Extended x) { return x.exponent_field() == 0x7FFF && (x.significand() << 1) != 0; }

// |x| at or beyond the double overflow threshold, where a double would
// overflow (false for a NaN).
// (The magnitudes of the encodings order as their exponent field and
// significand; the NaNs, with field 0x7FFF and more than the integer bit,
// are left out.)
bool PastDoubleRange(textnum::Extended x) {
  constexpr textnum::ExtendedBits kThreshold = textnum::kDoubleOverflowBits;
  const int field = x.exponent_field();
  if (field != kThreshold.sign_exponent) return field > kThreshold.sign_exponent && !IsNaN(x);
  return x.significand() >= kThreshold.significand;
}

enum class RealStatus : std::uint8_t { kOk, kNotANumber, kOutOfRange };

// Only the first 64 characters of a real word count.
RealStatus WordToReal(std::string_view word, double* value) {
  if (word.empty()) return RealStatus::kNotANumber;
  if (word.size() > 64) word = word.substr(0, 64);
  textnum::Extended extended;
  if (!textnum::ExponentFormToReal(word, &extended) && textnum::TextToReal(word, &extended) != 0) {
    return RealStatus::kNotANumber;
  }
  if (PastDoubleRange(extended)) return RealStatus::kOutOfRange;
  *value = textnum::ToDouble(extended).value;
  return RealStatus::kOk;
}

// ---------------------------------------------------------------------------
// Lines of the text file: what ReadText gives up to the next CR or LF (at
// most 255 characters), then SkipLine, so CR LF, CR and LF all end a line
// and a line keeps its first 255 characters. A line that lies whole in the
// buffer (the usual case) is not copied.

// The file's buffer, freed with the reader.
struct ReadBuffer {
  char* data = nullptr;
  ReadBuffer() = default;
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  ~ReadBuffer() { std::free(data); }
};

struct LineReader {
  explicit LineReader(runtime::IoState& io) : file(io) {}
  runtime::TextFile file;
  ReadBuffer buffer;
  ShortText line;                // a line read by the general calls
  std::string_view view;         // the current line: in the buffer, in line or in record
  std::int64_t line_number = 0;  // its number, from 1
  bool pushed_back = false;      // the next NextLine gives the same line again
  std::uint16_t io_error = 0;    // the read failed with this DOS error
  StopPoll poll = nullptr;
  bool stopped = false;          // poll stopped the read: no line is given any more
  // While the kind of the file is not known, every line handed out is also
  // kept in record, each ended by '\n' (which no line holds); a second
  // reading from the start takes them from there (replay_at up to
  // replay_end) before the further lines of the file. So the input is read
  // once, and a FIFO or a pipe is drawn as a disk file is.
  bool recording = false;
  bool record_failed = false;    // memory ran out: no second reading
  PodArray<char> record;
  std::size_t replay_at = 0;
  std::size_t replay_end = 0;
};

// Asks poll whether to stop; once it said so, every later ask says so too.
bool Stopped(LineReader& r) {
  if (!r.stopped && r.poll != nullptr && r.poll()) r.stopped = true;
  return r.stopped;
}

// A line is given, unless poll stops the read here.
bool EndLine(LineReader& r) {
  ++r.line_number;
  return (r.line_number & 0xFFFF) != 0 || !Stopped(r);
}

// A line of the file itself: kept while recording.
bool Deliver(LineReader& r) {
  if (r.recording && !r.record_failed &&
      (!r.record.Append(r.view.data(), r.view.size()) || !r.record.Push('\n'))) {
    r.record_failed = true;
  }
  return EndLine(r);
}

// The next recorded line, while some are left.
bool Replay(LineReader& r) {
  const char* start = r.record.data + r.replay_at;
  const void* lf = std::memchr(start, '\n', r.replay_end - r.replay_at);
  std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
  r.view = std::string_view(start, length);
  r.replay_at += length + 1;
  return EndLine(r);
}

// Reading starts again at the first line: the recorded lines, then the file.
void Rewind(LineReader& r) {
  r.recording = false;
  r.replay_at = 0;
  r.replay_end = r.record.size;
  r.line_number = 0;
  r.pushed_back = false;
}

// The kind is known: nothing more is kept.
void StopRecording(LineReader& r) {
  r.recording = false;
  r.record.Clear();
}

bool TakeIoError(LineReader& r) {
  if (r.file.io->error == 0) return false;
  r.io_error = runtime::FetchIoError(*r.file.io);
  return true;
}

// The next line into r.view; false at the end of the text, on a read error
// (r.io_error) or at a stop (r.stopped). An unterminated last line is a line.
bool NextLine(LineReader& r) {
  if (r.stopped) return false;
  if (r.pushed_back) {
    r.pushed_back = false;
    return true;
  }
  if (r.replay_at < r.replay_end) return Replay(r);
  if (r.io_error != 0) return false;
  const bool at_end = runtime::AtEndOfText(r.file);
  if (TakeIoError(r) || at_end) return false;
  if (runtime::TakeBufferedLine(r.file, r.view)) return Deliver(r);
  runtime::ReadText(r.file, r.line, ShortText::kMax);
  if (TakeIoError(r)) return false;
  runtime::SkipLine(r.file);
  if (TakeIoError(r)) return false;
  r.view = r.line.view();
  return Deliver(r);
}

// The next line that is not blank.
bool NextNonBlankLine(LineReader& r) {
  while (NextLine(r)) {
    if (!plotfile::IsBlankLine(r.view)) return true;
  }
  return false;
}

bool Fail(ReadError& error, std::int64_t line, const char* message) {
  error.line = line;
  std::snprintf(error.message, sizeof error.message, "%s", message);
  return false;
}

// The text has ended (or could not be read) where more was expected; the
// line reported is the one after the last line read.
bool FailAtEnd(const LineReader& r, ReadError& error) {
  if (r.stopped) return false;  // no message: the read ends as break
  if (r.io_error != 0) {
    error.line = r.line_number + 1;
    std::snprintf(error.message, sizeof error.message, "read error: %s", DosErrorText(r.io_error));
    return false;
  }
  return Fail(error, r.line_number + 1, "unexpected end of file");
}

bool ReadIntegerLine(LineReader& r, ReadError& error, std::int32_t* value) {
  if (!NextNonBlankLine(r)) return FailAtEnd(r, error);
  if (!WordToInteger(FirstWord(r.view), value)) {
    return Fail(error, r.line_number, "expected a whole number");
  }
  return true;
}

bool ReadRealLine(LineReader& r, ReadError& error, double* value) {
  if (!NextNonBlankLine(r)) return FailAtEnd(r, error);
  // A line of exactly rondelay's 23-character field needs no word search.
  std::string_view field = r.view;
  textnum::Extended extended;
  if (field.size() == 23 && (field[0] == ' ' || field[0] == '-') &&
      textnum::ExponentFormToReal(field[0] == ' ' ? field.substr(1) : field, &extended) && !PastDoubleRange(extended)) {
    *value = textnum::ToDouble(extended).value;
    return true;
  }
  switch (WordToReal(FirstWord(r.view), value)) {
    case RealStatus::kOk: return true;
    case RealStatus::kOutOfRange: return Fail(error, r.line_number, "number out of range");
    case RealStatus::kNotANumber: break;
  }
  return Fail(error, r.line_number, "expected a number");
}

bool ReadTextLine(LineReader& r, ReadError& error, ShortText& text) {
  if (!NextLine(r)) return FailAtEnd(r, error);
  text.Assign(r.view);
  return true;
}

bool AddLabel(LineReader& r, ReadError& error, Plot& plot, double x, double y,
              const ShortText& text, bool grid) {
  Label label;
  label.x = x;
  label.y = y;
  label.text_offset = plot.text_pool.size;
  label.text_length = text.length;
  label.grid = grid;
  if (!plot.text_pool.Append(text.chars, text.length) || !plot.labels.Push(label)) {
    return Fail(error, r.line_number, "out of memory");
  }
  return true;
}

// A label: x, y and text lines.
bool ReadLabel(LineReader& r, ReadError& error, Plot& plot, bool grid) {
  double x = 0, y = 0;
  ShortText text;
  return ReadRealLine(r, error, &x) && ReadRealLine(r, error, &y) &&
         ReadTextLine(r, error, text) && AddLabel(r, error, plot, x, y, text, grid);
}

// The header's items as plotsvg reads them: lines with their numbers, the
// reals as doubles, the labels into the picture; the end of the text
// anywhere in the header is an error. The order of the blocks and their
// counts are plotfile's. An item that fails fills error and ends the walk
// with a silent refusal; so does a broken count rule, reported at the line
// just read (the count or the line count). A header holds at most 25
// labels; a file that gives more is rejected rather than drawn in part.
class HeaderLines final : public plotfile::HeaderItems {
 public:
  HeaderLines(LineReader& r, ReadError& error, Plot& plot) : r_(r), error_(error), plot_(plot) {}

  Outcome Integer(std::int32_t& value) override { return Item(ReadIntegerLine(r_, error_, &value)); }
  Outcome Title(int which) override {
    return Item(ReadTextLine(r_, error_, which == 1 ? plot_.title1 : plot_.title2));
  }
  Outcome Icon(int) override {
    ShortText icon;
    return Item(ReadTextLine(r_, error_, icon));
  }
  // Four reals whose meaning the picture does not use; they must be numbers.
  Outcome Value(int) override {
    double value = 0;
    return Item(ReadRealLine(r_, error_, &value));
  }
  Outcome Label(int) override { return Item(ReadLabel(r_, error_, plot_, false)); }
  // Passed over up to a line beginning with E or e; the end of the text
  // before it is an error.
  Outcome SkippedLine(bool& begins_with_e, bool& at_end) override {
    at_end = false;
    if (!NextLine(r_)) return Item(FailAtEnd(r_, error_));
    begins_with_e = !r_.view.empty() && (r_.view[0] == 'E' || r_.view[0] == 'e');
    return Outcome::Done();
  }
  Outcome Reject(plotfile::HeaderRule rule) override {
    switch (rule) {
      case plotfile::HeaderRule::kAtMost16Icons: return Item(Fail(error_, r_.line_number, "more than 16 icon lines"));
      case plotfile::HeaderRule::kAtMost25Labels: return Item(Fail(error_, r_.line_number, "more than 25 labels"));
      case plotfile::HeaderRule::kLineCountAtLeast1: break;
    }
    return Item(Fail(error_, r_.line_number, "the number of lines is less than 1"));
  }

 private:
  // error holds what went wrong.
  static Outcome Item(bool read) { return read ? Outcome::Done() : kNotRead; }

  LineReader& r_;
  ReadError& error_;
  Plot& plot_;
};

bool ReadHeader(LineReader& r, Plot& plot, ReadError& error) {
  HeaderLines items(r, error, plot);
  plotfile::HeaderShape shape;
  if (plotfile::WalkPlotHeader(items, shape).ends()) return false;
  plot.has_titles = shape.has_titles;
  if (shape.point_count < 0) return Fail(error, r.line_number, "the number of points is negative");
  plot.line_count = shape.line_count;
  plot.point_count = shape.point_count;
  return true;
}

enum class BodyResult : std::uint8_t { kOk, kFailed, kNotScatter };

BodyResult FailBody(ReadError& error, std::int64_t line, const char* message) {
  Fail(error, line, message);
  return BodyResult::kFailed;
}

// A scatter curve's head as read.
struct CurveHead {
  bool first = false;      // the file's first curve: its count is the header's
  bool has_label = false;  // a label block (-1)
  bool has_style = false;  // a style line (-2 or -3)
  bool has_count = false;
  std::int64_t count = 0;
  std::uint8_t dotted = plotfile::kSolidPattern;
};

// While the first curve's head is read, a line that does not fit means the
// file is not a scatter file; a read error is still a read error, and a
// stop a stop.
BodyResult HeadFailed(const LineReader& r, const CurveHead& head) {
  return head.first && r.io_error == 0 && !r.stopped ? BodyResult::kNotScatter : BodyResult::kFailed;
}

// Step 1a: a label block or a style line, its flag line just read.
bool ReadHeadBlock(LineReader& r, ReadError& error, Plot& plot, plotfile::HeadLine line,
                   CurveHead& head) {
  switch (line) {
    case plotfile::HeadLine::kLabel:
      head.has_label = true;
      return ReadLabel(r, error, plot, true);
    case plotfile::HeadLine::kStyle:
      head.has_style = true;
      return true;
    case plotfile::HeadLine::kStyleValue: {
      head.has_style = true;
      std::int32_t style = 0;
      return ReadIntegerLine(r, error, &style);
    }
    default:
      return true;
  }
}

// Step 1b: the point count line of a curve after the first.
BodyResult TakeCountLine(const LineReader& r, ReadError& error, CurveHead& head) {
  std::int32_t value = 0;
  if (!WordToInteger(FirstWord(r.view), &value)) {
    return FailBody(error, r.line_number, "expected a point count");
  }
  if (value < 0) return FailBody(error, r.line_number, "the number of points is negative");
  head.count = value;
  head.has_count = true;
  return BodyResult::kOk;
}

// Step 1: label blocks, style lines and (after the first curve) the count,
// up to and including the first flag line. Blocks come only before the
// count; the first curve has no count line, and any other line there means
// the file is not a scatter file.
BodyResult ReadHeadBlocks(LineReader& r, ReadError& error, Plot& plot, CurveHead& head) {
  for (;;) {
    if (!NextNonBlankLine(r)) {
      FailAtEnd(r, error);
      return HeadFailed(r, head);
    }
    const plotfile::HeadLine line = plotfile::ClassifyHeadLine(r.view);
    if (line == plotfile::HeadLine::kFlag) {
      if (!head.has_count) return FailBody(error, r.line_number, "expected a point count");
      return BodyResult::kOk;
    }
    if (line != plotfile::HeadLine::kOther && (!head.has_count || head.first)) {
      if (!ReadHeadBlock(r, error, plot, line, head)) return HeadFailed(r, head);
      continue;
    }
    if (head.first) return BodyResult::kNotScatter;
    if (head.has_count) return FailBody(error, r.line_number, "expected \"y\" or \"n\"");
    BodyResult counted = TakeCountLine(r, error, head);
    if (counted != BodyResult::kOk) return counted;
  }
}

// Step 2: the second flag line.
BodyResult ReadSecondFlag(LineReader& r, ReadError& error) {
  if (!NextNonBlankLine(r)) {
    FailAtEnd(r, error);
    return BodyResult::kFailed;
  }
  if (!IsFlagLine(r.view)) return FailBody(error, r.line_number, "expected \"y\" or \"n\"");
  return BodyResult::kOk;
}

// Step 3: the optional "dotted" line; any other line is given back for the
// points. The end of the text here is no error of its own.
BodyResult ReadDashPattern(LineReader& r, ReadError& error, CurveHead& head) {
  if (!NextNonBlankLine(r)) {
    if (r.io_error == 0 && !r.stopped) return BodyResult::kOk;
    FailAtEnd(r, error);
    return BodyResult::kFailed;
  }
  switch (plotfile::ParseDottedLine(r.view, &head.dotted)) {
    case plotfile::DottedLine::kAbsent:
      r.pushed_back = true;
      return BodyResult::kOk;
    case plotfile::DottedLine::kPattern:
      return BodyResult::kOk;
    case plotfile::DottedLine::kInvalid:
      break;
  }
  return FailBody(error, r.line_number, "expected a dash pattern from 0 to 255");
}

// Step 4: the curve's points, x and y lines.
BodyResult ReadCurvePoints(LineReader& r, ReadError& error, Plot& plot, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    Point point{0, 0};
    if (!ReadRealLine(r, error, &point.x) || !ReadRealLine(r, error, &point.y)) {
      return BodyResult::kFailed;
    }
    if (!plot.points.Push(point)) return FailBody(error, r.line_number, "out of memory");
  }
  return BodyResult::kOk;
}

// Data and grid curves: the curves before the first one whose head has a
// label block or a style line are data; that one and all after it are grid
// curves, thin with a style line, axes without one.
struct CurveSorter {
  bool in_grid = false;
  std::uint32_t data_curves = 0;

  CurveKind KindOf(const CurveHead& head) {
    if (head.has_label || head.has_style) in_grid = true;
    if (!in_grid) return CurveKind::kData;
    return head.has_style ? CurveKind::kGrid : CurveKind::kAxis;
  }
};

BodyResult ReadScatterBody(LineReader& r, Plot& plot, ReadError& error) {
  CurveSorter sorter;
  for (std::int64_t k = 1; k <= plot.line_count; ++k) {
    if (Stopped(r)) return BodyResult::kFailed;
    CurveHead head;
    head.first = k == 1;
    head.has_count = head.first;
    head.count = plot.point_count;
    const std::size_t first_label = plot.labels.size;

    BodyResult result = ReadHeadBlocks(r, error, plot, head);
    if (head.first && result == BodyResult::kOk) StopRecording(r);
    if (result == BodyResult::kOk) result = ReadSecondFlag(r, error);
    if (result == BodyResult::kOk) result = ReadDashPattern(r, error, head);
    if (result != BodyResult::kOk) return result;

    Curve curve;
    curve.first = plot.points.size;
    curve.count = static_cast<std::size_t>(head.count);
    curve.kind = sorter.KindOf(head);
    curve.dotted = head.dotted;
    curve.first_label = first_label;
    curve.label_count = plot.labels.size - first_label;
    if (curve.kind == CurveKind::kData) curve.data_index = sorter.data_curves++;
    result = ReadCurvePoints(r, error, plot, head.count);
    if (result != BodyResult::kOk) return result;
    if (!plot.curves.Push(curve)) return FailBody(error, r.line_number, "out of memory");
  }
  return BodyResult::kOk;
}

BodyResult ReadPlainBody(LineReader& r, Plot& plot, ReadError& error) {
  // Curves of no values: nothing to read and nothing to draw.
  if (plot.point_count <= 0) return BodyResult::kOk;
  for (std::int32_t c = 0; c < plot.line_count; ++c) {
    if (Stopped(r)) return BodyResult::kFailed;
    Curve curve;
    curve.first = plot.points.size;
    curve.count = static_cast<std::size_t>(plot.point_count);
    curve.kind = CurveKind::kData;
    curve.data_index = static_cast<std::uint32_t>(c);
    // A plot file's curves are previewed with the patterns rondelay will
    // give them.
    curve.dotted = plotfile::DataCurvePattern(c + 1);
    for (std::int32_t j = 1; j <= plot.point_count; ++j) {
      if (!NextLine(r)) {
        FailAtEnd(r, error);
        return BodyResult::kFailed;
      }
      // At most two marker lines in a row are passed over before a value;
      // a third is taken as the value's line (and holds no number).
      for (int markers = 0; markers < 2 && IsMarkerLine(r.view); ++markers) {
        if (!NextLine(r)) {
          FailAtEnd(r, error);
          return BodyResult::kFailed;
        }
      }
      ShortText line(r.view);
      const plotfile::ExtractResult number = plotfile::TryExtractNumber(line);
      if (number.outcome.ends()) {
        Fail(error, r.line_number, plotfile::HoldsNoNumber(number) ? "expected a number" : "number out of range");
        return BodyResult::kFailed;
      }
      const double value = number.value;
      if (!plot.points.Push(Point{static_cast<double>(j), value})) {
        Fail(error, r.line_number, "out of memory");
        return BodyResult::kFailed;
      }
    }
    if (!plot.curves.Push(curve)) {
      Fail(error, r.line_number, "out of memory");
      return BodyResult::kFailed;
    }
  }
  return BodyResult::kOk;
}

bool OpenInput(LineReader& r, std::string_view name, ReadError& error) {
  if (name.size() > static_cast<std::size_t>(ShortText::kMax)) {
    return Fail(error, 0, "cannot open: name too long");
  }
  runtime::FetchIoError(*r.file.io);
  r.buffer.data = static_cast<char*>(std::malloc(kReadBufferSize));
  if (r.buffer.data == nullptr) return Fail(error, 0, "out of memory");
  runtime::AssignFile(r.file, name);
  runtime::SetTextBuffer(r.file, r.buffer.data, kReadBufferSize);
  // A FIFO is opened once a writer has given it data (or come and gone):
  // the wait asks poll, so the break key can end it.
  platform::FifoHolds held;
  const int waited = platform::WaitForFifoWriter(r.file.name, &held, r.poll);
  if (waited == platform::kCutByStop) {
    r.stopped = true;
    return false;
  }
  if (int code = waited; code != 0) {
    error.line = 0;
    std::snprintf(error.message, sizeof error.message, "cannot open: %s",
                  DosErrorText(static_cast<std::uint16_t>(code)));
    return false;
  }
  runtime::OpenForReading(r.file);
  platform::ReleaseFifoHolds(held);
  std::uint16_t code = runtime::FetchIoError(*r.file.io);
  if (code != 0) {
    error.line = 0;
    std::snprintf(error.message, sizeof error.message, "cannot open: %s", DosErrorText(code));
    return false;
  }
  return true;
}

void CloseInput(LineReader& r) {
  runtime::CloseFile(r.file);
  runtime::FetchIoError(*r.file.io);
}

Outcome ReadWholeFile(runtime::IoState& io, std::string_view name, Plot& plot, ReadError& error, StopPoll poll,
                      ReadOpened opened) {
  plot.Clear();
  LineReader r(io);
  r.poll = poll;
  if (!OpenInput(r, name, error)) return r.stopped ? Outcome::Break() : kNotRead;
  if (opened != nullptr) opened(r.file.handle);
  // First as a scatter file; when the first curve's head says otherwise,
  // again from the start as a plain plot file, the lines read so far taken
  // from the record.
  r.recording = true;
  BodyResult result = BodyResult::kFailed;
  if (ReadHeader(r, plot, error)) result = ReadScatterBody(r, plot, error);
  plot.scatter = true;
  if (result == BodyResult::kNotScatter) {
    plot.Clear();
    error = ReadError{};
    result = BodyResult::kFailed;
    if (r.record_failed) {
      Fail(error, r.line_number, "out of memory");
    } else {
      Rewind(r);
      if (ReadHeader(r, plot, error)) result = ReadPlainBody(r, plot, error);
    }
  }
  CloseInput(r);
  if (r.stopped) return Outcome::Break();
  return result == BodyResult::kOk ? Outcome::Done() : kNotRead;
}

}  // namespace

const char* DosErrorText(std::uint16_t code) {
  switch (code) {
    case 2: return "no such file";
    case 3: return "no such directory";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 101: return "disk full";
    case 150: return "read-only file system";
    case 152: return "device not ready";
    case 160: return "write fault";
    case 161: return "read fault";
    default: return "input/output error";
  }
}

Outcome ReadPlotFile(runtime::IoState& io, std::string_view name, Plot& plot, ReadError& error, StopPoll poll,
                     ReadOpened opened) {
  error = ReadError{};
  return ReadWholeFile(io, name, plot, error, poll, opened);
}

}  // namespace plotsvg
