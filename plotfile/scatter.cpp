// The scatter plot file's curve heads, written and read line by line.
#include "plotfile/scatter.h"

#include "textnum/format.h"
#include "textnum/parse.h"

namespace plotfile {
namespace {

using runtime::TextFile;

// The value line of "-3" in rondelay's grid.
constexpr std::int32_t kGridStyleValue = 1;

// The longest integer word read: as many characters as the programs' own
// integer reading takes.
constexpr std::size_t kMaxIntegerWord = 32;

// The flag lines are written in lower case; IsFlagLine matches them in either case.
constexpr std::string_view kFlagYes = "y";
constexpr std::string_view kFlagNo = "n";
constexpr std::string_view kDottedWord = "dotted";

// Writes the text and then the line end, with no I/O check, so any error stays pending for the
// caller.
void PutLine(TextFile& out, std::string_view text) {
  runtime::WriteText(out, text);
  runtime::WriteLineEnd(out);
}

void PutFlag(TextFile& out, std::int32_t flag) { WriteCountLine(out, flag); }

// The unsigned cast keeps bytes above 127 out of the blanks, so only codes 0 to 32 count.
bool IsBlankChar(char c) { return static_cast<unsigned char>(c) <= 32; }

// A line of only blanks gives an empty view, because b meets e.
std::string_view Trim(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && IsBlankChar(text[b])) ++b;
  while (e > b && IsBlankChar(text[e - 1])) --e;
  return text.substr(b, e - b);
}

using textnum::EqualsIgnoreCase;

// A word that is the flag as the writers write it, a plain integer: only
// "-1" is the label flag ("-01" is not).
bool IsFlagWord(std::string_view word, CurveBlock flag) {
  // The word is compared, character for character, with the flag number as the writer formats it,
  // so only the writer's exact spelling of a flag matches.
  char text[textnum::kIntegerTextCapacity];
  int length = textnum::FormatInteger(FlagNumber(flag), 0, text);
  return word == std::string_view(text, static_cast<std::size_t>(length));
}

}  // namespace

void WriteCountLine(TextFile& out, std::int32_t count) {
  runtime::WriteInteger(out, count);
  runtime::WriteLineEnd(out);
}

void WriteFlagLines(TextFile& out) {
  PutLine(out, kFlagYes);
  PutLine(out, kFlagNo);
}

void WriteDottedLine(TextFile& out, std::uint8_t pattern) {
  runtime::WriteText(out, kDottedWord);
  runtime::WriteText(out, " ");
  runtime::WriteInteger(out, pattern);
  runtime::WriteLineEnd(out);
}

void WriteDataCurveHead(TextFile& out, int k, std::int32_t point_count) {
  // Curve 1 has no count line, because its count is the header's point count.
  if (k > 1) WriteCountLine(out, point_count);
  WriteFlagLines(out);
  // Curve 1 has no "dotted" line: its pattern, 255, is already what a curve without one gets.
  if (k > 1) WriteDottedLine(out, DataCurvePattern(k));
}

void WriteLabelFlag(TextFile& out) { PutFlag(out, FlagNumber(CurveBlock::kLabel)); }

void WriteLabelText(TextFile& out, std::string_view text) { PutLine(out, text); }

void WriteGridCurveHead(TextFile& out, GridLine line, std::int32_t point_count) {
  // kCircle with 361 points skips "-2" and writes "-3", "1", "361", "y", "n". kAxis writes only
  // "2", "y", "n" for two points.
  if (line == GridLine::kThinSpoke) PutFlag(out, FlagNumber(CurveBlock::kStyle));
  if (line != GridLine::kAxis) {
    PutFlag(out, FlagNumber(CurveBlock::kStyleValue));
    WriteCountLine(out, kGridStyleValue);
  }
  WriteCountLine(out, point_count);
  WriteFlagLines(out);
}

bool IsBlankLine(std::string_view line) {
  for (char c : line) {
    if (!IsBlankChar(c)) return false;
  }
  return true;
}

std::string_view FirstWord(std::string_view line, std::size_t* end) {
  std::size_t i = 0;
  while (i < line.size() && IsBlankChar(line[i])) ++i;
  std::size_t start = i;
  while (i < line.size() && !IsBlankChar(line[i])) ++i;
  // For an all-blank line, end is the line's length and the word is empty.
  if (end != nullptr) *end = i;
  return line.substr(start, i - start);
}

bool WordToInteger(std::string_view word, std::int32_t* value) {
  if (word.empty()) return false;
  // Words longer than 32 characters are cut before parsing. A zero result from TextToInteger
  // counts as success.
  return textnum::TextToInteger(word.substr(0, kMaxIntegerWord), value) == 0;
}

bool IsFlagLine(std::string_view line) {
  std::string_view t = Trim(line);
  // The length test rejects "yes" even though it begins with y.
  return t.size() == 1 && (EqualsIgnoreCase(t, kFlagYes) || EqualsIgnoreCase(t, kFlagNo));
}

bool IsMarkerLine(std::string_view line) {
  // The first character is tested without trimming, so " B" is not a marker.
  return !line.empty() && (line[0] == 'B' || line[0] == 'D' || line[0] == 'b' || line[0] == 'd');
}

HeadLine ClassifyHeadLine(std::string_view line) {
  // The flag test comes first. After it, only the first word is compared, so "-1 x" is still
  // kLabel.
  if (IsFlagLine(line)) return HeadLine::kFlag;
  std::string_view word = FirstWord(line);
  if (IsFlagWord(word, CurveBlock::kLabel)) return HeadLine::kLabel;
  if (IsFlagWord(word, CurveBlock::kStyle)) return HeadLine::kStyle;
  if (IsFlagWord(word, CurveBlock::kStyleValue)) return HeadLine::kStyleValue;
  return HeadLine::kOther;
}

DottedLine ParseDottedLine(std::string_view line, std::uint8_t* pattern) {
  std::size_t end = 0;
  // end marks where the second word's search begins. If the first word is not "dotted", the line
  // is kAbsent, as a point's x line is.
  if (!EqualsIgnoreCase(FirstWord(line, &end), kDottedWord)) return DottedLine::kAbsent;
  std::int32_t value = 0;
  // The range is checked before the narrowing cast, and pattern is left untouched for kInvalid.
  if (!WordToInteger(FirstWord(line.substr(end)), &value) || value < 0 || value > 255) {
    return DottedLine::kInvalid;
  }
  *pattern = static_cast<std::uint8_t>(value);
  return DottedLine::kPattern;
}

}  // namespace plotfile
