#include "plotsvg/strokes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace plotsvg {

// A straight piece of the line, from a to b, each end cut square (a cap)
// or rounded (a join with the next piece of the same dash).
struct Stroker::Piece {
  PixelPoint a;
  PixelPoint b;
  bool cap_a;
  bool cap_b;
};

namespace {

// A piece's axis, for the coverage of a pixel: its unit direction, its
// length and the reach of the line around it.
struct Axis {
  PixelPoint a, b;
  double length, ux, uy, reach;
  bool cap_a, cap_b;

  // The share of the pixel centred at (cx, cy) that the piece covers: by
  // the distance of the centre from the axis (from an end that is a join:
  // from the end point), times, at a square end, how far the centre lies
  // before it (half a px past it: 0).
  [[gnu::always_inline]] double Share(double cx, double cy) const {
    const double vx = cx - a.x, vy = cy - a.y;
    const double t = vx * ux + vy * uy;
    double distance = std::fabs(vx * uy - vy * ux);
    double past = 1;
    if (cap_a) {
      past = std::min(past, 0.5 + t);
    } else if (t < 0) {
      distance = std::sqrt(vx * vx + vy * vy);
    }
    if (cap_b) {
      past = std::min(past, 0.5 + length - t);
    } else if (t > length) {
      const double wx = cx - b.x, wy = cy - b.y;
      distance = std::sqrt(wx * wx + wy * wy);
    }
    return std::min(reach - distance, 1.0) * past;
  }
};

}  // namespace

Stroker::~Stroker() { std::free(coverage_); }

// The coverage bytes for rows of this size, all 0.
bool Stroker::Prepare(const PixelRows& rows) {
  const std::size_t size = static_cast<std::size_t>(rows.stride) * static_cast<std::size_t>(rows.height);
  if (coverage_ != nullptr && coverage_size_ == size) return true;
  std::free(coverage_);
  coverage_ = static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
  coverage_size_ = coverage_ == nullptr ? 0 : size;
  return coverage_ != nullptr;
}

// Steps: 1. the rows the piece may reach (half the width and half a px
// around it); 2. in each row, the columns within that reach of the piece's
// axis; 3. for each of their pixels the distance of its centre from the
// piece (from an end that is a join: from the end point) and, at a square
// end, how far the centre lies past it; 4. the coverage kept where it is
// the largest the pixel has had.
bool Stroker::Cover(const PixelRows& rows, const Piece& piece, double half_width) {
  const double dx = piece.b.x - piece.a.x, dy = piece.b.y - piece.a.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  if (!(length > 0)) return true;
  const double reach = half_width + 0.5;
  const Axis axis{piece.a, piece.b, length, dx / length, dy / length, reach, piece.cap_a, piece.cap_b};
  // Step 1: the pixels whose centres (px + 0.5) lie within reach of the
  // piece's box.
  const double top = std::max(std::ceil(std::min(piece.a.y, piece.b.y) - reach - 0.5), 0.0);
  const double bottom = std::min(std::floor(std::max(piece.a.y, piece.b.y) + reach - 0.5), rows.height - 1.0);
  const double left = std::max(std::ceil(std::min(piece.a.x, piece.b.x) - reach - 0.5), 0.0);
  const double right = std::min(std::floor(std::max(piece.a.x, piece.b.x) + reach - 0.5), rows.width - 1.0);
  if (top > bottom || left > right) return true;
  // Along a row the band of the axis is reach * length / |dy| wide on each
  // side of where the axis crosses the row's centre line.
  const bool steep = std::fabs(dy) > 1e-9 * length;
  const double half_band = steep ? reach * length / std::fabs(dy) : 0;
  const double run = steep ? dx / dy : 0;
  for (int py = static_cast<int>(top); py <= static_cast<int>(bottom); ++py) {
    const double cy = py + 0.5;
    // Step 2.
    double from = left, to = right;
    if (steep) {
      const double crossing = piece.a.x + (cy - piece.a.y) * run - 0.5;
      from = std::max(from, crossing - half_band);
      to = std::min(to, crossing + half_band);
      if (from > to) continue;
    }
    std::uint8_t* coverage_row = coverage_ + static_cast<std::ptrdiff_t>(py) * rows.stride;
    // from and to lie in 0 .. right, where a conversion to int cuts to the
    // floor: the columns from the ceiling of from to the floor of to.
    const int first = static_cast<int>(from) + (static_cast<int>(from) < from ? 1 : 0);
    const int last = static_cast<int>(to);
    for (int px = first; px <= last; ++px) {
      std::uint8_t& kept = coverage_row[px];
      if (kept == 255) continue;  // covered whole by an earlier piece
      // Step 3.
      const double share = axis.Share(px + 0.5, cy);
      if (share <= 0) continue;
      // Step 4.
      const auto value = static_cast<std::uint8_t>(share * 255 + 0.5);
      if (value <= kept) continue;
      if (kept == 0 && !touched_.Push(static_cast<std::uint32_t>(py * rows.stride + px))) return false;
      kept = value;
    }
  }
  return true;
}

