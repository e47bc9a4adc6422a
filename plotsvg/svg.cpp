// The picture's writer: the layout of a scatter or a plain plot, then the
// groups of the SVG file in order (see svg.h).
#include "plotsvg/svg.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "plotsvg/real.h"

namespace plotsvg {
namespace {

namespace rc = real_constant;

// ---------------------------------------------------------------------------
// Picture constants (px).

constexpr Real kPlotSize = 720;     // the larger side of a scatter plot
constexpr Real kPlainWidth = 800;   // the frame of a plain plot
constexpr Real kPlainHeight = 450;
constexpr Real kMargin = 24;
constexpr Real kLabelFont = 13;
constexpr Real kTickFont = 12;
constexpr Real kTitle1Font = 18;
constexpr Real kTitle2Font = 14;
constexpr Real kGlyphWidth = rc::k0_6;  // average advance per em, for the extents
constexpr int kDashUnit = 3;               // px per bit of a "dotted" pattern

constexpr const char* kBackground = "#ffffff";

// Ten colours that stay apart on white; with the eight dash patterns that
// rondelay cycles through, the first 40 data curves all look different.
constexpr const char* kPalette[10] = {
    "#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
    "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#393b79",
};

constexpr const char* kFontFamily = "DejaVu Sans, Verdana, Arial, sans-serif";

// Writes q hundredths ("12345" -> "123.45", "-50" -> "-0.5", "700" -> "7")
// at out and returns the end; at most 20 characters.
char* WriteHundredths(char* out, long long q) {
  if (q < 0) {
    *out++ = '-';
    q = -q;
  }
  long long whole = q / 100;
  int fraction = static_cast<int>(q % 100);
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (n > 0) *out++ = digits[--n];
  if (fraction != 0) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) *out++ = static_cast<char>('0' + fraction % 10);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Output through a block buffer into the text file.

struct Sink {
  runtime::TextFile* file = nullptr;   // the output: a text file,
  PodArray<char>* memory = nullptr;    // or memory
  bool out_of_memory = false;
  std::size_t used = 0;
  char buffer[1 << 16];

