// Where the picture draws the file's coordinates (FrameOfPicture, read from
// the layout), which the page's readout turns back into the file's units.
#include <gtest/gtest.h>

#include "plotsvg/html.h"
#include "plotsvg/layout.h"
#include "plotsvg/model.h"

namespace {

// A plot file of one curve of the values, drawn against their index 1..n.
void PlainPlot(plotsvg::Plot& plot, std::initializer_list<double> values) {
  plot.Clear();
  plot.line_count = 1;
  plot.point_count = static_cast<std::int32_t>(values.size());
  double index = 1;
  for (double v : values) ASSERT_TRUE(plot.points.Push({index++, v}));
  plotsvg::Curve curve;
  curve.count = values.size();
  ASSERT_TRUE(plot.curves.Push(curve));
}

// The frame of plot laid out with options.
plotsvg::PictureFrame FrameOf(const plotsvg::Plot& plot, const plotsvg::DrawOptions& options = {}) {
  plotsvg::Layout layout;
  EXPECT_TRUE(plotsvg::LayOut(plot, options, layout));
  return plotsvg::FrameOfPicture(layout);
}

TEST(PictureFrame, PlainPlotSpansItsFrame) {
  plotsvg::Plot plot;
  PlainPlot(plot, {0, 10, 5});
  const plotsvg::PictureFrame f = FrameOf(plot);
  EXPECT_EQ(f.x_origin, 1);
  EXPECT_EQ(f.x_scale, 400);  // 800 px over the indexes 1 to 3
  EXPECT_EQ(f.y_top, 10);
  EXPECT_EQ(f.y_scale, 45);   // 450 px over the values 0 to 10
  EXPECT_GT(f.x_offset, 0);
  EXPECT_GT(f.y_offset, 0);
}

TEST(PictureFrame, ScatterPlotHasOneScale) {
  plotsvg::Plot plot;
  plot.scatter = true;
  plot.line_count = 1;
  plot.point_count = 3;
  for (plotsvg::Point p : {plotsvg::Point{-2, 0}, plotsvg::Point{0, 1}, plotsvg::Point{2, 0}}) {
    ASSERT_TRUE(plot.points.Push(p));
  }
  plotsvg::Curve curve;
  curve.count = 3;
  ASSERT_TRUE(plot.curves.Push(curve));
  const plotsvg::PictureFrame f = FrameOf(plot);
  EXPECT_EQ(f.x_scale, 180);  // 720 px over the larger side, 4 units wide
  EXPECT_EQ(f.y_scale, f.x_scale);
  EXPECT_EQ(f.x_origin, -2);
  EXPECT_EQ(f.y_top, 1);
}

// --width scales the picture as drawn, not its coordinates: the page reads
// its points in px of the natural picture (the viewBox) at any width.
TEST(PictureFrame, StaysAtAnyWidth) {
  plotsvg::Plot plot;
  PlainPlot(plot, {0, 10, 5});
  plotsvg::DrawOptions wide;
  wide.width = 3000;
  const plotsvg::PictureFrame natural = FrameOf(plot), drawn = FrameOf(plot, wide);
  EXPECT_EQ(drawn.x_scale, natural.x_scale);
  EXPECT_EQ(drawn.y_scale, natural.y_scale);
  EXPECT_EQ(drawn.x_offset, natural.x_offset);
  EXPECT_EQ(drawn.y_offset, natural.y_offset);
}

}  // namespace
