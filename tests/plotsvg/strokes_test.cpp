// The data lines of a PNG picture drawn into pixels: where the colour goes,
// how much of it, and what is left white.
#include "plotsvg/strokes.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

using plotsvg::PixelPoint;
using plotsvg::PixelRows;
using plotsvg::Stroker;
using plotsvg::StrokeStyle;

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

struct Canvas {
  int width, height;
  std::vector<std::uint32_t> pixels;
  Canvas(int w, int h, int stride_extra = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>((w + stride_extra) * h), kWhite), stride(w + stride_extra) {}
  int stride;
  PixelRows Rows() { return PixelRows{pixels.data(), width, height, stride}; }
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * stride + x)]; }
  // How far the pixel has gone from white towards black, 0 to 255 (the
  // blue channel, for a black line).
  int Ink(int x, int y) const { return 255 - static_cast<int>(At(x, y) & 0xFF); }
  int Inked() const {
    int n = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) n += At(x, y) != kWhite;
    }
    return n;
  }
};

StrokeStyle Black(double width, const std::vector<double>& dashes = {}) {
  StrokeStyle style;
  style.rgb = 0x000000;
  style.width = width;
  style.dashes = dashes.empty() ? nullptr : dashes.data();
  style.dash_count = static_cast<int>(dashes.size());
  return style;
}

TEST(Strokes, AHorizontalLineCoversItsRowsByTheirShare) {
  Canvas c(32, 24);
  Stroker s;
  const PixelPoint line[] = {{10, 10.5}, {20, 10.5}};
  ASSERT_TRUE(s.Stroke(c.Rows(), line, 2, Black(2)));
  for (int x = 10; x < 20; ++x) {
    EXPECT_EQ(c.Ink(x, 10), 255) << "row 10 lies on the axis: full colour at column " << x;
    EXPECT_NEAR(c.Ink(x, 9), 128, 1) << "row 9 is half inside the line at column " << x;
    EXPECT_NEAR(c.Ink(x, 11), 128, 1) << "row 11 is half inside the line at column " << x;
  }
  EXPECT_EQ(c.Inked(), 30) << "square ends: nothing before column 10 or past column 19, no other row";
  EXPECT_EQ(c.At(15, 10), 0xFF000000u) << "opaque black";
}

TEST(Strokes, AJoinAndACrossingAreColouredOnce) {
  // A line turning back on itself and crossing: every pixel takes the
  // largest coverage of any piece, never the sum, so a half-covered edge
  // stays half covered where pieces overlap.
  Canvas c(40, 40);
  Stroker s;
  const StrokeStyle grey{0x808080, 3, nullptr, 0};
  const PixelPoint zigzag[] = {{5, 20.5}, {35, 20.5}, {8, 20.5}, {20.5, 5}, {20.5, 35}};
  ASSERT_TRUE(s.Stroke(c.Rows(), zigzag, 5, grey));
  EXPECT_EQ(c.At(20, 20), 0xFF808080u) << "the crossing: the colour itself, not darker";
  EXPECT_EQ(c.At(10, 20), 0xFF808080u) << "the segment drawn twice: the colour itself";
  // Off by one px from the axis of a 3 px line: coverage 1; 2 px off: 0
  // (the edge at 1.5 px, the centre 0.5 px beyond it).
  EXPECT_EQ(c.At(10, 21), 0xFF808080u);
  EXPECT_EQ(c.At(10, 22), kWhite);
  // The turn at (35, 20.5) is a round join: the pixel whose centre lies
  // 0.5 px past it is covered; the first end, at (5, 20.5), is square.
  EXPECT_EQ(c.At(35, 20), 0xFF808080u) << "the join is rounded past the turning point";
  EXPECT_EQ(c.At(36, 20), 0xFFBFBFBFu) << "the join's edge, half covered: 128 of 255 of the way from white";
  EXPECT_EQ(c.At(4, 20), kWhite) << "a square end adds nothing beyond the end point";
}

TEST(Strokes, DashesRunAlongThePolyline) {
  struct Case {
    std::vector<PixelPoint> points;
    std::vector<double> dashes;
    std::vector<int> inked_columns;  // columns of row 10 in full colour
    const char* why;
  };
  const std::vector<Case> cases = {
      {{{0, 10.5}, {16, 10.5}}, {4, 4}, {0, 1, 2, 3, 8, 9, 10, 11}, "two dashes, at 0 and 8"},
      {{{0, 10.5}, {6, 10.5}, {16, 10.5}}, {4, 4}, {0, 1, 2, 3, 8, 9, 10, 11},
       "a point inside a gap and one inside a dash change nothing"},
      {{{0, 10.5}, {16, 10.5}}, {0, 2, 6, 0}, {2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15},
       "a pattern that starts with a gap: the empty dash draws nothing"},
      {{{0, 10.5}, {16, 10.5}}, {3, 1, 1, 1}, {0, 1, 2, 4, 6, 7, 8, 10, 12, 13, 14},
       "runs of unequal length, repeated"},
  };
  for (const Case& k : cases) {
    Canvas c(20, 20);
    Stroker s;
    ASSERT_TRUE(s.Stroke(c.Rows(), k.points.data(), k.points.size(), Black(2, k.dashes)));
    std::vector<int> inked;
    for (int x = 0; x < 20; ++x) {
      if (c.Ink(x, 10) == 255) inked.push_back(x);
    }
    EXPECT_EQ(inked, k.inked_columns) << k.why;
  }
}

TEST(Strokes, LinesLeavingThePictureAndDegenerateOnes) {
  Canvas c(16, 16, 5);  // rows padded past the picture's width
  Stroker s;
  const PixelPoint across[] = {{-100, -100}, {200, 200}};
  ASSERT_TRUE(s.Stroke(c.Rows(), across, 2, Black(1.6)));
  EXPECT_EQ(c.Ink(8, 8), 255) << "the part inside is drawn";
  EXPECT_EQ(c.Ink(15, 0), 0) << "far from the line: white";
  for (int y = 0; y < 16; ++y) {
    for (int x = 16; x < 21; ++x) EXPECT_EQ(c.At(x, y), kWhite) << "the padding is not the picture";
  }
  Canvas blank(16, 16);
  const PixelPoint one[] = {{8, 8}};
  const PixelPoint same[] = {{8, 8}, {8, 8}, {8, 8}};
  const PixelPoint outside[] = {{-50, -50}, {-20, -40}};
  ASSERT_TRUE(s.Stroke(blank.Rows(), one, 1, Black(2)));
  ASSERT_TRUE(s.Stroke(blank.Rows(), same, 3, Black(2)));
  ASSERT_TRUE(s.Stroke(blank.Rows(), outside, 2, Black(2)));
  EXPECT_EQ(blank.Inked(), 0) << "a single point, a line of no length and one outside draw nothing";
  // The stroker is reused: what the lines above covered does not carry over.
  const PixelPoint line[] = {{2, 3.5}, {12, 3.5}};
  ASSERT_TRUE(s.Stroke(blank.Rows(), line, 2, Black(1)));
  EXPECT_EQ(blank.Inked(), 10);
}

}  // namespace
