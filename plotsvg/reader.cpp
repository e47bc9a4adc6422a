#include "plotsvg/reader.h"

#include <cstdio>
#include <cstring>

#include "plotfile/extract.h"
#include "plotfile/header.h"
#include "platform/fpu.h"
#include "textnum/format.h"
#include "textnum/parse.h"
#include "runtime/textfile.h"

namespace plotsvg {
namespace {

using textnum::ShortText;

// The input is read through one large buffer: a scatter file of 1000 curves
// is some 200 MB.
constexpr std::uint32_t kReadBufferSize = 1u << 18;
char read_buffer[kReadBufferSize];

// A value that rounds to a double beyond DBL_MAX: at or above the midpoint
// between DBL_MAX and 2^1024 (the tie goes to 2^1024, the even neighbour).
constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p+1023L;

// The dash patterns rondelay gives data curves 1, 2, 3, ... in turn; a plot
// file's curves are previewed with the patterns they will get.
constexpr std::uint8_t kRondelayDashes[8] = {255, 170, 238, 252, 204, 250, 246, 250};

bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= 32; }

bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (!IsBlankChar(c)) return false;
  }
  return true;
}

// The first word: the run of characters above code 32 after any blanks.
std::string_view FirstWord(std::string_view text, std::size_t* end = nullptr) {
  std::size_t i = 0;
  while (i < text.size() && IsBlankChar(text[i])) ++i;
  std::size_t start = i;
  while (i < text.size() && !IsBlankChar(text[i])) ++i;
  if (end != nullptr) *end = i;
  return text.substr(start, i - start);
}

std::string_view Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlankChar(text[b])) ++b;
  while (e > b && IsBlankChar(text[e - 1])) --e;
  return text.substr(b, e - b);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// A flag line of a scatter curve: the whole line (blanks aside) is one of
// the letters y, Y, n, N.
bool IsFlagLine(std::string_view line) {
  std::string_view t = Trim(line);
  return t.size() == 1 && (t[0] == 'y' || t[0] == 'Y' || t[0] == 'n' || t[0] == 'N');
}

bool IsMarkerLine(std::string_view line) {
  return !line.empty() && (line[0] == 'B' || line[0] == 'D' || line[0] == 'b' || line[0] == 'd');
}

// Only the first 32 characters of an integer word count, as in the number
// reading of the programs.
bool WordToInteger(std::string_view word, std::int32_t* value) {
  if (word.empty()) return false;
  if (word.size() > 32) word = word.substr(0, 32);
  return textnum::TextToInteger(word, value) == 0;
}

enum class RealStatus : std::uint8_t { kOk, kNotANumber, kOutOfRange };

// Only the first 64 characters of a real word count.
RealStatus WordToReal(std::string_view word, double* value) {
  if (word.empty()) return RealStatus::kNotANumber;
  if (word.size() > 64) word = word.substr(0, 64);
  long double extended = 0;
  if (!ExponentFormToReal(word, &extended) && textnum::TextToReal(word, &extended) != 0) {
    return RealStatus::kNotANumber;
  }
  if (extended >= kDoubleOverflow || extended <= -kDoubleOverflow) return RealStatus::kOutOfRange;
  *value = static_cast<double>(extended);
  return RealStatus::kOk;
}

// ---------------------------------------------------------------------------
// Lines on top of the text file. ReadText gives at most 255 characters up to
// the next CR or LF, so CR LF, CR and LF all end a line (the search for an
// LF inside a chunk below finds none now, and is kept as a guard). A line
// keeps its first 255 characters.

struct LineReader {
  runtime::TextFile file;
  ShortText chunk;               // characters read but not yet handed out
  int chunk_pos = 0;
  bool chunk_ends_line = false;  // a CR (already consumed) follows the chunk
  ShortText line;                // a line pieced together from several chunks
  std::string_view view;         // the current line: in chunk or in line
  std::int64_t line_number = 0;  // its number, from 1
  bool pushed_back = false;      // the next NextLine gives the same line again
  std::uint16_t io_error = 0;    // the read failed with this DOS error
  ReadPoll poll = nullptr;
};

bool EndLine(LineReader& r) {
  ++r.line_number;
  if ((r.line_number & 0xFFFF) == 0 && r.poll != nullptr) r.poll();
  return true;
}

bool TakeIoError(LineReader& r) {
  if (runtime::pending_io_error == 0) return false;
  r.io_error = runtime::FetchIoError();
  return true;
}

