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
// 800 x 450 px frame, the two axes scaled separately over the values' range
// and the index range, with ticks (AxisTicks; whole numbers on the index
// axis) written beside the frame, a light grid line at each tick and a
// darker line at the value 0 when it lies inside the range. The header's
// labels are not drawn: their positions belong to the polar picture rondelay
// makes.
//
// Every text (titles, labels, tick values) has a thin halo in the background
// colour (stroke under the fill, paint-order="stroke"), so that it stays
// legible where curves cross it. Each drawn curve is a group whose <title>
// (shown by browsers on hover) tells its number in the file, the texts of
// its label blocks, its point count and its dash pattern:
//   Curve 2: 361 points, dotted 170
//   Curve 42, label "-30.0": 361 points, solid
// A grid label is a group with the title of its curve. No script: the file
// stays static.
//
// Coordinates are written in px with at most two decimals; consecutive points
// that fall on the same 1/100 px are written once. Every curve with points is
// one polyline; a curve of no points gets none.
//
// Unless DrawOptions::exact, each curve is simplified on those hundredths:
// a point whose leaving out moves the drawn line by less than 0.1 px (0.05
// px on a dashed line) is left out, never the first, the last, or one where
// the line turns back by more than 90 degrees (Ramer-Douglas-Peucker with
// that bound). A dashed line that lost 0.05 px of length or more gets its
// dash runs scaled by its new length over the full one ("2.9953" for 3),
// so that its dashes lie where the full line has them. The titles still
// tell the points of the file:
//   a straight line of 100 values        -> its 2 ends
//   (0,0) (100,0) (99.99,0) (60,0)       -> (0,0) (100,0) (60,0)
//
// With two data curves or more (with points) a legend names them, unless
// DrawOptions::legend is false: a box in the corner of the drawing (of the
// frame, for a plain plot) that the fewest written curve segments cross, a
// label counting as 1000 of them (ties: top right, top left, bottom right,
// bottom left); per data curve a 36 px piece of its line and "curve N", N
// its number in the file (neither format gives a data curve a name of its
// own: a label block makes a curve part of the grid). At most 12 rows: with
// more curves 11 and "+ N more curves". Grid curves are not listed.
#pragma once

#include <cstdint>
#include <string_view>

#include "plotsvg/model.h"
#include "plotsvg/reader.h"
#include "runtime/textfile.h"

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

// The ticks of an axis from low to high: the multiples of a step (1, 2 or 5
// times a power of ten) inside the range, for the largest step that gives
// at least 4 of them, so 4 to 10 ticks. With whole, steps below 1 are not
// taken (an index axis: a short range may then get fewer than 4). Values
// within 1e-9 steps of an end count as inside (a range of doubles that stand
// for 0.1 .. 0.7 gets its ends). The texts are the decimal multiples
// themselves ("0.6", not the double's 0.6000000000000001), all in exponent
// form ("2.5e+12", "5e-07") when the largest is 1e12 or more or below 1e-5;
// "0" never has a sign. low == high: that value alone (its shortest text);
// a range so narrow that no step keeps its ticks within 10^15 steps of 0
// (where the doubles stop telling them apart): the two ends; a reversed or
// non-finite range: none.
//   0 .. 1           -> 0 0.2 0.4 0.6 0.8 1           (step 0.2)
//   -40 .. 0         -> -40 -30 -20 -10 0
//   1 .. 361, whole  -> 50 100 150 200 250 300 350
//   0.001 .. 1000    -> 200 400 600 800 1000
//   0 .. 2, whole    -> 0 1 2
//   0 .. 3e12        -> 0 1e+12 2e+12 3e+12
//   5 .. 5           -> 5
// The longest text has 24 characters (a single value's shortest text:
// "-2.2250738585072014e-308"; the multiples take at most 23).
inline constexpr int kMaxTicks = 10;
inline constexpr int kTickTextCapacity = 32;
struct Ticks {
  int count = 0;
  double value[kMaxTicks] = {};
  char text[kMaxTicks][kTickTextCapacity] = {};  // NUL-terminated
};
Ticks AxisTicks(double low, double high, bool whole);

// What may change in the picture.
struct DrawOptions {
  bool exact = false;   // every point written, none left out (see above)
  bool legend = true;   // the legend, where there are two data curves or more
};

// The picture's size in px, as its width and height attributes give it.
struct PictureSize {
  long long width = 0;
  long long height = 0;
};

// Writes the picture of plot to out (an open output text file). Write errors
// stay pending on the text file for the caller to check at its close.
// poll is called once per curve.
PictureSize WriteSvg(const Plot& plot, std::string_view source_name, runtime::TextFile& out, ReadPoll poll,
                     const DrawOptions& options = {});

// Where the picture draws the plot's coordinates, for whoever reads values
// back from it (the interactive page): a point (x, y) of the file lies at
//   px x = (x - x_origin) * x_scale + x_offset
//   px y = (y_top - y) * y_scale + y_offset       (px y grows downwards)
// and its written coordinates are these rounded to hundredths. A scatter
// plot has x_scale == y_scale. Only the layout is made; nothing is written.
//   plot file of 3 values 0, 10, 5 (no titles) -> x_origin 1, x_scale 400,
//     y_top 10, y_scale 45: the value 5 at index 3 lies at px
//     (x_offset + 800, y_offset + 225)
struct PictureFrame {
  double x_origin = 0, x_scale = 1, x_offset = 0;
  double y_top = 0, y_scale = 1, y_offset = 0;
};
PictureFrame FrameOfPicture(const Plot& plot);

// The same bytes into memory (out cleared first); false when memory ran out.
bool WriteSvgToMemory(const Plot& plot, std::string_view source_name, PodArray<char>& out, ReadPoll poll,
                      const DrawOptions& options, PictureSize* size);

}  // namespace plotsvg
