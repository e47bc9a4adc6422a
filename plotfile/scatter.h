// The scatter plot file's curves (the header before them is header.h):
// rondelay writes them, plotsvg reads them, and every line shape of them
// lives here.
//
// A curve is a head, then its points. The head, in this order:
//   label blocks:  "-1", the label's x and y lines, its text line;
//   style lines:   "-2" alone; "-3" followed by its value line;
//   the point count line (every curve but the first, whose count is the
//     header's point count);
//   the two flag lines "y" and "n" (a reader takes either letter in either
//     case; their meaning is not interpreted);
//   optionally "dotted N": the dash pattern N, 0 to 255 (its 8 bits, the
//     highest first, are dash units on or off; 255 is solid).
// Then count points, each an x line and a y line in the 23-character real
// form. Readers pass over blank lines between these items.
//
// What rondelay writes, its coordinate lines shown as "x" and "y":
//   data curve 1:       y n x y ...
//   data curve k > 1:   361 y n "dotted 170" x y ...      (k = 2, 361 points)
//   a labelled spoke:   -1 x y 30 -2 -3 1 2 y n x y x y   (the angle 30)
//   an axis spoke:      -1 x y 90 2 y n x y x y           (no style lines)
//   a circle:           -1 x y 10.0 -3 1 361 y n x y ...  (361 points)
// Lines end as the text file ends them (CR LF in a file). The writers leave
// I/O errors pending for the caller's check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plotfile/flags.h"
#include "runtime/textfile.h"

namespace plotfile {

// --- Dash patterns ------------------------------------------------------------

// The pattern of a solid line, also the one of a curve without a "dotted" line.
inline constexpr std::uint8_t kSolidPattern = 255;

// The patterns of data curves 1, 2, 3, ... in turn: curve k gets entry
// (k - 1) mod 8 (the sixth and eighth entries are both 250).
inline constexpr std::uint8_t dotted_patterns[8] = {255, 170, 238, 252, 204, 250, 246, 250};

// Data curve k (from 1): 1 -> 255, 2 -> 170, 9 -> 255, 10 -> 170, 6 and 8 -> 250.
constexpr std::uint8_t DataCurvePattern(int k) { return dotted_patterns[(k - 1) % 8]; }

// --- Writing ------------------------------------------------------------------

// A count as a plain integer line: 361 -> "361".
void WriteCountLine(runtime::TextFile& out, std::int32_t count);

// The flag lines "y" and "n".
void WriteFlagLines(runtime::TextFile& out);

// "dotted " and the pattern as a plain integer: 170 -> "dotted 170".
void WriteDottedLine(runtime::TextFile& out, std::uint8_t pattern);

// The head of data curve k (from 1): for k > 1 the count line, then the flag
// lines, then for k > 1 the curve's "dotted" line.
//   k = 1             -> "y" "n"
//   k = 2, 361 points -> "361" "y" "n" "dotted 170"
//   k = 10, 3 points  -> "3" "y" "n" "dotted 170"
void WriteDataCurveHead(runtime::TextFile& out, int k, std::int32_t point_count);

// A label block: WriteLabelFlag writes "-1"; the caller then writes the
// label's x and y lines; WriteLabelText writes the text as its line.
void WriteLabelFlag(runtime::TextFile& out);
void WriteLabelText(runtime::TextFile& out, std::string_view text);

// The grid curves: a thin spoke has the style lines "-2", "-3", "1"; a
// circle "-3", "1"; an axis spoke (0, 90, 180, 270 degrees) none.
enum class GridLine : std::uint8_t { kAxis, kThinSpoke, kCircle };

// The head of a grid curve after its label block: its style lines, the count
// line, the flag lines. No "dotted" line: a grid curve is solid.
//   kThinSpoke, 2 -> "-2" "-3" "1" "2" "y" "n"
//   kCircle, 361  -> "-3" "1" "361" "y" "n"
//   kAxis, 2      -> "2" "y" "n"
void WriteGridCurveHead(runtime::TextFile& out, GridLine line, std::int32_t point_count);

// --- Reading ------------------------------------------------------------------
// Readers look at one line at a time (a line without its line end); a blank
// is any character of code 0 to 32.

// True when the line holds only blanks (or nothing).
bool IsBlankLine(std::string_view line);

// The first word: the run of characters above code 32 after any blanks.
// end, when given, receives the position just past the word.
//   "  -3 style" -> "-3" (end 4)     "   " -> "" (end 3)
std::string_view FirstWord(std::string_view line, std::size_t* end = nullptr);

// An integer word as the programs read integers: only its first 32
// characters count. False for an empty word or one that is no integer.
//   "361" -> 361    "-0002" -> -2    "1.5", "", "y" -> false
bool WordToInteger(std::string_view word, std::int32_t* value);

// A flag line: the whole line, blanks aside, is one of y, Y, n, N.
//   "y", " N " -> true     "yes", "y n", "" -> false
bool IsFlagLine(std::string_view line);

// A marker line of a plot file's data: it starts with B, D, b or d (an empty
// line is never one). Readers pass over at most two in a row before a value.
//   "B", "dB 3" -> true    "", " B", "7.5" -> false
bool IsMarkerLine(std::string_view line);

// What a line of a curve's head is: a flag line, the flag of a label block,
// of a style line alone or of a style line with its value (its first word
// is exactly "-1", "-2" or "-3"), or something else (a count, a number).
//   "y" -> kFlag    "-1" -> kLabel    " -3  " -> kStyleValue
//   "-01", "2", "dotted 170" -> kOther
enum class HeadLine : std::uint8_t { kFlag, kLabel, kStyle, kStyleValue, kOther };
HeadLine ClassifyHeadLine(std::string_view line);

// The optional line after the flag lines: its first word is "dotted" in any
// case, its second an integer from 0 to 255 (the pattern, stored only then).
//   "dotted 170" -> kPattern, 170     "DOTTED 0 x" -> kPattern, 0
//   "dotted 256", "dotted", "dotted x" -> kInvalid
//   " 1.00000000000000E+0001" -> kAbsent (a point's x line)
enum class DottedLine : std::uint8_t { kAbsent, kPattern, kInvalid };
DottedLine ParseDottedLine(std::string_view line, std::uint8_t* pattern);

}  // namespace plotfile