// The next line into r.view; false at the end of the text or on a read error
// (r.io_error). An unterminated last line is a line. A line that lies whole
// in one chunk (the usual case) is not copied.
bool NextLine(LineReader& r) {
  if (r.pushed_back) {
    r.pushed_back = false;
    return true;
  }
  if (r.io_error != 0) return false;
  r.line.Clear();
  bool pieced = false;
  for (;;) {
    if (r.chunk_pos < r.chunk.size()) {
      const char* p = r.chunk.chars + r.chunk_pos;
      std::size_t n = static_cast<std::size_t>(r.chunk.size() - r.chunk_pos);
      const void* lf = std::memchr(p, '\n', n);
      std::size_t take = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
      if (lf != nullptr || r.chunk_ends_line) {
        if (pieced) {
          r.line.Append(std::string_view(p, take));
          r.view = r.line.view();
        } else {
          r.view = std::string_view(p, take);
        }
        if (lf != nullptr) {
          r.chunk_pos += static_cast<int>(take + 1);
        } else {
          r.chunk_pos = r.chunk.size();
          r.chunk_ends_line = false;
        }
        return EndLine(r);
      }
      r.line.Append(std::string_view(p, take));
      pieced = true;
      r.chunk_pos = r.chunk.size();
    }
    if (r.chunk_ends_line) {
      r.chunk_ends_line = false;
      r.view = r.line.view();
      return EndLine(r);
    }
    bool at_end = runtime::AtEndOfText(r.file);
    if (TakeIoError(r)) return false;
    if (at_end) {
      if (!pieced) return false;
      r.view = r.line.view();
      return EndLine(r);
    }
    runtime::ReadText(r.file, r.chunk, ShortText::kMax);
    r.chunk_pos = 0;
    if (TakeIoError(r)) return false;
    if (r.chunk.size() < ShortText::kMax) {
      // ReadText stopped at a CR or at the end of the text.
      at_end = runtime::AtEndOfText(r.file);
      if (TakeIoError(r)) return false;
      if (!at_end) {
        runtime::SkipLine(r.file);
        if (TakeIoError(r)) return false;
        r.chunk_ends_line = true;
      }
    }
  }
}