  [[gnu::noinline]] void Hand(std::string_view text) {
    if (file != nullptr) {
      runtime::WriteText(*file, text);
    } else if (!out_of_memory && !memory->Append(text.data(), text.size())) {
      out_of_memory = true;
    }
  }
  void Flush() {
    if (used != 0) Hand(std::string_view(buffer, used));
    used = 0;
  }
  void Put(std::string_view text) {
    if (used + text.size() > sizeof buffer) Flush();
    if (text.size() > sizeof buffer) {
      Hand(text);
      return;
    }
    std::memcpy(buffer + used, text.data(), text.size());
    used += text.size();
  }
  void PutChar(char c) {
    if (used == sizeof buffer) Flush();
    buffer[used++] = c;
  }
  void PutInteger(long long value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    Put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  }
  void PutHundredths(long long q) {
    if (used + 24 > sizeof buffer) Flush();
    used = static_cast<std::size_t>(WriteHundredths(buffer + used, q) - buffer);
  }
  void PutPx(Real value) { PutHundredths(HundredthsOf(value)); }
  // Every text drawn is a ShortText or a parameter: at most 255 bytes.
  void PutXml(std::string_view raw) {
    char text[kXmlTextCapacity];
    int glyphs = 0;
    if (raw.size() > 255) raw = raw.substr(0, 255);
    int length = EscapeXmlText(raw, text, &glyphs);
    Put(std::string_view(text, static_cast<std::size_t>(length)));
  }

};

Sink sink;

int Glyphs(std::string_view raw) {
  char text[kXmlTextCapacity];
  int glyphs = 0;
  if (raw.size() > 255) raw = raw.substr(0, 255);
  EscapeXmlText(raw, text, &glyphs);
  return glyphs;
}

Real TextWidth(std::string_view raw, Real font) {
  return kGlyphWidth * font * Glyphs(raw);
}

// Data coordinates to px.
struct Frame {
  Real xmin = 0, ymax = 0, sx = 1, sy = 1, ox = 0, oy = 0;
  Real X(double x) const { return (x - xmin) * sx + ox; }
  Real Y(double y) const { return (ymax - y) * sy + oy; }
  // The same two in hundredths, for the points of the curves (Fix sets
  // them up once the frame is laid out).
  PxMap x_map, y_map;
  void Fix() {
    x_map = PxMap(xmin, sx, ox, false);
    y_map = PxMap(ymax, sy, oy, true);
  }
};

struct Layout {
  Frame frame;
  Real width = 0, height = 0;
  Real title1_y = 0, title2_y = 0;
  // Plain plots: the ticks and the frame.
  Ticks x_ticks, y_ticks;
  Real frame_width = 0, frame_height = 0;
  bool zero_line = false;
  // Where the legend may go: the drawing without margins and titles (a
  // scatter plot), the frame (a plain plot).
  Real area_left = 0, area_top = 0, area_right = 0, area_bottom = 0;
};

bool HasTitle(const Plot& plot, const textnum::ShortText& title) {
  return plot.has_titles && Glyphs(title.view()) > 0;
}

// The title band on top: its height, and the baselines of the two titles.
Real PlaceTitles(const Plot& plot, Layout& layout) {
  Real band = 0;
  if (HasTitle(plot, plot.title1)) {
    band += kTitle1Font * rc::k1_4;
    layout.title1_y = kMargin + band - kTitle1Font * rc::k0_4;
  }
  if (HasTitle(plot, plot.title2)) {
    band += kTitle2Font * rc::k1_5;
    layout.title2_y = kMargin + band - kTitle2Font * rc::k0_45;
  }
  if (band > 0) band += 8;
  return band;
}

// Widens the picture to hold the titles; returns the added width.
Real FitTitles(const Plot& plot, Layout& layout) {
  Real needed = 0;
  if (HasTitle(plot, plot.title1)) needed = TextWidth(plot.title1.view(), kTitle1Font) * rc::k1_1;
  if (HasTitle(plot, plot.title2)) {
    Real w = TextWidth(plot.title2.view(), kTitle2Font);
    if (w > needed) needed = w;
  }
  needed += 2 * kMargin;
  if (needed <= layout.width) return 0;
  Real extra = needed - layout.width;
  layout.width = needed;
  return extra;
}

void LayOutScatter(const Plot& plot, Layout& layout) {
  // The extremes are doubles of the plot: compared as doubles (the same
  // order as in extended), widened afterwards.
  double low_x = 0, high_x = 0, low_y = 0, high_y = 0;
  bool any = false;
  auto take = [&](double x, double y) {
    if (!any) {
      low_x = high_x = x;
      low_y = high_y = y;
      any = true;
      return;
    }
    if (x < low_x) low_x = x;
    if (x > high_x) high_x = x;
    if (y < low_y) low_y = y;
    if (y > high_y) high_y = y;
  };
  for (std::size_t i = 0; i < plot.points.size; ++i) take(plot.points[i].x, plot.points[i].y);
  for (std::size_t i = 0; i < plot.labels.size; ++i) take(plot.labels[i].x, plot.labels[i].y);
  Real xmin = low_x, xmax = high_x, ymin = low_y, ymax = high_y;
  if (!any || (xmin == xmax && ymin == ymax)) {
    // Nothing, or everything at one place: a box of 2 x 2 around it.
    xmin -= 1;
    xmax += 1;
    ymin -= 1;
    ymax += 1;
  }
  // Long double: the spans of doubles near the ends of their range overflow
  // as doubles.
  Real xspan = xmax - xmin, yspan = ymax - ymin;
  Real span = xspan > yspan ? xspan : yspan;
  Real scale = span > 0 ? kPlotSize / span : 1;

  Frame& f = layout.frame;
  f.xmin = xmin;
  f.ymax = ymax;
  f.sx = f.sy = scale;
  // The extents in px before the margins: the points' box and the labels.
  Real left = 0, top = 0, right = xspan * scale, bottom = yspan * scale;
  for (std::size_t i = 0; i < plot.labels.size; ++i) {
    const Label& label = plot.labels[i];
    Real x = f.X(label.x), y = f.Y(label.y);
    Real w = TextWidth(plot.LabelText(label), kLabelFont);
    if (x < left) left = x;
    if (x + w > right) right = x + w;
    if (y - kLabelFont * rc::k0_8 < top) top = y - kLabelFont * rc::k0_8;
    if (y + kLabelFont * rc::k0_25 > bottom) bottom = y + kLabelFont * rc::k0_25;
  }
  Real band = PlaceTitles(plot, layout);
  layout.width = right - left + 2 * kMargin;
  layout.height = bottom - top + 2 * kMargin + band;
  Real extra = FitTitles(plot, layout);
  f.ox = kMargin - left + extra / 2;
  f.oy = kMargin + band - top;
  layout.area_left = kMargin;
  layout.area_top = kMargin + band;
  layout.area_right = layout.width - kMargin;
  layout.area_bottom = layout.height - kMargin;
}

void LayOutPlain(const Plot& plot, Layout& layout) {
  double low = -1, high = 1;  // the extremes, doubles of the plot
  for (std::size_t i = 0; i < plot.points.size; ++i) {
    const double y = plot.points[i].y;
    if (i == 0 || y < low) low = y;
    if (i == 0 || y > high) high = y;
  }
  Real ymin = low, ymax = high;
  if (ymax == ymin) {
    ymin -= 1;
    ymax += 1;
  }
  Real n = plot.point_count;
  Real xmin = 1, xmax = n;
  if (n < 2) {
    xmin = 0;
    xmax = 2;
  }
  layout.y_ticks = AxisTicks(ymin.ToDouble(), ymax.ToDouble(), false);
  layout.x_ticks = AxisTicks(xmin.ToDouble(), xmax.ToDouble(), true);
  layout.zero_line = ymin < 0 && ymax > 0;

  Frame& f = layout.frame;
  f.xmin = xmin;
  f.ymax = ymax;
  f.sx = kPlainWidth / (xmax - xmin);
  f.sy = kPlainHeight / (ymax - ymin);
  // Room for the value ticks on the left, for the index ticks' halves past
  // the frame's right side.
  Real gutter = 0, overhang = kTickFont;
  for (int i = 0; i < layout.y_ticks.count; ++i) {
    Real w = TextWidth(layout.y_ticks.text[i], kTickFont);
    if (w > gutter) gutter = w;
  }
  gutter += 8;
  for (int i = 0; i < layout.x_ticks.count; ++i) {
    Real past = (layout.x_ticks.value[i] - xmin) * f.sx - kPlainWidth +
                       TextWidth(layout.x_ticks.text[i], kTickFont) / 2;
    if (past > overhang) overhang = past;
  }
  Real band = PlaceTitles(plot, layout);
  layout.frame_width = kPlainWidth;
  layout.frame_height = kPlainHeight;
  layout.width = gutter + kPlainWidth + overhang + 2 * kMargin;
  layout.height = band + kPlainHeight + kTickFont * rc::k1_6 + 2 * kMargin;
  Real extra = FitTitles(plot, layout);
  f.ox = kMargin + gutter + extra / 2;
  f.oy = kMargin + band;
  layout.area_left = f.ox;
  layout.area_top = f.oy;
  layout.area_right = f.ox + kPlainWidth;
  layout.area_bottom = f.oy + kPlainHeight;
}

// ---------------------------------------------------------------------------
// The legend: a box in the corner of the drawing that the fewest curves and
// labels cross, naming each data curve with a piece of its line.

constexpr Real kLegendFont = 12;
constexpr Real kLegendRow = 16;       // px per entry
constexpr Real kLegendPadding = 6;
constexpr Real kLegendSwatch = 36;    // the line piece: 1.5 of the longest dash pattern
constexpr Real kLegendGap = 6;        // between the piece and the name
constexpr Real kLegendInset = 6;      // from the corner of the drawing
constexpr std::size_t kLegendMostRows = 12;  // more curves: 11 and a row "+ N more curves"

struct Box {
  double left, top, right, bottom;
};

// The legend as planned before the curves are written; they add the
// segments that cross each box to covered.
struct LegendPlan {
  bool shown = false;
  std::size_t entries = 0, rows = 0, listed = 0;
  char more[64] = "";
  Real width = 0, height = 0;
  Box boxes[4] = {};  // top right, top left, bottom right, bottom left
  std::size_t covered[4] = {};
};
LegendPlan legend;

// Whether the segment a b meets the box (Liang-Barsky clipping).
bool SegmentMeetsBox(double ax, double ay, double bx, double by, const Box& box) {
  if ((ax < box.left && bx < box.left) || (ax > box.right && bx > box.right) ||
      (ay < box.top && by < box.top) || (ay > box.bottom && by > box.bottom)) {
    return false;
  }
  double t0 = 0, t1 = 1;
  const double dx = bx - ax, dy = by - ay;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {ax - box.left, box.right - ax, ay - box.top, box.bottom - ay};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    const double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The points of a curve, simplified in picture coordinates.

// A point in hundredths of a px, as written.
struct Spot {
  long long x;
  long long y;
};

// The tolerance of the simplification: a point whose leaving out moves the
// drawn line by less than this (in hundredths of a px) is left out.
constexpr double kTolerance = 10;
// A dashed line's dashes follow its length, which every point left out
// shortens a little: there the tolerance is half as large, so that fewer
// points go and the dashes keep their places (with the dash scale of
// PrepareSpots).
constexpr double kDashedTolerance = 5;
// Every kLongestStretch-th point is kept whatever the line does there, so
// that the work per point (a scan of its stretch at each level) stays
// bounded on any input.
constexpr std::size_t kLongestStretch = 256;

// One curve's points and the marks of those kept (reused from curve to
// curve).
PodArray<Spot> spots;
PodArray<std::uint8_t> kept;
PodArray<std::size_t> pending;  // the stretches still to look at, in pairs

// The square of the distance in hundredths of p from the segment a b.
double SquaredDistance(const Spot& p, const Spot& a, const Spot& b) {
  const double dx = static_cast<double>(b.x - a.x), dy = static_cast<double>(b.y - a.y);
  const double px = static_cast<double>(p.x - a.x), py = static_cast<double>(p.y - a.y);
  const double length = dx * dx + dy * dy;
  double t = length > 0 ? (px * dx + py * dy) / length : 0;
  if (t < 0) t = 0;
  if (t > 1) t = 1;
  const double ex = px - t * dx, ey = py - t * dy;
  return ex * ex + ey * ey;
}

// The line turns back at spots[i]: its way in and its way out make an
// angle of more than 90 degrees (the neighbours differ from it).
bool TurnsBack(std::size_t i) {
  const Spot& a = spots[i - 1];
  const Spot& p = spots[i];
  const Spot& b = spots[i + 1];
  const double in_x = static_cast<double>(p.x - a.x), in_y = static_cast<double>(p.y - a.y);
  const double out_x = static_cast<double>(b.x - p.x), out_y = static_cast<double>(b.y - p.y);
  return in_x * out_x + in_y * out_y < 0;
}

// Marks the spots to keep (Ramer-Douglas-Peucker on each stretch between
// two that are kept anyway):
//   1. the first and the last spot, every spot where the line turns back,
//      and every kLongestStretch-th spot are kept;
//   2. for each stretch between two kept spots a and b, the spot farthest
//      from the segment a b is found; when its distance reaches tolerance
//      (hundredths) it is kept and both halves are looked at in turn;
//      otherwise every spot between a and b is left out.
// Every spot left out lies within tolerance of the segment that replaces
// it, and that segment within tolerance of the spots' line (the line
// between a and b runs from a to b within tolerance of the segment): with
// kTolerance the drawn line moves by less than a tenth of a px. False when
// memory ran out (nothing is then left out).
bool Simplify(double tolerance) {
  const std::size_t n = spots.size;
  kept.Clear();
  pending.Clear();
  for (std::size_t i = 0; i < n; ++i) {
    const bool keep = i == 0 || i + 1 == n || i % kLongestStretch == 0 || TurnsBack(i);
    if (!kept.Push(keep ? 1 : 0)) return false;
  }
  const double limit = tolerance * tolerance;
  std::size_t a = 0;
  for (std::size_t b = 1; b < n; ++b) {
    if (kept[b] == 0) continue;
    if (!pending.Push(a) || !pending.Push(b)) return false;
    while (pending.size != 0) {
      const std::size_t to = pending[--pending.size];
      const std::size_t from = pending[--pending.size];
      double farthest = -1;
      std::size_t at = 0;
      for (std::size_t i = from + 1; i < to; ++i) {
        const double d = SquaredDistance(spots[i], spots[from], spots[to]);
        if (d > farthest) {
          farthest = d;
          at = i;
        }
      }
      if (farthest < limit) continue;
      kept[at] = 1;
      if (!pending.Push(from) || !pending.Push(at) || !pending.Push(at) || !pending.Push(to)) return false;
    }
    a = b;
  }
  return true;
}

// A curve ready to be written: its spots in spots (unless direct) and,
// unless all, the marks of those kept in kept.
struct Prepared {
  bool direct = false;     // no room for the spots: every point written as it comes
  bool all = false;        // every spot written
  double dash_scale = 1;   // of the dash pattern's runs
};

// The length of the line through the spots (all, or the kept ones), in
// hundredths.
double LineLength(bool all) {
  double length = 0;
  std::size_t previous = 0;
  for (std::size_t i = 1; i < spots.size; ++i) {
    if (!all && kept[i] == 0) continue;
    length += std::hypot(static_cast<double>(spots[i].x - spots[previous].x),
                         static_cast<double>(spots[i].y - spots[previous].y));
    previous = i;
  }
  return length;
}

// Steps: 1. the points in hundredths of a px, consecutive ones on the same
// hundredth taken once; 2. unless exact, the simplification; 3. for a
// dashed curve that lost length, the scale that lays its dashes out along
// the simplified line as along the full one: every line left out was
// longer than the segment in its place (the data's own jitter of a few
// hundredths of a px makes most of that), and the scale spreads the
// difference over the whole curve instead of moving the dashes ever
// further along it. A difference under 0.05 px keeps the pattern as it is.
Prepared PrepareSpots(const Plot& plot, const Curve& curve, const Frame& f, bool exact) {
  Prepared ready;
  ready.all = exact;
  spots.Clear();
  for (std::size_t i = 0; i < curve.count; ++i) {
    const Point& p = plot.points[curve.first + i];
    Spot spot{f.x_map.Hundredths(p.x), f.y_map.Hundredths(p.y)};
    if (spots.size != 0 && spot.x == spots[spots.size - 1].x && spot.y == spots[spots.size - 1].y) continue;
    if (!spots.Push(spot)) {
      ready.direct = true;
      return ready;
    }
  }
  if (spots.size <= 2) ready.all = true;
  if (!ready.all && !Simplify(curve.dotted == kSolid ? kTolerance : kDashedTolerance)) ready.all = true;
  if (!ready.all && curve.dotted != kSolid) {
    const double full = LineLength(true), simplified = LineLength(false);
    if (full - simplified >= 5 && full > 0) ready.dash_scale = simplified / full;
  }
  return ready;
}

// A written segment (or a lone point) that crosses a box of the legend.
void CountSegment(const Spot& a, const Spot& b) {
  const double ax = static_cast<double>(a.x) / 100, ay = static_cast<double>(a.y) / 100;
  const double bx = static_cast<double>(b.x) / 100, by = static_cast<double>(b.y) / 100;
  for (int k = 0; k < 4; ++k) {
    if (SegmentMeetsBox(ax, ay, bx, by, legend.boxes[k])) ++legend.covered[k];
  }
}

// Writes one point (hundredths) of a points list, the written-th.
void PutSpot(long long x, long long y, std::size_t written) {
  if (sink.used + 48 > sizeof sink.buffer) sink.Flush();
  char* out = sink.buffer + sink.used;
  if (written != 0) *out++ = written % 8 == 0 ? '\n' : ' ';
  out = WriteHundredths(out, x);
  *out++ = ',';
  out = WriteHundredths(out, y);
  sink.used = static_cast<std::size_t>(out - sink.buffer);
}

void PutPoints(const Plot& plot, const Curve& curve, const Frame& f, const Prepared& ready) {
  sink.Put(" points=\"");
  std::size_t written = 0;
  if (ready.direct) {
    long long last_x = 0, last_y = 0;
    for (std::size_t i = 0; i < curve.count; ++i) {
      const Point& p = plot.points[curve.first + i];
      long long x = f.x_map.Hundredths(p.x), y = f.y_map.Hundredths(p.y);
      if (written != 0 && x == last_x && y == last_y) continue;
      PutSpot(x, y, written++);
      last_x = x;
      last_y = y;
    }
    sink.Put("\"/>");
    return;
  }
  std::size_t previous = 0;
  for (std::size_t i = 0; i < spots.size; ++i) {
    if (!ready.all && kept[i] == 0) continue;
    if (legend.shown && (i != 0 || spots.size == 1)) CountSegment(spots[previous], spots[i]);
    previous = i;
    PutSpot(spots[i].x, spots[i].y, written++);
  }
  sink.Put("\"/>");
}

// The dash array of a "dotted" value, its runs times scale (written with
// at most 4 decimals: "2.9953"; whole px when scale is 1).
void PutDash(std::uint8_t dotted, double scale = 1) {
  int runs[10];
  int n = DashRuns(dotted, runs);
  if (n == 0) return;
  sink.Put(" stroke-dasharray=\"");
  for (int i = 0; i < n; ++i) {
    if (i != 0) sink.PutChar(' ');
    if (scale == 1) {
      sink.PutInteger(runs[i] * kDashUnit);
      continue;
    }
    const auto tenths = static_cast<long long>(std::llround(runs[i] * kDashUnit * scale * 10000));
    sink.PutInteger(tenths / 10000);
    long long fraction = tenths % 10000;
    if (fraction == 0) continue;
    char digits[6] = {'.', static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
                      static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10), 0};
    int length = 5;
    while (digits[length - 1] == '0') --length;
    sink.Put(std::string_view(digits, static_cast<std::size_t>(length)));
  }
  sink.PutChar('"');
}

// The halo of every text, an attribute list of a text group: a stroke in
// the background colour painted under the fill, 1.5 px wide on each side of
// the glyph outlines.
void PutHalo() {
  sink.Put(" stroke=\"");
  sink.Put(kBackground);
  sink.Put("\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\"");
}

// A text element, without a line end.
void PutText(Real x, Real y, std::string_view raw, std::string_view attributes) {
  sink.Put("<text x=\"");
  sink.PutPx(x);
  sink.Put("\" y=\"");
  sink.PutPx(y);
  sink.PutChar('"');
  sink.Put(attributes);
  sink.PutChar('>');
  sink.PutXml(raw);
  sink.Put("</text>");
}

// The hover text of curve number `index` (from 0):
// Curve 42, label "-30.0": 361 points, solid
void PutCurveTitle(const Plot& plot, std::size_t index) {
  const Curve& curve = plot.curves[index];
  sink.Put("<title>Curve ");
  sink.PutInteger(static_cast<long long>(index + 1));
  if (curve.label_count != 0) sink.Put(curve.label_count == 1 ? ", label " : ", labels ");
  for (std::size_t j = 0; j < curve.label_count; ++j) {
    if (j != 0) sink.Put(", ");
    sink.PutChar('"');
    sink.PutXml(plot.LabelText(plot.labels[curve.first_label + j]));
    sink.PutChar('"');
  }
  sink.Put(": ");
  sink.PutInteger(static_cast<long long>(curve.count));
  sink.Put(curve.count == 1 ? " point, " : " points, ");
  if (curve.dotted == kSolid) {
    sink.Put("solid");
  } else {
    sink.Put("dotted ");
    sink.PutInteger(curve.dotted);
  }
  sink.Put("</title>");
}

// Each curve with points: a group of its title and its polyline, one line
// of the file (the points may run over several).
void PutCurves(const Plot& plot, const Frame& f, bool data, ReadPoll poll, bool exact) {
  for (std::size_t i = 0; i < plot.curves.size; ++i) {
    const Curve& curve = plot.curves[i];
    // A curve of no points draws nothing and gets no element.
    if ((curve.kind == CurveKind::kData) != data || curve.count == 0) continue;
    if (poll != nullptr) poll();
    sink.Put("<g>");
    PutCurveTitle(plot, i);
    sink.Put("<polyline");
    if (curve.kind == CurveKind::kData) {
      sink.Put(" stroke=\"");
      sink.Put(kPalette[curve.data_index % 10]);
      sink.PutChar('"');
    } else if (curve.kind == CurveKind::kAxis) {
      sink.Put(" class=\"axis\" stroke=\"#8c8c8c\" stroke-width=\"1\"");
    }
    const Prepared ready = PrepareSpots(plot, curve, f, exact);
    PutDash(curve.dotted, ready.dash_scale);
    PutPoints(plot, curve, f, ready);
    sink.Put("</g>\n");
  }
}

void PutLine(std::string_view attributes, Real x1, Real y1, Real x2, Real y2) {
  sink.Put("<polyline");
  sink.Put(attributes);
  sink.Put(" points=\"");
  sink.PutPx(x1);
  sink.PutChar(',');
  sink.PutPx(y1);
  sink.PutChar(' ');
  sink.PutPx(x2);
  sink.PutChar(',');
  sink.PutPx(y2);
  sink.Put("\"/>\n");
}

// The plain plot's frame: light grid lines at the ticks under the frame,
// and the value 0 line.
void PutPlainGrid(const Layout& layout) {
  const Frame& f = layout.frame;
  const Real right = f.ox + layout.frame_width, bottom = f.oy + layout.frame_height;
  constexpr const char* kGridLine = " class=\"tick\" stroke=\"#dadada\"";
  for (int i = 0; i < layout.y_ticks.count; ++i) {
    Real y = f.Y(layout.y_ticks.value[i]);
    PutLine(kGridLine, f.ox, y, right, y);
  }
  for (int i = 0; i < layout.x_ticks.count; ++i) {
    Real x = f.X(layout.x_ticks.value[i]);
    PutLine(kGridLine, x, f.oy, x, bottom);
  }
  sink.Put("<rect class=\"frame\" x=\"");
  sink.PutPx(f.ox);
  sink.Put("\" y=\"");
  sink.PutPx(f.oy);
  sink.Put("\" width=\"");
  sink.PutPx(layout.frame_width);
  sink.Put("\" height=\"");
  sink.PutPx(layout.frame_height);
  sink.Put("\" stroke=\"#8c8c8c\" stroke-width=\"1\"/>\n");
  if (layout.zero_line) {
    PutLine(" class=\"axis\" stroke=\"#8c8c8c\" stroke-width=\"1\"", f.ox, f.Y(0), right, f.Y(0));
  }
}

// The plain plot's tick values: left of the frame and below it.
void PutPlainTicks(const Layout& layout) {
  const Frame& f = layout.frame;
  for (int i = 0; i < layout.y_ticks.count; ++i) {
    Real y = f.Y(layout.y_ticks.value[i]) + kTickFont * rc::k0_35;
    PutText(f.ox - 6, y, layout.y_ticks.text[i], " text-anchor=\"end\"");
    sink.PutChar('\n');
  }
  Real below = f.oy + layout.frame_height + kTickFont * rc::k1_3;
  for (int i = 0; i < layout.x_ticks.count; ++i) {
    PutText(f.X(layout.x_ticks.value[i]), below, layout.x_ticks.text[i], " text-anchor=\"middle\"");
    sink.PutChar('\n');
  }
}

// The scatter plot's labels: the header's first, then each curve's, each of
// these a group with its curve's title.
void PutScatterLabels(const Plot& plot, const Frame& f) {
  for (std::size_t i = 0; i < plot.labels.size; ++i) {
    const Label& label = plot.labels[i];
    std::string_view text = plot.LabelText(label);
    if (label.grid || Glyphs(text) == 0) continue;
    PutText(f.X(label.x), f.Y(label.y), text, " fill=\"#000000\"");
    sink.PutChar('\n');
  }
  for (std::size_t c = 0; c < plot.curves.size; ++c) {
    const Curve& curve = plot.curves[c];
    for (std::size_t j = 0; j < curve.label_count; ++j) {
      const Label& label = plot.labels[curve.first_label + j];
      std::string_view text = plot.LabelText(label);
      if (Glyphs(text) == 0) continue;
      sink.Put("<g>");
      PutCurveTitle(plot, c);
      PutText(f.X(label.x), f.Y(label.y), text, "");
      sink.Put("</g>\n");
    }
  }
}

void PutTitles(const Plot& plot, const Layout& layout, long long width) {
  if (!HasTitle(plot, plot.title1) && !HasTitle(plot, plot.title2)) return;
  sink.Put("<g class=\"titles\" font-family=\"");
  sink.Put(kFontFamily);
  sink.Put("\" fill=\"#000000\" text-anchor=\"middle\"");
  PutHalo();
  sink.Put(">\n");
  Real centre = Real::OfCount(static_cast<std::uint64_t>(width)) / 2;
  if (HasTitle(plot, plot.title1)) {
    PutText(centre, layout.title1_y, plot.title1.view(), " font-size=\"18\" font-weight=\"bold\"");
    sink.PutChar('\n');
  }
  if (HasTitle(plot, plot.title2)) {
    PutText(centre, layout.title2_y, plot.title2.view(), " font-size=\"14\"");
    sink.PutChar('\n');
  }
  sink.Put("</g>\n");
}

void PutHead(const Plot& plot, std::string_view source_name, long long width, long long height) {
  sink.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  sink.Put("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"");
  sink.PutInteger(width);
  sink.Put("\" height=\"");
  sink.PutInteger(height);
  sink.Put("\" viewBox=\"0 0 ");
  sink.PutInteger(width);
  sink.PutChar(' ');
  sink.PutInteger(height);
  sink.Put("\">\n<title>");
  sink.PutXml(HasTitle(plot, plot.title1) ? plot.title1.view() : source_name);
  sink.Put("</title>\n");
  sink.Put("<rect x=\"0\" y=\"0\" width=\"");
  sink.PutInteger(width);
  sink.Put("\" height=\"");
  sink.PutInteger(height);
  sink.Put("\" fill=\"");
  sink.Put(kBackground);
  sink.Put("\"/>\n");
}

// The grid group: a scatter plot's grid curves, or a plain plot's frame.
void PutGridGroup(const Plot& plot, const Layout& layout, ReadPoll poll, const DrawOptions& options) {
  sink.Put("<g class=\"grid\" fill=\"none\" stroke=\"#c8c8c8\" stroke-width=\"0.7\">\n");
  if (plot.scatter) {
    PutCurves(plot, layout.frame, false, poll, options.exact);
  } else {
    PutPlainGrid(layout);
  }
  sink.Put("</g>\n");
}

void PutDataGroup(const Plot& plot, const Layout& layout, ReadPoll poll, const DrawOptions& options) {
  sink.Put("<g class=\"data\" fill=\"none\" stroke-width=\"1.6\" stroke-linejoin=\"round\">\n");
  PutCurves(plot, layout.frame, true, poll, options.exact);
  sink.Put("</g>\n");
}

// The labels group: a scatter plot's labels, or a plain plot's tick values.
void PutLabelGroup(const Plot& plot, const Layout& layout) {
  sink.Put("<g class=\"labels\" font-family=\"");
  sink.Put(kFontFamily);
  sink.Put("\" font-size=\"");
  sink.PutPx(plot.scatter ? kLabelFont : kTickFont);
  sink.Put("\" fill=\"#404040\"");
  PutHalo();
  sink.Put(">\n");
  if (plot.scatter) {
    PutScatterLabels(plot, layout.frame);
  } else {
    PutPlainTicks(layout);
  }
  sink.Put("</g>\n");
}

}  // namespace

int DashRuns(std::uint8_t dotted, int runs[10]) {
  if (dotted == kSolid) return 0;
  int n = 0;
  if ((dotted & 0x80) == 0) runs[n++] = 0;  // the list starts with an "on" run
  int bit = 7;
  while (bit >= 0) {
    bool on = (dotted >> bit) & 1;
    int run = 0;
    while (bit >= 0 && (((dotted >> bit) & 1) != 0) == on) {
      ++run;
      --bit;
    }
    runs[n++] = run;
  }
  if (n % 2 != 0) runs[n++] = 0;
  return n;
}

namespace {

// The labels that reach into each of the boxes: each counts as much as
// 1000 curve segments (a hidden text is worse than hidden lines).
void CountLabels(const Plot& plot, const Layout& layout, LegendPlan& plan) {
  if (!plot.scatter) return;
  const Frame& f = layout.frame;
  for (std::size_t i = 0; i < plot.labels.size; ++i) {
    const Label& label = plot.labels[i];
    const double x = f.X(label.x).ToDouble(), y = f.Y(label.y).ToDouble();
    const double w = TextWidth(plot.LabelText(label), kLabelFont).ToDouble();
    const double above = (kLabelFont * rc::k0_8).ToDouble();
    for (int k = 0; k < 4; ++k) {
      const Box& box = plan.boxes[k];
      if (x < box.right && x + w > box.left && y - above < box.bottom && y > box.top) plan.covered[k] += 1000;
    }
  }
}

// Steps 1 and 2 of the legend, before the curves are written (which count
// the segments that cross each corner's box).
void PlanLegend(const Plot& plot, const Layout& layout, bool wanted) {
  LegendPlan& plan = legend;
  plan = LegendPlan{};
  if (!wanted) return;
  // Step 1: the entries, the data curves with points.
  int widest = 0;
  char name[48];
  for (std::size_t c = 0; c < plot.curves.size; ++c) {
    const Curve& curve = plot.curves[c];
    if (curve.kind != CurveKind::kData || curve.count == 0) continue;
    ++plan.entries;
    int length = std::snprintf(name, sizeof name, "curve %zu", c + 1);
    if (length > widest) widest = length;
  }
  if (plan.entries < 2) return;
  plan.shown = true;
  plan.rows = plan.entries > kLegendMostRows ? kLegendMostRows : plan.entries;
  plan.listed = plan.entries > kLegendMostRows ? kLegendMostRows - 1 : plan.entries;
  if (plan.listed < plan.entries) {
    int length = std::snprintf(plan.more, sizeof plan.more, "+ %zu more curves", plan.entries - plan.listed);
    // The glyphs the line piece's width holds, whole ones.
    const int swatch = static_cast<int>(Truncate(kLegendSwatch / (kGlyphWidth * kLegendFont)).ToDouble());
    if (length - swatch > widest) {
      widest = length - swatch;
    }
  }
  // Step 2: its size and the four corners it may take.
  plan.width = kLegendPadding * 2 + kLegendSwatch + kLegendGap + kGlyphWidth * kLegendFont * widest;
  plan.height = kLegendPadding * 2 + kLegendRow * Real::OfCount(plan.rows) - 2;
  const Real left = layout.area_left + kLegendInset, right = layout.area_right - kLegendInset - plan.width;
  const Real top = layout.area_top + kLegendInset;
  const Real bottom = layout.area_bottom - kLegendInset - plan.height;
  const Real corners[4][2] = {{right, top}, {left, top}, {right, bottom}, {left, bottom}};
  for (int k = 0; k < 4; ++k) {
    plan.boxes[k] = Box{corners[k][0].ToDouble(), corners[k][1].ToDouble(), (corners[k][0] + plan.width).ToDouble(),
                        (corners[k][1] + plan.height).ToDouble()};
  }
}

void PutLegend(const Plot& plot, const Layout& layout) {
  LegendPlan& plan = legend;
  if (!plan.shown) return;
  // The corner it hides the least in (ties: top right, top left, bottom
  // right, bottom left).
  CountLabels(plot, layout, plan);
  int chosen = 0;
  for (int k = 1; k < 4; ++k) {
    if (plan.covered[k] < plan.covered[chosen]) chosen = k;
  }
  const Box& best = plan.boxes[chosen];
  const Real width = plan.width, height = plan.height;
  const std::size_t listed = plan.listed, entries = plan.entries;
  const char* more = plan.more;
  char name[48];
  // Step 3: the box, then a row per curve: its line piece and its name.
  sink.Put("<g class=\"legend\" font-family=\"");
  sink.Put(kFontFamily);
  sink.Put("\" font-size=\"");
  sink.PutPx(kLegendFont);
  sink.Put("\" fill=\"#000000\"");
  PutHalo();
  sink.Put(">\n<rect x=\"");
  sink.PutPx(best.left);
  sink.Put("\" y=\"");
  sink.PutPx(best.top);
  sink.Put("\" width=\"");
  sink.PutPx(width);
  sink.Put("\" height=\"");
  sink.PutPx(height);
  sink.Put("\" fill=\"");
  sink.Put(kBackground);
  sink.Put("\" fill-opacity=\"0.9\" stroke=\"#8c8c8c\" stroke-width=\"1\"/>\n");
  std::size_t row = 0;
  for (std::size_t c = 0; c < plot.curves.size && row < listed; ++c) {
    const Curve& curve = plot.curves[c];
    if (curve.kind != CurveKind::kData || curve.count == 0) continue;
    const Real middle = best.top + kLegendPadding + kLegendRow * Real::OfCount(row) + 6;
    sink.Put("<polyline fill=\"none\" stroke=\"");
    sink.Put(kPalette[curve.data_index % 10]);
    sink.Put("\" stroke-width=\"1.6\"");
    PutDash(curve.dotted);
    sink.Put(" points=\"");
    sink.PutPx(best.left + kLegendPadding);
    sink.PutChar(',');
    sink.PutPx(middle);
    sink.PutChar(' ');
    sink.PutPx(best.left + kLegendPadding + kLegendSwatch);
    sink.PutChar(',');
    sink.PutPx(middle);
    sink.Put("\"/>");
    std::snprintf(name, sizeof name, "curve %zu", c + 1);
    PutText(best.left + kLegendPadding + kLegendSwatch + kLegendGap, middle + kLegendFont * rc::k0_35, name, "");
    sink.PutChar('\n');
    ++row;
  }
  if (listed < entries) {
    const Real middle = best.top + kLegendPadding + kLegendRow * Real::OfCount(row) + 6;
    PutText(best.left + kLegendPadding, middle + kLegendFont * rc::k0_35, more, "");
    sink.PutChar('\n');
  }
  sink.Put("</g>\n");
}

// The steps: lay out, the head, the grid, the data curves, the labels,
// the legend, the titles (on top of everything), the end.
PictureSize Draw(const Plot& plot, std::string_view source_name, ReadPoll poll, const DrawOptions& options) {
  sink.used = 0;
  sink.out_of_memory = false;
  Layout layout;
  if (plot.scatter) {
    LayOutScatter(plot, layout);
  } else {
    LayOutPlain(plot, layout);
  }
  layout.frame.Fix();
  PictureSize size;
  size.width = static_cast<long long>(std::ceil(layout.width.ToDouble()));
  size.height = static_cast<long long>(std::ceil(layout.height.ToDouble()));
  PlanLegend(plot, layout, options.legend);
  PutHead(plot, source_name, size.width, size.height);
  PutGridGroup(plot, layout, poll, options);
  PutDataGroup(plot, layout, poll, options);
  PutLabelGroup(plot, layout);
  PutLegend(plot, layout);
  PutTitles(plot, layout, size.width);
  sink.Put("</svg>\n");
  sink.Flush();
  return size;
}

}  // namespace

PictureSize WriteSvg(const Plot& plot, std::string_view source_name, runtime::TextFile& out, ReadPoll poll,
                     const DrawOptions& options) {
  sink.file = &out;
  sink.memory = nullptr;
  return Draw(plot, source_name, poll, options);
}

PictureFrame FrameOfPicture(const Plot& plot) {
  Layout layout;
  if (plot.scatter) {
    LayOutScatter(plot, layout);
  } else {
    LayOutPlain(plot, layout);
  }
  const Frame& f = layout.frame;
  return PictureFrame{f.xmin.ToDouble(), f.sx.ToDouble(), f.ox.ToDouble(),
                      f.ymax.ToDouble(), f.sy.ToDouble(), f.oy.ToDouble()};
}

bool WriteSvgToMemory(const Plot& plot, std::string_view source_name, PodArray<char>& out, ReadPoll poll,
                      const DrawOptions& options, PictureSize* size) {
  out.Clear();
  sink.file = nullptr;
  sink.memory = &out;
  *size = Draw(plot, source_name, poll, options);
  sink.memory = nullptr;
  return !sink.out_of_memory;
}

}  // namespace plotsvg
