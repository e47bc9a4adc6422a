// Recognising rondelay's polar grid in a scatter plot file (see polar.h).
// Everything here decides (which grid, which sector, which spoke); the
// places drawn are worked out by the layout from these decisions and the
// file's own numbers.
#include "plotsvg/polar.h"

#include "plotsvg/layout.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace plotsvg {
namespace {

// cos(10 m degrees) for m = 0 .. 9, the doubles nearest.
constexpr double kCosTenths[10] = {1.0,
                                   0.98480775301220806,
                                   0.93969262078590838,
                                   0.86602540378443865,
                                   0.76604444311897801,
                                   0.64278760968653936,
                                   0.5,
                                   0.34202014332566871,
                                   0.17364817766693033,
                                   0.0};

// cos(10 m degrees) for any m.
double CosTens(int m) {
  m = ((m % kSpokes) + kSpokes) % kSpokes;
  if (m > 18) m = kSpokes - m;
  return m <= 9 ? kCosTenths[m] : -kCosTenths[18 - m];
}

constexpr double kPi = 3.14159265358979323846;

// a - b in degrees, brought into (-180, 180].
double Turn(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

struct Orientation {
  double ux, uy;  // 0 degrees
  double sense;   // +1: counter-clockwise (y up)
  // The angle of (x, y) from the centre, degrees in [0, 360).
  double Angle(double x, double y) const {
    const double a = std::atan2(sense * (ux * y - uy * x), ux * x + uy * y) * 180 / kPi;
    return a < 0 ? a + 360 : a;
  }
};

// Steps: 1. 36 grid curves of two points from one centre, the labelled
// ones (every third) saying their angle; 2. after them only circles of
// 361 points with one label.
bool Recognise(const Plot& plot, PolarGrid& grid) {
  std::size_t first = 0;
  while (first < plot.curves.size && plot.curves[first].kind == CurveKind::kData) ++first;
  if (plot.curves.size - first < kSpokes || plot.curves[first].count != 2) return false;
  // Step 1.
  const Point centre = plot.points[plot.curves[first].first];
  for (int k = 0; k < kSpokes; ++k) {
    const Curve& spoke = plot.curves[first + static_cast<std::size_t>(k)];
    if (spoke.count != 2) return false;
    const Point& p = plot.points[spoke.first];
    if (p.x != centre.x || p.y != centre.y) return false;
    const std::size_t labels = k % 3 == 0 ? 1 : 0;
    if (spoke.label_count != labels) return false;
    if (labels == 1) {
      char text[8];
      const int n = std::snprintf(text, sizeof text, "%d", 10 * k);
      if (plot.LabelText(plot.labels[spoke.first_label]) != std::string_view(text, static_cast<std::size_t>(n))) {
        return false;
      }
    }
  }
  // Step 2.
  for (std::size_t c = first + kSpokes; c < plot.curves.size; ++c) {
    if (plot.curves[c].count != 361 || plot.curves[c].label_count != 1) return false;
  }
  grid.first_spoke = first;
  grid.circles = plot.curves.size - first - kSpokes;
  grid.cx = centre.x;
  grid.cy = centre.y;
  return true;
}

// The spokes' directions: from their ends when they have a length; else
// from their angles, turned as the signs of their zero coordinates say.
Orientation Directions(const Plot& plot, PolarGrid& grid) {
  const Point& end0 = plot.points[plot.curves[grid.first_spoke].first + 1];
  grid.grid_radius = std::sqrt((end0.x - grid.cx) * (end0.x - grid.cx) + (end0.y - grid.cy) * (end0.y - grid.cy));
  if (grid.grid_radius > 0 && std::isfinite(grid.grid_radius)) {
    for (int k = 0; k < kSpokes; ++k) {
      const Point& end = plot.points[plot.curves[grid.first_spoke + static_cast<std::size_t>(k)].first + 1];
      const double dx = end.x - grid.cx, dy = end.y - grid.cy;
      const double length = std::sqrt(dx * dx + dy * dy);
      grid.dir_x[k] = length > 0 ? dx / length : 0;
      grid.dir_y[k] = length > 0 ? dy / length : 0;
    }
    const double cross = grid.dir_x[0] * grid.dir_y[9] - grid.dir_y[0] * grid.dir_x[9];
    return Orientation{grid.dir_x[0], grid.dir_y[0], cross < 0 ? -1.0 : 1.0};
  }
  grid.grid_radius = 0;
  // Without /alt a spoke's end is (r cos, r sin) of its angle, with it
  // (r sin, r cos): with r = 0 only the signs are left.
  int plain = 0, alt = 0;
  for (int k = 0; k < kSpokes; ++k) {
    const Point& end = plot.points[plot.curves[grid.first_spoke + static_cast<std::size_t>(k)].first + 1];
    const double c = CosTens(k), s = CosTens(k - 9);
    auto agrees = [](double value, double expected) {
      return std::fabs(expected) > 0.1 && std::signbit(value) == (expected < 0);
    };
    plain += agrees(end.x, c) + agrees(end.y, s);
    alt += agrees(end.x, s) + agrees(end.y, c);
  }
  const bool turned = alt > plain;
  for (int k = 0; k < kSpokes; ++k) {
    grid.dir_x[k] = turned ? CosTens(k - 9) : CosTens(k);
    grid.dir_y[k] = turned ? CosTens(k) : CosTens(k - 9);
  }
  return turned ? Orientation{0, 1, -1} : Orientation{1, 0, 1};
}

// A point is taken for its angle when it lies off the centre.
bool HasAngle(double r2, double scale2) { return r2 > scale2 * 1e-18; }

// The sweep of the data: the step between the angles of two neighbouring
// points of the first data curve that has two off the centre, spread over
// its points; a full turn when one step more would close it. Then every
// data point off the centre must lie in the sector found (else the data do
// not follow one sweep: a full turn).
void FindSector(const Plot& plot, const Orientation& o, PolarGrid& grid) {
  const double scale2 = grid.data_radius * grid.data_radius;
  double step = 0, start = 0;
  std::size_t n = 0;
  for (std::size_t c = 0; c < grid.first_spoke && n == 0; ++c) {
    const Curve& curve = plot.curves[c];
    for (std::size_t j = 0; j + 1 < curve.count; ++j) {
      const Point& a = plot.points[curve.first + j];
      const Point& b = plot.points[curve.first + j + 1];
      const double ax = a.x - grid.cx, ay = a.y - grid.cy, bx = b.x - grid.cx, by = b.y - grid.cy;
      if (!HasAngle(ax * ax + ay * ay, scale2) || !HasAngle(bx * bx + by * by, scale2)) continue;
      const double alpha = o.Angle(ax, ay);
      const double d = Turn(o.Angle(bx, by), alpha);
      if (std::fabs(d) < 1e-9) continue;  // a closing point
      if (std::fabs(d) > 179.999) return;  // either way round: no sweep to tell
      step = d;
      start = alpha - static_cast<double>(j) * d;
      n = curve.count;
      break;
    }
  }
  if (n == 0 || std::fabs(step) * static_cast<double>(n) >= 360 - 1e-6) return;
  const double width = std::fabs(step) * static_cast<double>(n - 1);
  double low = step > 0 ? start : start - width;
  low = std::fmod(low, 360.0);
  if (low < 0) low += 360;
  const int low10 = static_cast<int>(std::floor(low / 10 + 1e-7)) * 10;
  const int high10 = static_cast<int>(std::ceil((low + width) / 10 - 1e-7)) * 10;
  if (high10 - low10 >= 360) return;
  const double tolerance = 1e-6;
  for (std::size_t c = 0; c < grid.first_spoke; ++c) {
    const Curve& curve = plot.curves[c];
    for (std::size_t j = 0; j < curve.count; ++j) {
      const Point& p = plot.points[curve.first + j];
      const double x = p.x - grid.cx, y = p.y - grid.cy;
      if (!HasAngle(x * x + y * y, scale2)) continue;
      const double past = std::fmod(o.Angle(x, y) - low10 + 360 + tolerance, 360.0);
      if (past > high10 - low10 + 2 * tolerance) return;
    }
  }
  grid.full = false;
  grid.low = low10 % 360;
  grid.high = grid.low + (high10 - low10);
}

// The spoke with the least data where its circles' labels would stand:
// the data lines (of a long curve a few points per degree), sampled every
// 36th of the spoke radius along their length, counted for each spoke
// whose labels' places a sample lies at (at most an 18th of the spoke
// radius, about the half width of a label, from the point where the spoke
// crosses a circle).
void ChooseLabelSpoke(const Plot& plot, const Orientation& o, PolarGrid& grid) {
  if (grid.circles == 0) return;
  const double half = grid.spoke_radius / 18, piece = grid.spoke_radius / 36;
  const double inner = grid.circle_step / 2, outer = grid.circle_step * static_cast<double>(grid.circles) + half;
  std::size_t count[kSpokes] = {};
  auto sample = [&](double x, double y) {
    const double r2 = x * x + y * y;
    if (r2 < inner * inner || r2 > outer * outer) return;
    const double r = std::sqrt(r2);
    const double angle = o.Angle(x, y);
    const double spread = std::asin(half < r ? half / r : 1.0) * 180 / kPi;
    for (int k = 0; k < kSpokes; ++k) {
      if (std::fabs(Turn(10.0 * k, angle)) > spread + 1e-9) continue;
      const double along = grid.dir_x[k] * x + grid.dir_y[k] * y;
      double circle = std::round(along / grid.circle_step);
      if (circle < 1) circle = 1;
      if (circle > static_cast<double>(grid.circles)) circle = static_cast<double>(grid.circles);
      if (std::fabs(along - circle * grid.circle_step) <= half &&
          std::fabs(grid.dir_x[k] * y - grid.dir_y[k] * x) <= half) {
        ++count[k];
      }
    }
  };
  for (std::size_t c = 0; c < grid.first_spoke; ++c) {
    const Curve& curve = plot.curves[c];
    const std::size_t stride = curve.count > 1440 ? curve.count / 1440 : 1;
    double px = 0, py = 0, walked = 0, next = 0;
    for (std::size_t j = 0; j < curve.count; j += stride) {
      const Point& p = plot.points[curve.first + j];
      const double x = p.x - grid.cx, y = p.y - grid.cy;
      if (j == 0) {
        sample(x, y);
        next = piece;
      } else {
        const double length = std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
        if (!(length < 1e6 * piece)) return;  // not a picture of rondelay's
        for (; next <= walked + length; next += piece) {
          const double t = (next - walked) / length;
          sample(px + (x - px) * t, py + (y - py) * t);
        }
        walked += length;
      }
      px = x;
      py = y;
    }
  }
  // Ties: the spoke nearest the screen's up (+y of the data).
  int best = -1;
  for (int k = 0; k < kSpokes; ++k) {
    if (!grid.Drawn(k)) continue;
    if (best < 0 || count[k] < count[best] || (count[k] == count[best] && grid.dir_y[k] > grid.dir_y[best] + 1e-9)) {
      best = k;
    }
  }
  if (best >= 0) grid.label_spoke = best;
}

}  // namespace

void FindPolarGrid(const Plot& plot, PolarGrid& grid) {
  grid = PolarGrid{};
  if (!Recognise(plot, grid)) return;
  const Orientation o = Directions(plot, grid);
  double far2 = 0;
  for (std::size_t c = 0; c < grid.first_spoke; ++c) {
    const Curve& curve = plot.curves[c];
    for (std::size_t j = 0; j < curve.count; ++j) {
      const Point& p = plot.points[curve.first + j];
      const double x = p.x - grid.cx, y = p.y - grid.cy;
      if (x * x + y * y > far2) far2 = x * x + y * y;
    }
  }
  if (!std::isfinite(far2)) return;
  grid.data_radius = std::sqrt(far2);
  if (grid.circles != 0) {
    const Point& p = plot.points[plot.curves[grid.first_spoke + kSpokes].first];
    grid.circle_step = std::sqrt((p.x - grid.cx) * (p.x - grid.cx) + (p.y - grid.cy) * (p.y - grid.cy));
  }
  grid.spoke_radius = grid.grid_radius > grid.data_radius ? grid.grid_radius : grid.data_radius;
  if (grid.spoke_radius == 0) grid.spoke_radius = 1;
  if (grid.data_radius > 0) FindSector(plot, o, grid);
  ChooseLabelSpoke(plot, o, grid);
  grid.found = true;
}

// The advance of a label's text in px: the digits, point and minus of the
// numbers at their widths in the picture's font, anything else as
// TextWidth reckons it.
double LabelWidth(std::string_view raw) {
  double ems = 0;
  for (char c : raw) ems += c >= '0' && c <= '9' ? 0.636 : c == '.' ? 0.318 : c == '-' ? 0.338 : 0.6;
  return ems * kLabelFont.ToDouble();
}

// The box of a text of width w whose middle is at (x, y).
TextBox BoxAround(double x, double y, double w) {
  const double h = kLabelFont.ToDouble() * 1.05;
  return TextBox{x - w / 2, y - h / 2, x + w / 2, y + h / 2};
}

// The spans of the curves drawn: data whole; spokes in the sector, drawn
// out to the spoke radius; the circles' arcs over the sector.
bool PlanSpans(const Plot& plot, const PolarGrid& grid, Layout& layout) {
  for (std::size_t c = 0; c < plot.curves.size; ++c) {
    const Curve& curve = plot.curves[c];
    CurveSpan span{0, curve.count, curve.count == 0 ? 1 : curve.count, false, {0, 0}};
    if (c >= grid.first_spoke && c < grid.first_spoke + kSpokes) {
      const int k = static_cast<int>(c - grid.first_spoke);
      if (!grid.Drawn(k)) span.count = 0;
      if (grid.spoke_radius > grid.grid_radius) {
        span.extended = true;
        span.end = Point{grid.cx + grid.spoke_radius * grid.dir_x[k], grid.cy + grid.spoke_radius * grid.dir_y[k]};
      }
    } else if (c >= grid.first_spoke + kSpokes && !grid.full) {
      span = CurveSpan{static_cast<std::size_t>(grid.low), static_cast<std::size_t>(grid.high - grid.low + 1), 360,
                       false, {0, 0}};
    }
    if (!layout.spans.Push(span)) return false;
  }
  return true;
}

TextBox BeyondRing(double centre_x, double centre_y, double ring, double dx, double dy, double w) {
  // The box's middle half its size out along the direction, then moved out
  // until its nearest point clears the ring.
  const double h = kLabelFont.ToDouble() * 1.05;
  double out = ring + std::fabs(dx) * w / 2 + std::fabs(dy) * h / 2;
  TextBox b{};
  for (int round = 0; round < 4; ++round) {
    b = BoxAround(centre_x + out * dx, centre_y + out * dy, w);
    const double nx = centre_x < b.left ? b.left : centre_x > b.right ? b.right : centre_x;
    const double ny = centre_y < b.top ? b.top : centre_y > b.bottom ? b.bottom : centre_y;
    const double near = std::sqrt((nx - centre_x) * (nx - centre_x) + (ny - centre_y) * (ny - centre_y));
    if (near >= ring) break;
    out += ring - near + 0.5;
  }
  return b;
}

}  // namespace plotsvg