// The next line that is not blank.
bool NextNonBlankLine(LineReader& r) {
  while (NextLine(r)) {
    if (!IsBlank(r.view)) return true;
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
  long double extended = 0;
  if (field.size() == 23 && (field[0] == ' ' || field[0] == '-') &&
      ExponentFormToReal(field[0] == ' ' ? field.substr(1) : field, &extended) &&
      extended < kDoubleOverflow && extended > -kDoubleOverflow) {
    *value = static_cast<double>(extended);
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
// counts are plotfile's.
class HeaderLines final : public plotfile::HeaderItems {
 public:
  HeaderLines(LineReader& r, ReadError& error, Plot& plot) : r_(r), error_(error), plot_(plot) {}

  bool Integer(std::int32_t& value) override { return ReadIntegerLine(r_, error_, &value); }
  bool Title(int which) override { return ReadTextLine(r_, error_, which == 1 ? plot_.title1 : plot_.title2); }
  bool Icon(int) override {
    ShortText icon;
    return ReadTextLine(r_, error_, icon);
  }
  // Four reals whose meaning the picture does not use; they must be numbers.
  bool Value(int) override {
    double value = 0;
    return ReadRealLine(r_, error_, &value);
  }
  bool Label(int) override { return ReadLabel(r_, error_, plot_, false); }
  // Passed over up to a line beginning with E or e; the end of the text
  // before it is an error.
  bool SkippedLine(bool& begins_with_e, bool& at_end) override {
    at_end = false;
    if (!NextLine(r_)) return FailAtEnd(r_, error_);
    begins_with_e = !r_.view.empty() && (r_.view[0] == 'E' || r_.view[0] == 'e');
    return true;
  }

 private:
  LineReader& r_;
  ReadError& error_;
  Plot& plot_;
};

// The header's faults, each reported at the line just read (the count or
// the line count). A header holds at most 25 labels; a file that gives
// more is rejected rather than drawn in part.
bool ReadHeader(LineReader& r, Plot& plot, ReadError& error) {
  HeaderLines items(r, error, plot);
  plotfile::HeaderShape shape;
  switch (plotfile::WalkPlotHeader(items, shape)) {
    case plotfile::HeaderFault::kNone: break;
    case plotfile::HeaderFault::kItem: return false;
    case plotfile::HeaderFault::kTooManyIcons: return Fail(error, r.line_number, "more than 16 icon lines");
    case plotfile::HeaderFault::kTooManyLabels: return Fail(error, r.line_number, "more than 25 labels");
    case plotfile::HeaderFault::kLineCount:
      return Fail(error, r.line_number, "the number of lines is less than 1");
  }
  plot.has_titles = shape.has_titles;
  if (shape.point_count < 0) return Fail(error, r.line_number, "the number of points is negative");
  plot.line_count = shape.line_count;
  plot.point_count = shape.point_count;
  return true;
}

enum class BodyResult : std::uint8_t { kOk, kFailed, kNotScatter };

BodyResult ReadScatterBody(LineReader& r, Plot& plot, ReadError& error, ReadPoll poll) {
  bool in_grid = false;
  std::uint32_t data_curves = 0;
  for (std::int64_t k = 1; k <= plot.line_count; ++k) {
    if (poll != nullptr) poll();
    const bool first = k == 1;
    // While the first curve's head is read, a line that does not fit means
    // the file is not a scatter file; a read error is still a read error.
    auto head_failed = [&]() {
      return first && r.io_error == 0 ? BodyResult::kNotScatter : BodyResult::kFailed;
    };
    bool has_label = false, has_style = false, has_count = first;
    std::int64_t count = plot.point_count;
    const std::size_t first_label = plot.labels.size;

    // The head: label and style blocks, then (after the first curve) the
    // point count, then the first flag line.
    for (;;) {
      if (!NextNonBlankLine(r)) {
        FailAtEnd(r, error);
        return head_failed();
      }
      std::string_view line = r.view;
      if (IsFlagLine(line)) {
        if (!has_count) {
          Fail(error, r.line_number, "expected a point count");
          return BodyResult::kFailed;
        }
        break;
      }
      std::string_view word = FirstWord(line);
      if (!has_count || first) {
        if (word == "-1") {
          has_label = true;
          if (!ReadLabel(r, error, plot, true)) return head_failed();
          continue;
        }
        if (word == "-2") {
          has_style = true;
          continue;
        }
        if (word == "-3") {
          has_style = true;
          std::int32_t style = 0;
          if (!ReadIntegerLine(r, error, &style)) return head_failed();
          continue;
        }
      }
      if (first) return BodyResult::kNotScatter;
      if (!has_count) {
        std::int32_t value = 0;
        if (!WordToInteger(word, &value)) {
          Fail(error, r.line_number, "expected a point count");
          return BodyResult::kFailed;
        }
        if (value < 0) {
          Fail(error, r.line_number, "the number of points is negative");
          return BodyResult::kFailed;
        }
        count = value;
        has_count = true;
        continue;
      }
      Fail(error, r.line_number, "expected \"y\" or \"n\"");
      return BodyResult::kFailed;
    }
    if (!NextNonBlankLine(r)) {
      FailAtEnd(r, error);
      return BodyResult::kFailed;
    }
    if (!IsFlagLine(r.view)) {
      Fail(error, r.line_number, "expected \"y\" or \"n\"");
      return BodyResult::kFailed;
    }

    // The optional dash pattern.
    std::uint8_t dotted = kSolid;
    if (NextNonBlankLine(r)) {
      std::size_t end = 0;
      std::string_view word = FirstWord(r.view, &end);
      if (EqualsIgnoreCase(word, "dotted")) {
        std::int32_t value = 0;
        if (!WordToInteger(FirstWord(r.view.substr(end)), &value) || value < 0 || value > 255) {
          Fail(error, r.line_number, "expected a dash pattern from 0 to 255");
          return BodyResult::kFailed;
        }
        dotted = static_cast<std::uint8_t>(value);
      } else {
        r.pushed_back = true;
      }
    } else if (r.io_error != 0) {
      FailAtEnd(r, error);
      return BodyResult::kFailed;
    }

    if (has_label || has_style) in_grid = true;
    Curve curve;
    curve.first = plot.points.size;
    curve.count = static_cast<std::size_t>(count);
    curve.kind = !in_grid ? CurveKind::kData : has_style ? CurveKind::kGrid : CurveKind::kAxis;
    curve.dotted = dotted;
    curve.first_label = first_label;
    curve.label_count = plot.labels.size - first_label;
    if (curve.kind == CurveKind::kData) curve.data_index = data_curves++;
    for (std::int64_t i = 0; i < count; ++i) {
      Point point{0, 0};
      if (!ReadRealLine(r, error, &point.x) || !ReadRealLine(r, error, &point.y)) {
        return BodyResult::kFailed;
      }
      if (!plot.points.Push(point)) {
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

BodyResult ReadPlainBody(LineReader& r, Plot& plot, ReadError& error, ReadPoll poll) {
  // Curves of no values: nothing to read and nothing to draw.
  if (plot.point_count <= 0) return BodyResult::kOk;
  for (std::int32_t c = 0; c < plot.line_count; ++c) {
    if (poll != nullptr) poll();
    Curve curve;
    curve.first = plot.points.size;
    curve.count = static_cast<std::size_t>(plot.point_count);
    curve.kind = CurveKind::kData;
    curve.data_index = static_cast<std::uint32_t>(c);
    curve.dotted = kRondelayDashes[c % 8];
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
      if (number.failure.failed()) {
        Fail(error, r.line_number, "number out of range");
        return BodyResult::kFailed;
      }
      if (number.position != 0) {
        Fail(error, r.line_number, "expected a number");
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
  runtime::FetchIoError();
  runtime::AssignFile(r.file, name);
  runtime::SetTextBuffer(r.file, read_buffer, kReadBufferSize);
  runtime::OpenForReading(r.file);
  std::uint16_t code = runtime::FetchIoError();
  if (code != 0) {
    error.line = 0;
    std::snprintf(error.message, sizeof error.message, "cannot open: %s", DosErrorText(code));
    return false;
  }
  return true;
}

void CloseInput(LineReader& r) {
  runtime::CloseFile(r.file);
  runtime::FetchIoError();
}

bool ReadPlotFileMasked(std::string_view name, Plot& plot, ReadError& error, ReadPoll poll) {
  // First as a scatter file; when the first curve's head says otherwise,
  // again from the start as a plain plot file.
  for (int pass = 0; pass < 2; ++pass) {
    plot.Clear();
    LineReader r;
    r.poll = poll;
    if (!OpenInput(r, name, error)) return false;
    BodyResult result = BodyResult::kFailed;
    if (ReadHeader(r, plot, error)) {
      result = pass == 0 ? ReadScatterBody(r, plot, error, poll) : ReadPlainBody(r, plot, error, poll);
    }
    CloseInput(r);
    if (result == BodyResult::kOk) {
      plot.scatter = pass == 0;
      return true;
    }
    if (result == BodyResult::kFailed) return false;
    error = ReadError{};
  }
  return false;
}

}  // namespace

bool ExponentFormToReal(std::string_view word, long double* value) {
  std::size_t i = 0;
  bool negative = false;
  if (word.size() == 23 && word[0] == '-') {
    negative = true;
    i = 1;
  } else if (word.size() != 22) {
    return false;
  }
  auto digit = [&](std::size_t at) { return word[at] >= '0' && word[at] <= '9'; };
  if (!digit(i) || word[i + 1] != '.' || word[i + 16] != 'E' ||
      (word[i + 17] != '+' && word[i + 17] != '-')) {
    return false;
  }
  std::uint64_t mantissa = static_cast<std::uint64_t>(word[i] - '0');
  for (std::size_t k = i + 2; k < i + 16; ++k) {
    if (!digit(k)) return false;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(word[k] - '0');
  }
  int exponent = 0;
  for (std::size_t k = i + 18; k < i + 22; ++k) {
    if (!digit(k)) return false;
    exponent = exponent * 10 + (word[k] - '0');
  }
  if (word[i + 17] == '-') exponent = -exponent;
  // Beyond this the scaling could overflow the extended range; TextToReal
  // judges such texts.
  if (exponent > 4900 || exponent < -4900) return false;
  long double result = textnum::ScaleByPowerOfTen(static_cast<long double>(mantissa), exponent - 14);
  *value = negative ? -result : result;
  return true;
}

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

bool ReadPlotFile(std::string_view name, Plot& plot, ReadError& error, ReadPoll poll) {
  error = ReadError{};
  // The floating-point state TextToReal works in (all exceptions masked,
  // extended precision, nearest), for ExponentFormToReal; TextToReal itself
  // sets it again per call.
  const platform::FpState saved = platform::MaskFpExceptions();
  bool read = ReadPlotFileMasked(name, plot, error, poll);
  platform::RestoreFpExceptions(saved);
  return read;
}

}  // namespace plotsvg
