// Drawing a Plot as a standalone SVG picture.
//
// Scatter plot: equal scales on both axes, y up; the larger side of all the
// points and label positions spans 720 px (a box of 2 x 2 data units around
// them when they all lie at one place); a 24 px margin around all points
// and (estimated) label extents; the titles centred above. Grid curves are
// thin grey polylines (axis lines a little darker), data curves polylines in
// the colours of a fixed palette of ten with the dash pattern of their
// "dotted" value; labels are texts whose baseline starts at their position.
//
// Plain plot file: each curve's values against their index (x = 1..n) in a
// 800 x 450 px frame, the two axes scaled separately, with the value range
// and the index range written at the frame's corners and a darker line at
// the value 0 when it lies inside the range. The header's labels are not
// drawn: their positions belong to the polar picture rondelay makes.
//
// Coordinates are written in px with at most two decimals; consecutive points
// that fall on the same 1/100 px are written once. Every curve with points is
// one polyline; a curve of no points gets none.
#pragma once

#include <cstdint>
#include <string_view>

#include "plotsvg/model.h"
#include "plotsvg/reader.h"
#include "textnum/textfile.h"

namespace plotsvg {

// Room for the XML text of any 255-byte text: an entity ("&quot;") is the
// longest replacement of one byte.
inline constexpr int kXmlTextCapacity = 6 * 255;

// Writes raw as XML character data into out (at least 6 * raw.size() bytes)
// and returns the length; *glyphs receives the number of characters shown.
// & < > " ' become entities; control characters (0-31, 127 and U+0080 to
// U+009F) and the non-characters U+FFFE and U+FFFF are dropped; valid UTF-8
// passes unchanged; every other byte above 127 is a character of the DOS
// code page 437 and is written in UTF-8.
//   "a&b<c"       -> "a&amp;b&lt;c"      (5 glyphs)
//   "x\ty"        -> "xy"
//   "\xC2\xB0C"   -> "\xC2\xB0C"         (UTF-8 degree sign kept; 2 glyphs)
//   "\xF8C"       -> "\xC2\xB0C"         (code page 437 degree sign)
int EscapeXmlText(std::string_view raw, char* out, int* glyphs);

// The dash pattern of a "dotted" value: its 8 bits, the most significant
// first, are dash units on (1) or off (0). Writes the run lengths into runs
// as an SVG dash array (on, off, on, off, ...), an "on" run of 0 in front
// when the pattern starts with an off bit and an "off" run of 0 at the end
// to keep the list even, and returns their number; 0 for 255 (solid).
//   255 -> (none); 170 -> 1 1 1 1 1 1 1 1; 238 -> 3 1 3 1; 252 -> 6 2;
//   250 -> 5 1 1 1; 63 -> 0 2 6 0; 0 -> 0 8 (nothing drawn)
int DashRuns(std::uint8_t dotted, int runs[10]);

// Writes the picture of plot to out (an open output text file). Write errors
// stay pending on the text file for the caller to check at its close.
// poll is called once per curve.
void WriteSvg(const Plot& plot, std::string_view source_name, textnum::TextFile& out, ReadPoll poll);

}  // namespace plotsvg