// The colour laid over each pixel covered, by its coverage; the coverage
// bytes back to 0.
void Stroker::Blend(const PixelRows& rows, std::uint32_t rgb) {
  const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // x / 255 rounded to nearest for x up to 255 * 255 (no x lies half way).
  auto scaled = [](std::uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
  };
  for (std::size_t i = 0; i < touched_.size; ++i) {
    const std::uint32_t at = touched_[i];
    const std::uint32_t a = coverage_[at], rest = 255 - a;
    coverage_[at] = 0;
    std::uint32_t& pixel = rows.data[at];
    const std::uint32_t pr = (pixel >> 16) & 0xFF, pg = (pixel >> 8) & 0xFF, pb = pixel & 0xFF;
    pixel = 0xFF000000u | scaled(pr * rest + r * a) << 16 | scaled(pg * rest + g * a) << 8 | scaled(pb * rest + b * a);
  }
  touched_.Clear();
}

namespace {

// Where the dash pattern stands: the run in use, its length left, on or off.
struct DashWalk {
  const double* runs;
  int count;
  int run = 0;
  double left = 0;
  bool on = true;

  DashWalk(const double* dashes, int n) : runs(dashes), count(n) {
    left = n > 0 ? dashes[0] : 0;
    SkipEmpty();
  }
  void Next() {
    run = run + 1 == count ? 0 : run + 1;
    left = runs[run];
    on = !on;
  }
  // Runs of length 0 draw nothing (their ends are square).
  void SkipEmpty() {
    for (int guard = 0; left <= 0 && guard < 2 * count; ++guard) Next();
  }
};

bool HasLength(const double* dashes, int n) {
  double total = 0;
  for (int i = 0; i < n; ++i) total += dashes[i] > 0 ? dashes[i] : 0;
  return total > 0;
}

}  // namespace

// Steps: 1. solid: every segment one piece, square only at the line's two
// ends; 2. dashed: each segment cut where the pattern's runs end, the "on"
// parts drawn, square where a dash starts or stops, round where a dash
// runs on into the next segment; 3. the coverage blended into the rows.
bool Stroker::Stroke(PixelRows rows, const PixelPoint* points, std::size_t n, const StrokeStyle& style) {
  if (n < 2 || rows.width < 1 || rows.height < 1) return true;
  if (!Prepare(rows)) return false;
  const double half = style.width / 2;
  bool ok = true;
  if (style.dash_count == 0 || !HasLength(style.dashes, style.dash_count)) {
    // Step 1.
    for (std::size_t k = 0; k + 1 < n && ok; ++k) {
      ok = Cover(rows, Piece{points[k], points[k + 1], k == 0, k + 2 == n}, half);
    }
  } else {
    // Step 2.
    DashWalk dash(style.dashes, style.dash_count);
    bool open = false;  // the last piece drawn runs on into this segment
    for (std::size_t k = 0; k + 1 < n && ok; ++k) {
      const PixelPoint a = points[k], b = points[k + 1];
      const double length = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
      if (!(length > 0)) continue;
      const bool last = k + 2 == n;
      double at = 0;
      bool opened = false;
      while (at < length && ok) {
        const double step = std::min(dash.left, length - at);
        if (dash.on) {
          const bool runs_on = dash.left > length - at && !last;
          const double s = at / length, e = (at + step) / length;
          const Piece piece{{a.x + (b.x - a.x) * s, a.y + (b.y - a.y) * s},
                            {a.x + (b.x - a.x) * e, a.y + (b.y - a.y) * e},
                            !(at == 0 && open), !runs_on};
          ok = Cover(rows, piece, half);
          opened = runs_on;
        }
        at += step;
        dash.left -= step;
        if (dash.left <= 0) {
          dash.Next();
          dash.SkipEmpty();
        }
      }
      open = opened;
    }
  }
  // Step 3 (also after a failure: the coverage bytes go back to 0).
  Blend(rows, style.rgb);
  return ok;
}

}  // namespace plotsvg
