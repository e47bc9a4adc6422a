// The picture laid out once, for every renderer: the size, the mapping of
// data to px, the title band, a plain plot's frame and ticks, the place of
// every label, the legend beside the drawing, and the simplified points of
// each curve. The SVG writer (svg.h) and the PNG painter (png.h) read a
// Layout and draw nothing it does not say.
//
// Scatter plot: equal scales on both axes, y up; the larger side of all the
// points and label positions spans 720 px (a box of 2 x 2 data units around
// them when they all lie at one place); a 24 px margin around all points
// and (estimated) label extents; the titles centred above. rondelay's polar
// grid is drawn as polar.h says: its labels placed anew, a sweep short of
// a full turn as its sector, the box holding only what is drawn.
//
// Plain plot file: each curve's values against their index (x = 1..n) in a
// 800 x 450 px frame, the two axes scaled separately over the values' range
// and the index range, with ticks (AxisTicks; whole numbers on the index
// axis) written beside the frame, a light grid line at each tick and a
// darker line at the value 0 when it lies inside the range. The header's
// labels are not drawn: their positions belong to the polar picture rondelay
// makes.
//
// The legend (two data curves or more with points, unless DrawOptions::legend
// is false) stands to the right of the drawing, never over it: the picture
// grows by its width. Per data curve a 36 px piece of its line and its name
// (DrawOptions::names, else "curve N", N its number in the file), in up to
// three columns of rows filled top to bottom; the rows of a column are as
// many as the drawing's height holds, at least 12. With more curves than
// that the last row says "... and N more". Grid curves are not listed.
//
// Sizes: the layout is made in px of the natural picture (width, height);
// DrawOptions::width asks for another width, the height following at the
// same ratio (size, scale). Coordinates stay those of the natural picture;
// a renderer scales them by `scale`.
//
// Simplification (unless DrawOptions::exact): a curve's points in
// hundredths of a px, consecutive ones on the same hundredth taken once;
// then a point whose leaving out moves the drawn line by less than a tenth
// of a px of the natural picture (a twentieth on a dashed line), whatever
// the size drawn, is left out, never the
// first, the last, or one where the line turns back by more than 90
// degrees (Ramer-Douglas-Peucker with that bound). A dashed line that lost
// 0.05 px of length or more gets its dash runs scaled by its new length
// over the full one, so that its dashes lie where the full line has them.
//   a straight line of 100 values        -> its 2 ends
//   (0,0) (100,0) (99.99,0) (60,0)       -> (0,0) (100,0) (60,0)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plotsvg/model.h"
#include "plotsvg/reader.h"
#include "plotsvg/real.h"

