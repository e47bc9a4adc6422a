// Thin antialiased polylines (the data curves of a PNG picture, a few px
// wide) drawn straight into opaque 32-bit pixels, without a general
// stroker: each piece of the line colours the pixels whose centres lie
// within half the width of it, the edge pixel by the share of it inside
// (its coverage falls from 1 to 0 over the px across the edge). Joins are
// round, the two ends and the ends of every dash are cut square (butt),
// as a stroke with round joins and butt caps is. A pixel takes the largest
// coverage any piece of the same polyline gives it, so joins, overlaps and
// a line crossing itself are coloured once, as one stroke is.
//
// The dash pattern runs along the whole polyline from its first point
// (lengths on, off, on, ... in px, repeated); no pattern: solid.
//   a solid line of width 2 from (10, 10.5) to (20, 10.5)
//     -> columns 10 to 19: row 10 (its centres on the axis) in full colour,
//        rows 9 and 11 (centres 1 px off the axis) half way to it; nothing
//        else
//   dashes {4, 4} on a line 16 px long -> two dashes of 4 px, at 0 and 8
#pragma once

#include <cstddef>
#include <cstdint>

#include "plotsvg/model.h"

namespace plotsvg {

// Pixels 0xAARRGGBB, all opaque, row after row (stride in pixels).
struct PixelRows {
  std::uint32_t* data = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
};

// A point in px of the pixel rows: (0, 0) the top left corner of the first
// pixel, (0.5, 0.5) its centre.
struct PixelPoint {
  double x;
  double y;
};

struct StrokeStyle {
  std::uint32_t rgb = 0;   // 0xRRGGBB
  double width = 1;        // px
  const double* dashes = nullptr;
  int dash_count = 0;      // 0: solid
};

class Stroker {
 public:
  Stroker() = default;
  Stroker(const Stroker&) = delete;
  Stroker& operator=(const Stroker&) = delete;
  ~Stroker();

  // Draws the polyline of n points (fewer than 2: nothing) into rows.
  // False when memory ran out (the rows may then hold part of it).
  bool Stroke(PixelRows rows, const PixelPoint* points, std::size_t n, const StrokeStyle& style);

 private:
  struct Piece;
  bool Prepare(const PixelRows& rows);
  bool Cover(const PixelRows& rows, const Piece& piece, double half_width);
  void Blend(const PixelRows& rows, std::uint32_t rgb);

  // One coverage byte per pixel, 0 outside the polyline drawn; the pixels
  // given some coverage, in the order they got it.
  std::uint8_t* coverage_ = nullptr;
  std::size_t coverage_size_ = 0;
  PodArray<std::uint32_t> touched_;
};

}  // namespace plotsvg
