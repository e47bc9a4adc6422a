// The layout of a scatter or a plain plot, once for every renderer (see
// layout.h): the frame, the titles, the ticks, the labels' places, the
// legend beside the drawing, and the simplification's bound (trace.cpp
// applies it).
#include "plotsvg/layout.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "plotsvg/polar.h"
#include "plotsvg/xmltext.h"

namespace plotsvg {
namespace {

namespace rc = textnum::constant;

// Picture constants (px).
constexpr Real kPlotSize = 720;     // the larger side of a scatter plot
constexpr Real kPlainWidth = 800;   // the frame of a plain plot
constexpr Real kPlainHeight = 450;
constexpr Real kMargin = 24;
constexpr Real kGlyphWidth = rc::k0_6;  // average advance per em, for the extents

Real TextWidth(std::string_view raw, Real font) { return kGlyphWidth * font * Glyphs(raw); }

bool HasTitle(const Plot& plot, const textnum::ShortText& title) {
  return plot.has_titles && Glyphs(title.view()) > 0;
}

// The title band on top: its height, and the baselines of the two titles.
Real PlaceTitles(const Plot& plot, Layout& layout) {
  Real band = 0;
  layout.title1 = HasTitle(plot, plot.title1);
  layout.title2 = HasTitle(plot, plot.title2);
  if (layout.title1) {
    band += kTitle1Font * rc::k1_4;
    layout.title1_y = kMargin + band - kTitle1Font * rc::k0_4;
  }
  if (layout.title2) {
    band += kTitle2Font * rc::k1_5;
    layout.title2_y = kMargin + band - kTitle2Font * rc::k0_45;
  }
  if (band > 0) band += 8;
  return band;
}

// Widens the picture to hold the titles; returns the added width.
Real FitTitles(const Plot& plot, Layout& layout) {
  Real needed = 0;
  if (layout.title1) needed = TextWidth(plot.title1.view(), kTitle1Font) * rc::k1_1;
  if (layout.title2) {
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
  layout.drawing = Box{f.ox + left, f.oy + top, f.ox + right, f.oy + bottom};
}

// ---------------------------------------------------------------------------
// A scatter plot with rondelay's polar grid (polar.h).

// The box of what is drawn (the data, the grid as drawn, the header's
// labels' positions) and the scale; returns the drawing's extent in px
// from the box's top left, before the labels widen it.
TextBox FramePolar(const Plot& plot, const PolarGrid& grid, Layout& layout) {
  double low_x = grid.cx, high_x = grid.cx, low_y = grid.cy, high_y = grid.cy;
  auto take = [&](double x, double y) {
    if (x < low_x) low_x = x;
    if (x > high_x) high_x = x;
    if (y < low_y) low_y = y;
    if (y > high_y) high_y = y;
  };
  for (std::size_t c = 0; c < plot.curves.size; ++c) {
    const Curve& curve = plot.curves[c];
    const CurveSpan& span = layout.spans[c];
    for (std::size_t i = 0; i < span.count; ++i) {
      const Point p = DrawnPoint(plot, curve, span, i);
      take(p.x, p.y);
    }
  }
  for (std::size_t i = 0; i < plot.labels.size; ++i) {
    if (!plot.labels[i].grid) take(plot.labels[i].x, plot.labels[i].y);
  }
  Real xmin = low_x, xmax = high_x, ymin = low_y, ymax = high_y;
  if (xmin == xmax && ymin == ymax) {
    xmin -= 1;
    xmax += 1;
    ymin -= 1;
    ymax += 1;
  }
  const Real xspan = xmax - xmin, yspan = ymax - ymin;
  const Real span = xspan > yspan ? xspan : yspan;
  const Real scale = kPlotSize / span;
  Frame& f = layout.frame;
  f.xmin = xmin;
  f.ymax = ymax;
  f.sx = f.sy = scale;
  return TextBox{0, 0, (xspan * scale).ToDouble(), (yspan * scale).ToDouble()};
}

void Widen(TextBox& extent, const TextBox& b) {
  if (b.left < extent.left) extent.left = b.left;
  if (b.top < extent.top) extent.top = b.top;
  if (b.right > extent.right) extent.right = b.right;
  if (b.bottom > extent.bottom) extent.bottom = b.bottom;
}

// A grid label's place: the baseline's start in its box.
void PlaceGridLabel(Layout& layout, std::size_t i, const TextBox& b, bool shown, TextBox& extent) {
  const double font = kLabelFont.ToDouble();
  layout.label_places[i] = Place{b.left, b.top + (b.bottom - b.top - font * 1.05) / 2 + font * 0.8};
  layout.label_shown[i] = shown ? 1 : 0;
  if (shown) Widen(extent, b);
}

// The header's labels at their positions (px from the box's top left).
bool PlaceHeaderLabels(const Plot& plot, Layout& layout, TextBox& extent) {
  const Frame& f = layout.frame;
  const double font = kLabelFont.ToDouble();
  for (std::size_t i = 0; i < plot.labels.size; ++i) {
    if (!layout.label_places.Push(Place{}) || !layout.label_shown.Push(0)) return false;
    const Label& label = plot.labels[i];
    if (label.grid || Glyphs(plot.LabelText(label)) == 0) continue;
    const double x = ((Real(label.x) - f.xmin) * f.sx).ToDouble(), y = ((f.ymax - label.y) * f.sx).ToDouble();
    const double w = TextWidth(plot.LabelText(label), kLabelFont).ToDouble();
    layout.label_places[i] = Place{x, y};
    layout.label_shown[i] = 1;
    Widen(extent, TextBox{x, y - font * 0.8, x + w, y + font * 0.25});
  }
  return true;
}

// The angle labels beyond their spokes' ends and every data point; the
// circles' along the label spoke, one left out where it runs into the one
// before.
void PlaceGridLabels(const Plot& plot, const PolarGrid& grid, Layout& layout, TextBox& extent) {
  const Frame& f = layout.frame;
  const double s = f.sx.ToDouble();
  const double centre_x = ((Real(grid.cx) - f.xmin) * f.sx).ToDouble();
  const double centre_y = ((f.ymax - grid.cy) * f.sx).ToDouble();
  const double ring = grid.spoke_radius * s + kLabelGap;  // px from the centre
  for (int k = 0; k < kSpokes; ++k) {
    const Curve& spoke = plot.curves[grid.first_spoke + static_cast<std::size_t>(k)];
    if (spoke.label_count == 0) continue;
    const std::size_t i = spoke.first_label;
    if (!grid.Drawn(k) || Glyphs(plot.LabelText(plot.labels[i])) == 0) continue;
    PlaceGridLabel(layout, i,
                   BeyondRing(centre_x, centre_y, ring, grid.dir_x[k], -grid.dir_y[k],
                              LabelWidth(plot.LabelText(plot.labels[i]))),
                   true, extent);
  }
  bool any = false;
  TextBox last{};
  const double lx = grid.dir_x[grid.label_spoke], ly = -grid.dir_y[grid.label_spoke];
  for (std::size_t c = grid.first_spoke + kSpokes; c < plot.curves.size; ++c) {
    const Curve& circle = plot.curves[c];
    const std::size_t i = circle.first_label;
    if (Glyphs(plot.LabelText(plot.labels[i])) == 0) continue;
    const Point& p = plot.points[circle.first];
    const double r = std::sqrt((p.x - grid.cx) * (p.x - grid.cx) + (p.y - grid.cy) * (p.y - grid.cy)) * s;
    const TextBox b = BoxAround(centre_x + r * lx, centre_y + r * ly, LabelWidth(plot.LabelText(plot.labels[i])));
    const bool shown = !any || !b.Meets(last, 2);
    PlaceGridLabel(layout, i, b, shown, extent);
    if (shown) {
      any = true;
      last = b;
    }
  }
}

// Steps: 1. the spans; 2. the box of what is drawn and the scale; 3. the
// labels in px from the box's top left; 4. the extents, the picture, and
// the labels moved to their places.
bool LayOutPolar(const Plot& plot, const PolarGrid& grid, Layout& layout) {
  // Step 1.
  if (!PlanSpans(plot, grid, layout)) return false;
  // Step 2.
  TextBox extent = FramePolar(plot, grid, layout);
  // Step 3.
  if (!PlaceHeaderLabels(plot, layout, extent)) return false;
  PlaceGridLabels(plot, grid, layout, extent);
  // Step 4.
  Frame& f = layout.frame;
  const Real band = PlaceTitles(plot, layout);
  layout.width = Real(extent.right) - extent.left + 2 * kMargin;
  layout.height = Real(extent.bottom) - extent.top + 2 * kMargin + band;
  const Real extra = FitTitles(plot, layout);
  f.ox = kMargin - extent.left + extra / 2;
  f.oy = kMargin + band - extent.top;
  layout.drawing = Box{f.ox + extent.left, f.oy + extent.top, f.ox + extent.right, f.oy + extent.bottom};
  for (std::size_t i = 0; i < plot.labels.size; ++i) {
    layout.label_places[i].x += f.ox;
    layout.label_places[i].y += f.oy;
  }
  return true;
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
  layout.drawing = Box{f.ox - gutter, f.oy, f.ox + kPlainWidth + overhang, f.oy + kPlainHeight + kTickFont * rc::k1_6};
}

bool PlaceLabels(const Plot& plot, Layout& layout) {
  if (!plot.scatter || layout.spans.size != 0) return true;  // a polar grid's are placed
  for (std::size_t i = 0; i < plot.labels.size; ++i) {
    const Label& label = plot.labels[i];
    if (!layout.label_places.Push(Place{layout.frame.X(label.x), layout.frame.Y(label.y)})) return false;
    if (!layout.label_shown.Push(Glyphs(plot.LabelText(label)) > 0 ? 1 : 0)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The legend, right of the drawing.

constexpr Real kLegendRow = 16;        // px per entry
constexpr Real kLegendPadding = 6;
constexpr Real kLegendOffset = kMargin + 4;  // from the drawing's right side: past the margin
constexpr Real kLegendColumnGap = 12;
constexpr std::size_t kLegendColumns = 3;
constexpr std::size_t kLegendLeastRows = 12;  // per column, however low the drawing
constexpr std::size_t kNameCapacity = 255;

// The name of the data curve number `index` (from 0) among the names: the
// index-th piece between commas, when there is one and it shows a
// character.
//   ("E-plane,H-plane", 1) -> "H-plane";  ("E-plane,,X", 1) -> none
std::string_view GivenName(std::string_view names, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i) {
    std::size_t comma = names.find(',', start);
    if (comma == std::string_view::npos) return {};
    start = comma + 1;
  }
  if (start > names.size()) return {};
  std::string_view name = names.substr(start, names.find(',', start) - start);
  if (name.size() > kNameCapacity) name = name.substr(0, kNameCapacity);
  return Glyphs(name) > 0 ? name : std::string_view{};
}

// Step 1 of PlanLegend: a row per data curve with points, its name kept;
// counts them into entries and the widest name's glyphs into widest.
bool ListLegendRows(const Plot& plot, const DrawOptions& options, Layout& layout, std::size_t& entries,
                    int& widest) {
  Legend& legend = layout.legend;
  std::size_t data_seen = 0;
  for (std::size_t c = 0; c < plot.curves.size; ++c) {
    const Curve& curve = plot.curves[c];
    if (curve.kind != CurveKind::kData) continue;
    const std::size_t data_number = data_seen++;
    if (curve.count == 0) continue;
    ++entries;
    char fallback[32];
    std::string_view name = GivenName(options.names, data_number);
    if (name.empty()) {
      int n = std::snprintf(fallback, sizeof fallback, "curve %zu", c + 1);
      name = std::string_view(fallback, static_cast<std::size_t>(n));
    }
    LegendRow row;
    row.curve = c;
    row.name_offset = layout.legend_names.size;
    row.name_length = static_cast<std::uint8_t>(name.size());
    if (!layout.legend_names.Append(name.data(), name.size()) || !legend.rows.Push(row)) return false;
    const int glyphs = Glyphs(name);
    if (glyphs > widest) widest = glyphs;
  }
  return true;
}

// Steps: 1. the entries: the data curves with points and their names;
// 2. the rows per column and the columns, and what the last line counts;
// 3. the box beside the drawing, the picture grown to hold it; 4. the
// place of each row.
bool PlanLegend(const Plot& plot, const DrawOptions& options, Layout& layout) {
  Legend& legend = layout.legend;
  if (!options.legend) return true;
  // Step 1.
  std::size_t entries = 0;
  int widest = 0;
  if (!ListLegendRows(plot, options, layout, entries, widest)) return false;
  if (entries < 2) {
    legend.rows.Clear();
    return true;
  }
  legend.shown = true;
  // Step 2.
  const Real room = layout.drawing.bottom - layout.drawing.top - 2 * kLegendPadding + 2;
  std::size_t per_column = kLegendLeastRows;
  while (kLegendRow * Real::OfCount(per_column + 1) <= room) ++per_column;
  std::size_t lines = entries;
  if (entries > per_column * kLegendColumns) {
    lines = per_column * kLegendColumns;
    const std::size_t listed = lines - 1;
    legend.unlisted = entries - listed;
    legend.rows.size = listed;
    int n = std::snprintf(legend.more_text, sizeof legend.more_text, "... and %zu more", legend.unlisted);
    // The line starts where a line piece does: it may reach under the name.
    const int swatch = static_cast<int>(Truncate((kLegendSwatch + kLegendGap) / (kGlyphWidth * kLegendFont)).ToDouble());
    if (n - swatch > widest) widest = n - swatch;
  }
  const std::size_t columns = (lines + per_column - 1) / per_column;
  const std::size_t rows = lines < per_column ? lines : per_column;
  // Step 3.
  const Real column_width = kLegendSwatch + kLegendGap + kGlyphWidth * kLegendFont * widest + kLegendColumnGap;
  Box& box = legend.box;
  box.left = layout.drawing.right + kLegendOffset;
  box.top = layout.drawing.top;
  box.right = box.left + kLegendPadding * 2 + column_width * Real::OfCount(columns) - kLegendColumnGap;
  box.bottom = box.top + kLegendPadding * 2 + kLegendRow * Real::OfCount(rows) - 2;
  if (box.right + kMargin > layout.width) layout.width = box.right + kMargin;
  if (box.bottom + kMargin > layout.height) layout.height = box.bottom + kMargin;
  // Step 4.
  for (std::size_t i = 0; i < lines; ++i) {
    const Real x = box.left + kLegendPadding + column_width * Real::OfCount(i / per_column);
    const Real middle = box.top + kLegendPadding + kLegendRow * Real::OfCount(i % per_column) + 6;
    const Real baseline = middle + kLegendFont * rc::k0_35;
    if (i < legend.rows.size) {
      legend.rows[i].piece = Place{x, middle};
      legend.rows[i].name = Place{x + kLegendSwatch + kLegendGap, baseline};
    } else {
      legend.more = Place{x, baseline};
    }
  }
  return true;
}

// The size as drawn: the natural one rounded up to whole px, or the width
// asked for with the height at the same ratio (at least 1 px).
void SizePicture(const DrawOptions& options, Layout& layout) {
  const long long natural_width = static_cast<long long>(std::ceil(layout.width.ToDouble()));
  const long long natural_height = static_cast<long long>(std::ceil(layout.height.ToDouble()));
  layout.natural = PictureSize{natural_width, natural_height};
  layout.size = layout.natural;
  layout.centre_x = Real::OfCount(static_cast<std::uint64_t>(natural_width)) / 2;
  layout.scale = 1;
  const long long width = options.width > 0 ? options.width : options.default_width > 0 ? options.default_width : natural_width;
  if (width == natural_width) return;
  layout.scale = static_cast<double>(width) / static_cast<double>(natural_width);
  layout.size.width = width;
  layout.size.height = std::llround(static_cast<double>(natural_height) * layout.scale);
  if (layout.size.height < 1) layout.size.height = 1;
}

// ---------------------------------------------------------------------------

// The tolerance of the simplification at the natural size: a point whose
// leaving out moves the drawn line by less than this (in hundredths of a
// px) is left out.
constexpr double kTolerance = 10;
}  // namespace

int Glyphs(std::string_view raw) {
  char text[kXmlTextCapacity];
  int glyphs = 0;
  if (raw.size() > 255) raw = raw.substr(0, 255);
  EscapeXmlText(raw, text, &glyphs);
  return glyphs;
}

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

// The steps: the frame and the size of the drawing, the labels' places,
// the legend (which may widen the picture), the size as drawn, the
// simplification's bound.
bool LayOut(const Plot& plot, const DrawOptions& options, Layout& layout) {
  layout.scatter = plot.scatter;
  PolarGrid grid;
  if (plot.scatter) FindPolarGrid(plot, grid);
  if (grid.found) {
    if (!LayOutPolar(plot, grid, layout)) return false;
  } else if (plot.scatter) {
    LayOutScatter(plot, layout);
  } else {
    LayOutPlain(plot, layout);
  }
  Frame& f = layout.frame;
  f.x_map = PxMap(f.xmin, f.sx, f.ox, false);
  f.y_map = PxMap(f.ymax, f.sy, f.oy, true);
  if (!PlaceLabels(plot, layout) || !PlanLegend(plot, options, layout)) return false;
  SizePicture(options, layout);
  // A tenth of a px of the natural picture, whatever the size drawn: every
  // renderer draws the very points the SVG lists.
  layout.tolerance = options.exact ? 0 : kTolerance;
  return true;
}

}  // namespace plotsvg