namespace plotsvg {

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

// The dash pattern of a "dotted" value: its 8 bits, the most significant
// first, are dash units on (1) or off (0). Writes the run lengths into runs
// as an SVG dash array (on, off, on, off, ...), an "on" run of 0 in front
// when the pattern starts with an off bit and an "off" run of 0 at the end
// to keep the list even, and returns their number; 0 for 255 (solid).
//   255 -> (none); 170 -> 1 1 1 1 1 1 1 1; 238 -> 3 1 3 1; 252 -> 6 2;
//   250 -> 5 1 1 1; 63 -> 0 2 6 0; 0 -> 0 8 (nothing drawn)
int DashRuns(std::uint8_t dotted, int runs[10]);
inline constexpr int kDashUnit = 3;  // px per bit of a "dotted" pattern

// The number of characters a text of the file shows (the characters that
// EscapeXmlText keeps; at most 255 bytes of it count).
int Glyphs(std::string_view raw);

// What may change in the picture.
struct DrawOptions {
  bool exact = false;    // every point written, none left out
  bool legend = true;    // the legend, where there are two data curves or more
  long long width = 0;          // the picture's width in px; 0: default_width
  long long default_width = 0;  // 0: the natural width
  // The legend's names of the data curves in file order, separated by
  // commas ("E-plane,H-plane"); the curves past them are "curve N".
  std::string_view names;
};

// The picture's size in px, as its width and height attributes give it.
struct PictureSize {
  long long width = 0;
  long long height = 0;
};

// Data coordinates to px.
struct Frame {
  Real xmin = 0, ymax = 0, sx = 1, sy = 1, ox = 0, oy = 0;
  Real X(double x) const { return (x - xmin) * sx + ox; }
  Real Y(double y) const { return (ymax - y) * sy + oy; }
  // The same two in hundredths, for the points of the curves.
  PxMap x_map, y_map;
};

struct Box {
  Real left = 0, top = 0, right = 0, bottom = 0;
};

// Where a text of the picture starts: the left end of its baseline.
struct Place {
  Real x = 0, y = 0;
};

// The picture's style, the same in every renderer.
inline constexpr Real kLabelFont = 13;   // a scatter plot's labels
inline constexpr Real kTickFont = 12;    // a plain plot's tick values
inline constexpr Real kTitle1Font = 18;  // bold
inline constexpr Real kTitle2Font = 14;
inline constexpr Real kLegendFont = 12;
inline constexpr const char* kBackground = "#ffffff";
// Ten colours that stay apart on white; with the eight dash patterns that
// rondelay cycles through, the first 40 data curves all look different.
inline constexpr const char* kPalette[10] = {
    "#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
    "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#393b79",
};

inline constexpr Real kLegendSwatch = 36;  // the line piece: 1.5 of the longest dash pattern
inline constexpr Real kLegendGap = 6;      // between the piece and the name

// One row of the legend: the data curve, where its line piece starts (at
// the row's middle; it runs kLegendSwatch to the right), where its name's
// baseline starts, and the name (in Layout::legend_names).
struct LegendRow {
  std::size_t curve = 0;  // index in Plot::curves
  Place piece;
  Place name;
  std::size_t name_offset = 0;
  std::uint8_t name_length = 0;
};

struct Legend {
  bool shown = false;
  Box box;                       // its frame, right of the drawing
  PodArray<LegendRow> rows;      // the curves listed, in file order
  std::size_t unlisted = 0;      // curves counted by the last line instead
  Place more;                    // that line's baseline start
  char more_text[48] = "";       // "... and 1988 more"
};

// How a curve is drawn: `count` of its points from `start` on, taken
// round its first `cycle` points (an arc of a circle whose last point
// repeats the first); with `extended`, its second point is `end` instead
// (a spoke drawn out to the data). count 0: not drawn.
struct CurveSpan {
  std::size_t start = 0, count = 0, cycle = 1;
  bool extended = false;
  Point end{0, 0};
};

struct Layout {
  bool scatter = false;
  Real width = 0, height = 0;    // the natural picture, px
  PictureSize natural;           // the natural picture rounded up to whole px (an SVG's viewBox)
  PictureSize size;              // as drawn: DrawOptions::width, or the natural size
  double scale = 1;              // size over the natural picture
  Frame frame;
  // The drawing: every curve and label (and a plain plot's ticks), no
  // margin, no title, no legend.
  Box drawing;
  // The titles: shown or not, their baselines, centred on centre_x.
  bool title1 = false, title2 = false;
  Real title1_y = 0, title2_y = 0, centre_x = 0;
  // Plain plots: the ticks and the frame (frame.ox, frame.oy its top left).
  Ticks x_ticks, y_ticks;
  Real frame_width = 0, frame_height = 0;
  bool zero_line = false;
  // A scatter plot's labels: one place per Plot::labels entry, and whether
  // it is drawn (a text that shows no character is not).
  PodArray<Place> label_places;
  PodArray<std::uint8_t> label_shown;
  Legend legend;
  PodArray<char> legend_names;
  // The simplification's bound in hundredths of a px (solid lines; half of
  // it on dashed ones); 0 with DrawOptions::exact.
  double tolerance = 0;
  // One per Plot::curves entry where a polar grid is drawn (polar.h);
  // empty: every curve whole.
  PodArray<CurveSpan> spans;

  CurveSpan SpanOf(const Plot& plot, const Curve& curve) const {
    if (spans.size == 0) return CurveSpan{0, curve.count, curve.count == 0 ? 1 : curve.count, false, {0, 0}};
    return spans[static_cast<std::size_t>(&curve - plot.curves.data)];
  }

  Layout() = default;
  Layout(const Layout&) = delete;
  Layout& operator=(const Layout&) = delete;
};

// Lays out plot. False when memory ran out.
bool LayOut(const Plot& plot, const DrawOptions& options, Layout& layout);

// A point of a curve in hundredths of a px, as written.
struct Spot {
  long long x;
  long long y;
};

// One curve's points, ready to be drawn (reused from curve to curve).
struct Trace {
  PodArray<Spot> spots;
  PodArray<std::uint8_t> kept;
  PodArray<std::size_t> pending;  // the stretches still to look at, in pairs
  bool direct = false;     // no room for the spots: every point taken as it comes
  bool all = false;        // every spot drawn
  double dash_scale = 1;   // of the dash pattern's runs
};

// Steps: 1. the points in hundredths of a px, consecutive ones on the same
// hundredth taken once; 2. unless the layout is exact, the simplification;
// 3. for a dashed curve that lost length, the scale of its dash runs.
void TraceCurve(const Plot& plot, const Layout& layout, const Curve& curve, Trace& trace);

// The k-th point drawn of a curve.
inline Point DrawnPoint(const Plot& plot, const Curve& curve, const CurveSpan& span, std::size_t k) {
  if (span.extended && k == 1) return span.end;
  return plot.points[curve.first + (span.start + k) % span.cycle];
}

// Calls visit(spot) for each point of the traced curve that is drawn, in
// order.
template <typename Visit>
void VisitSpots(const Plot& plot, const Layout& layout, const Curve& curve, const Trace& trace, Visit&& visit) {
  if (trace.direct) {
    Spot last{0, 0};
    const CurveSpan span = layout.SpanOf(plot, curve);
    for (std::size_t i = 0; i < span.count; ++i) {
      const Point p = DrawnPoint(plot, curve, span, i);
      const Spot s{layout.frame.x_map.Hundredths(p.x), layout.frame.y_map.Hundredths(p.y)};
      if (i != 0 && s.x == last.x && s.y == last.y) continue;
      visit(s);
      last = s;
    }
    return;
  }
  for (std::size_t i = 0; i < trace.spots.size; ++i) {
    if (trace.all || trace.kept[i] != 0) visit(trace.spots[i]);
  }
}

}  // namespace plotsvg
