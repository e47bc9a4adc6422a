// The points of a curve, simplified in picture coordinates (see layout.h):
// the one simplification of every renderer.
#include <cstddef>

#include "plotsvg/layout.h"

namespace plotsvg {
namespace {

// Every kLongestStretch-th point is kept whatever the line does there, so
// that the work per point (a scan of its stretch at each level) stays
// bounded on any input.
constexpr std::size_t kLongestStretch = 256;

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
bool TurnsBack(const PodArray<Spot>& spots, std::size_t i) {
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
bool Simplify(Trace& t, double tolerance) {
  const PodArray<Spot>& spots = t.spots;
  const std::size_t n = spots.size;
  t.kept.Clear();
  t.pending.Clear();
  for (std::size_t i = 0; i < n; ++i) {
    const bool keep = i == 0 || i + 1 == n || i % kLongestStretch == 0 || TurnsBack(spots, i);
    if (!t.kept.Push(keep ? 1 : 0)) return false;
  }
  const double limit = tolerance * tolerance;
  std::size_t a = 0;
  for (std::size_t b = 1; b < n; ++b) {
    if (t.kept[b] == 0) continue;
    if (!t.pending.Push(a) || !t.pending.Push(b)) return false;
    while (t.pending.size != 0) {
      const std::size_t to = t.pending[--t.pending.size];
      const std::size_t from = t.pending[--t.pending.size];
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
      t.kept[at] = 1;
      if (!t.pending.Push(from) || !t.pending.Push(at) || !t.pending.Push(at) || !t.pending.Push(to)) return false;
    }
    a = b;
  }
  return true;
}

// The length of the line through the spots (all, or the kept ones), in
// hundredths.
double LineLength(const Trace& t, bool all) {
  double length = 0;
  std::size_t previous = 0;
  for (std::size_t i = 1; i < t.spots.size; ++i) {
    if (!all && t.kept[i] == 0) continue;
    length += std::hypot(static_cast<double>(t.spots[i].x - t.spots[previous].x),
                         static_cast<double>(t.spots[i].y - t.spots[previous].y));
    previous = i;
  }
  return length;
}

}  // namespace

void TraceCurve(const Plot& plot, const Layout& layout, const Curve& curve, Trace& trace) {
  trace.direct = false;
  trace.all = layout.tolerance == 0;
  trace.dash_scale = 1;
  trace.spots.Clear();
  const Frame& f = layout.frame;
  const CurveSpan span = layout.SpanOf(plot, curve);
  for (std::size_t i = 0; i < span.count; ++i) {
    const Point p = DrawnPoint(plot, curve, span, i);
    Spot spot{f.x_map.Hundredths(p.x), f.y_map.Hundredths(p.y)};
    const PodArray<Spot>& s = trace.spots;
    if (s.size != 0 && spot.x == s[s.size - 1].x && spot.y == s[s.size - 1].y) continue;
    if (!trace.spots.Push(spot)) {
      trace.direct = true;
      return;
    }
  }
  if (trace.spots.size <= 2) trace.all = true;
  // A dashed line's dashes follow its length, which every point left out
  // shortens a little: there the tolerance is half as large, so that fewer
  // points go and the dashes keep their places (with the dash scale).
  const double tolerance = curve.dotted == kSolid ? layout.tolerance : layout.tolerance / 2;
  if (!trace.all && !Simplify(trace, tolerance)) trace.all = true;
  // Every line left out was longer than the segment in its place (the
  // data's own jitter of a few hundredths of a px makes most of that): the
  // scale spreads the difference over the whole curve instead of moving
  // the dashes ever further along it. Under 0.05 px the pattern stays.
  if (!trace.all && curve.dotted != kSolid) {
    const double full = LineLength(trace, true), simplified = LineLength(trace, false);
    if (full - simplified >= 5 && full > 0) trace.dash_scale = simplified / full;
  }
}

}  // namespace plotsvg
