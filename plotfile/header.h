// The header shared by plot and scatter plot files.
#pragma once

#include <cstdint>

#include "plotfile/sixbyte.h"
#include "runtime/outcome.h"
#include "runtime/textfile.h"
#include "textnum/shorttext.h"

namespace plotfile {

inline constexpr int kMaxIcons = 16;
inline constexpr int kMaxLabels = 25;

struct PlotLabel {
  textnum::ShortText text;
  SixByteReal x;
  SixByteReal y;
};

struct PlotHeader {
  bool has_titles = false;
  textnum::ShortText title1;
  textnum::ShortText title2;
  bool has_icons = false;
  std::int16_t icon_count = 0;
  textnum::ShortText icons[kMaxIcons + 1];      // 1..icon_count in use
  bool has_values = false;
  SixByteReal values[4 + 1];                    // 1..4
  std::int32_t line_count = 0;
  std::int32_t point_count = 0;
  PlotLabel* labels[kMaxLabels + 1] = {};       // 1..25, created by TryInitPlotHeader
  std::int16_t label_count = 0;
  bool has_skipped_block = false;
};

// Each call below returns how it ended (runtime/outcome.h): done, or the
// outcome that ends the run, located at the caller; no I/O error is left
// pending in the text files, and the header may be partly filled.

// Resets the record and creates its 25 label records (run-time error 203
// when memory runs out). Called once per header.
runtime::Outcome TryInitPlotHeader(PlotHeader& header);

// Reads the optional blocks -1 .. -5 in order, then the line and point
// counts; leaves the file at the first data line. A rejected header is
// refused with exit code 1 and its message; an invalid number or an I/O
// error is a run-time error.
//   icon count above 16: an empty line, then
//     "The data file specifies more than the allowed 16 icon specifiers."
//   label count above 25 (never more than 25 labels are stored): an empty line, then
//     "The data file specifies more than the allowed 25 labels."
//   line count below 1 (a flag out of order, a missing count, a -5 block
//   that runs to the end of the text):
//     "The data file contains erroneous information; the number of lines is less"
//     "than 1, and is not a valid plot file \"flag\"."
// A real from 2^127 - 2^86 up is run-time error 205, an invalid number 106.
//   "abc\r\n1\r\n"          -> run-time error 106
//   "-2\r\n17\r\n..."        -> refused, 1, "\nThe data file specifies more than the allowed 16 icon specifiers."
//   "0\r\n5\r\n"            -> refused, 1, the line count message
//   "2\r\n7\r\n"            -> done; line_count 2, point_count 7
runtime::Outcome TryReadPlotHeader(runtime::TextFile& file, PlotHeader& header);

// Writes the header (never a -5 block): integers plain, reals as
// 23-character exponent texts of their six-byte values, lines ending in CR LF.
//   0.1 read into the header -> " 1.00000000000023E-0001"
//   -20                      -> "-2.00000000000000E+0001"
// An icon count above 16 is refused, after the -2 and count lines, with an
// empty line, "The data file record specifies more than the allowed 16 icon
// specifiers." and exit code 1; an I/O error is its run-time error.
// label_count must not exceed 25 (TryReadPlotHeader never stores more);
// labels are written when it is above 0.
runtime::Outcome TryWritePlotHeader(runtime::TextFile& file, const PlotHeader& header);

// ---------------------------------------------------------------------------
// The order of the header's blocks, for a reader of its own (plotsvg reads
// lines with their numbers into a picture). The walk asks `items` for each
// item in turn and returns the first outcome that ends the run; it applies
// every rule of the format: the blocks -1 .. -5 each at most once and in
// this order (any other number is the line count), the 16-bit counts of -2
// and -4 (the low 16 bits of the number, as signed; at most 16 icons and 25
// labels, 0 or below: none), the -5 block up to a line beginning with E or
// e, a line count of at least 1. A header that breaks a count rule is
// handed to the items' Reject, which words the refusal in the reader's
// own terms.
enum class HeaderRule : std::uint8_t { kAtMost16Icons, kAtMost25Labels, kLineCountAtLeast1 };

class HeaderItems {
 public:
  virtual ~HeaderItems() = default;
  // A number line into value.
  virtual runtime::Outcome Integer(std::int32_t& value) = 0;
  // Title line 1 or 2; icon line i (1..count); the four reals of the -3
  // block (i = 1..4); label i (1..count): its x, y and text lines.
  virtual runtime::Outcome Title(int which) = 0;
  virtual runtime::Outcome Icon(int i) = 0;
  virtual runtime::Outcome Value(int i) = 0;
  virtual runtime::Outcome Label(int i) = 0;
  // A line of the -5 block: begins_with_e tells whether it ends the block.
  // A reader that allows the block to run to the end of the text sets
  // at_end (and the walk reads the line count next).
  virtual runtime::Outcome SkippedLine(bool& begins_with_e, bool& at_end) = 0;
  // The header broke rule: the refusal (or other ending outcome) that the
  // walk returns.
  virtual runtime::Outcome Reject(HeaderRule rule) = 0;
};

// What the walk found besides the items. After an item that ended the
// walk only the fields met so far hold; after a broken count rule the
// count is the offending one.
struct HeaderShape {
  bool has_titles = false;
  bool has_icons = false;
  bool has_values = false;
  bool has_labels = false;
  bool has_skipped_block = false;
  std::int16_t icon_count = 0;
  std::int16_t label_count = 0;
  std::int32_t line_count = 0;
  std::int32_t point_count = 0;
};
runtime::Outcome WalkPlotHeader(HeaderItems& items, HeaderShape& shape);

}  // namespace plotfile
