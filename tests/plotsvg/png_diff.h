// Two PNG files compared pixel by pixel at full size, through cairo (which
// plotsvg links for its own PNG output): each pixel composited on white,
// and counted as differing when one of its channels differs by more than
// the tolerance (of 255).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "run_plotsvg.h"

namespace plotsvg_test {

struct PngDifference {
  bool read = false;              // both files were PNG pictures
  int width_a = 0, height_a = 0, width_b = 0, height_b = 0;
  long long pixels = 0;           // compared (0 when the sizes differ)
  long long differing = 0;
  double Fraction() const { return pixels == 0 ? 1.0 : static_cast<double>(differing) / static_cast<double>(pixels); }
};

namespace png_diff_detail {

// A channel of a premultiplied ARGB32 pixel, composited on white.
inline int OnWhite(std::uint32_t pixel, int shift) {
  const int alpha = static_cast<int>(pixel >> 24);
  const int channel = static_cast<int>((pixel >> shift) & 0xFF);
  return channel + (255 - alpha);
}

}  // namespace png_diff_detail

inline PngDifference ComparePngFiles(const std::string& a, const std::string& b, int tolerance) {
  PngDifference result;
  cairo_surface_t* sa = cairo_image_surface_create_from_png(a.c_str());
  cairo_surface_t* sb = cairo_image_surface_create_from_png(b.c_str());
  if (cairo_surface_status(sa) == CAIRO_STATUS_SUCCESS && cairo_surface_status(sb) == CAIRO_STATUS_SUCCESS) {
    // Both as ARGB32 (a PNG without alpha loads as RGB24: alpha byte unset).
    const bool alpha_a = cairo_image_surface_get_format(sa) == CAIRO_FORMAT_ARGB32;
    const bool alpha_b = cairo_image_surface_get_format(sb) == CAIRO_FORMAT_ARGB32;
    result.read = true;
    result.width_a = cairo_image_surface_get_width(sa);
    result.height_a = cairo_image_surface_get_height(sa);
    result.width_b = cairo_image_surface_get_width(sb);
    result.height_b = cairo_image_surface_get_height(sb);
    if (result.width_a == result.width_b && result.height_a == result.height_b) {
      cairo_surface_flush(sa);
      cairo_surface_flush(sb);
      const unsigned char* da = cairo_image_surface_get_data(sa);
      const unsigned char* db = cairo_image_surface_get_data(sb);
      const int stride_a = cairo_image_surface_get_stride(sa), stride_b = cairo_image_surface_get_stride(sb);
      for (int y = 0; y < result.height_a; ++y) {
        const auto* row_a = reinterpret_cast<const std::uint32_t*>(da + static_cast<std::ptrdiff_t>(y) * stride_a);
        const auto* row_b = reinterpret_cast<const std::uint32_t*>(db + static_cast<std::ptrdiff_t>(y) * stride_b);
        for (int x = 0; x < result.width_a; ++x) {
          const std::uint32_t pa = alpha_a ? row_a[x] : (row_a[x] | 0xFF000000u);
          const std::uint32_t pb = alpha_b ? row_b[x] : (row_b[x] | 0xFF000000u);
          int most = 0;
          for (int shift : {0, 8, 16}) {
            const int d = std::abs(png_diff_detail::OnWhite(pa, shift) - png_diff_detail::OnWhite(pb, shift));
            if (d > most) most = d;
          }
          ++result.pixels;
          if (most > tolerance) ++result.differing;
        }
      }
    }
  }
  cairo_surface_destroy(sa);
  cairo_surface_destroy(sb);
  return result;
}

// A picture against the left top part of a larger one (the same picture
// with something added on its right or below): the pixels of the smaller
// one that differ at all in the larger one.
struct LeftPartDifference {
  bool read = false;
  int width_with = 0, width_without = 0;
  long long pixels = 0;
  long long differing = 0;
};

inline LeftPartDifference CompareLeftPart(const std::string& with, const std::string& without) {
  LeftPartDifference result;
  cairo_surface_t* sa = cairo_image_surface_create_from_png(with.c_str());
  cairo_surface_t* sb = cairo_image_surface_create_from_png(without.c_str());
  if (cairo_surface_status(sa) == CAIRO_STATUS_SUCCESS && cairo_surface_status(sb) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_format(sa) == cairo_image_surface_get_format(sb)) {
    result.read = true;
    result.width_with = cairo_image_surface_get_width(sa);
    result.width_without = cairo_image_surface_get_width(sb);
    const int height = cairo_image_surface_get_height(sb);
    if (result.width_without <= result.width_with && height <= cairo_image_surface_get_height(sa)) {
      cairo_surface_flush(sa);
      cairo_surface_flush(sb);
      const unsigned char* da = cairo_image_surface_get_data(sa);
      const unsigned char* db = cairo_image_surface_get_data(sb);
      const int stride_a = cairo_image_surface_get_stride(sa), stride_b = cairo_image_surface_get_stride(sb);
      for (int y = 0; y < height; ++y) {
        const auto* row_a = reinterpret_cast<const std::uint32_t*>(da + static_cast<std::ptrdiff_t>(y) * stride_a);
        const auto* row_b = reinterpret_cast<const std::uint32_t*>(db + static_cast<std::ptrdiff_t>(y) * stride_b);
        for (int x = 0; x < result.width_without; ++x) {
          ++result.pixels;
          if (row_a[x] != row_b[x]) ++result.differing;
        }
      }
    }
  }
  cairo_surface_destroy(sa);
  cairo_surface_destroy(sb);
  return result;
}

// Two pictures of one size scaled down to 100 px wide (each pixel the mean
// of the box it covers) by png_compare.py: the fraction of them that differ
// by more than 16 of 255. Glyphs and antialiased edges vanish in the mean,
// a line missing does not.
struct Comparison {
  int width_a = 0, height_a = 0, width_b = 0, height_b = 0;
  int pixels = 0;
  double differing = 1;
};

inline Comparison Compare(const TempFolder& folder, const std::string& a, const std::string& b) {
  RunResult r = RunTool(folder, "python3", {PLOTSVG_PNG_COMPARE, a, b, "100"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  Comparison c;
  std::istringstream in(r.output);
  in >> c.width_a >> c.height_a >> c.width_b >> c.height_b >> c.pixels >> c.differing;
  return c;
}

}  // namespace plotsvg_test
