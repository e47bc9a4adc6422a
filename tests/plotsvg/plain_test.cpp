// Plain plot files (rondelay's input) drawn value against index, and the
// golden pictures.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_plotsvg.h"
#include "svg_check.h"

namespace plotsvg_test {
namespace {

std::string ConvertIn(const TempFolder& folder, const std::string& input) {
  folder.Write("in.dat", input);
  RunResult r = RunPlotsvg(folder, {"in.dat", "out.svg"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  EXPECT_TRUE(WellFormed(folder, "out.svg"));
  return folder.Read("out.svg");
}

// Values as rondelay reads them: marker lines passed over, an empty line 0,
// the first number of a line with words around it, bare points repaired.
TEST(PlainPicture, ValuesAgainstTheirIndex) {
  ASSERT_TRUE(HaveTool("xmllint", "libxml2-utils"));
  TempFolder folder;
  std::string svg = ConvertIn(folder,
                              "-1\r\nPlain & simple\r\n\r\n"
                              "2\r\n5\r\n"
                              "1\r\nB\r\n2\r\n\r\nx=3.5 V\r\n4.\r\n"
                              "-1\r\n.5\r\n-.5\r\nd\r\nb\r\n1e1\r\n7\r\n");
  EXPECT_EQ(CountIn(folder, "out.svg", "data", "polyline"), 2);
  EXPECT_EQ(CountIn(folder, "out.svg", "grid", "rect", "[@class='frame']"), 1);
  EXPECT_EQ(CountIn(folder, "out.svg", "grid", "polyline", "[@class='axis']"), 1) << "the value 0 is in range";
  // Values -1 .. 10: ticks every 2; index 1 .. 5: every 1.
  const std::vector<std::string> value_ticks{"0", "2", "4", "6", "8", "10"};
  const std::vector<std::string> index_ticks{"1", "2", "3", "4", "5"};
  std::vector<std::string> tick_texts = value_ticks;
  tick_texts.insert(tick_texts.end(), index_ticks.begin(), index_ticks.end());
  EXPECT_EQ(TextsIn(svg, "labels"), tick_texts);
  EXPECT_EQ(TextsIn(svg, "titles"), std::vector<std::string>{"Plain &amp; simple"}) << "an empty title is not drawn";
  EXPECT_TRUE(EveryTextHasAHalo(folder, "out.svg")) << "tick values and the title";

  std::vector<std::string> grid = GroupLines(svg, "grid");
  ASSERT_EQ(grid.size(), 6u + 5u + 2u) << "a line per tick, the frame and the zero line";
  const std::string& frame = grid[11];
  ASSERT_EQ(Attribute(frame, "class"), "frame");
  double left = std::atof(Attribute(frame, "x").c_str());
  double top = std::atof(Attribute(frame, "y").c_str());
  double right = left + std::atof(Attribute(frame, "width").c_str());
  double bottom = top + std::atof(Attribute(frame, "height").c_str());
  std::vector<std::string> data = GroupLines(svg, "data");
  ASSERT_EQ(data.size(), 2u);
  std::vector<SvgPoint> one = PointsOf(data[0]);
  std::vector<SvgPoint> two = PointsOf(data[1]);
  ASSERT_EQ(one.size(), 5u);
  ASSERT_EQ(two.size(), 5u);
  // x: index 1 at the left edge, 5 at the right, evenly between.
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(one[i].x, left + (right - left) * i / 4, 0.011) << i;
    EXPECT_NEAR(two[i].x, one[i].x, 0.011) << i;
  }
  // y: the values 1 2 0 3.5 4 and -1 0.5 -0.5 10 7 in the range -1 .. 10.
  auto y_of = [&](double v) { return top + (10 - v) / 11 * (bottom - top); };
  const double values_one[] = {1, 2, 0, 3.5, 4};
  const double values_two[] = {-1, 0.5, -0.5, 10, 7};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(one[i].y, y_of(values_one[i]), 0.011) << i;
    EXPECT_NEAR(two[i].y, y_of(values_two[i]), 0.011) << i;
  }
  EXPECT_EQ(Attribute(data[0], "stroke-dasharray"), "") << "rondelay draws curve 1 solid";
  EXPECT_EQ(Attribute(data[1], "stroke-dasharray"), "3 3 3 3 3 3 3 3") << "and curve 2 dotted 170";
  EXPECT_EQ(TitleOf(data[0]), "Curve 1: 5 points, solid");
  EXPECT_EQ(TitleOf(data[1]), "Curve 2: 5 points, dotted 170");

  // The grid lines across the frame at their ticks, the tick values beside
  // them: left of the frame for the values, below it for the index.
  std::vector<std::string> labels = GroupLines(svg, "labels");
  ASSERT_EQ(labels.size(), 11u);
  for (int i = 0; i < 6; ++i) {
    std::vector<SvgPoint> line = PointsOf(grid[i]);
    ASSERT_EQ(line.size(), 2u) << i;
    double y = y_of(2 * i);
    EXPECT_NEAR(line[0].y, y, 0.011) << value_ticks[i];
    EXPECT_NEAR(line[1].y, y, 0.011) << value_ticks[i];
    EXPECT_NEAR(line[0].x, left, 0.011) << value_ticks[i];
    EXPECT_NEAR(line[1].x, right, 0.011) << value_ticks[i];
    EXPECT_LT(std::atof(Attribute(labels[i], "x").c_str()), left) << value_ticks[i];
    EXPECT_NEAR(std::atof(Attribute(labels[i], "y").c_str()), y + 12 * 0.35, 0.011) << "baseline a third of the font below";
  }
  for (int i = 0; i < 5; ++i) {
    std::vector<SvgPoint> line = PointsOf(grid[6 + i]);
    ASSERT_EQ(line.size(), 2u) << i;
    double x = left + (right - left) * i / 4;
    EXPECT_NEAR(line[0].x, x, 0.011) << index_ticks[i];
    EXPECT_NEAR(line[1].x, x, 0.011) << index_ticks[i];
    EXPECT_NEAR(line[0].y, top, 0.011) << index_ticks[i];
    EXPECT_NEAR(line[1].y, bottom, 0.011) << index_ticks[i];
    EXPECT_NEAR(std::atof(Attribute(labels[6 + i], "x").c_str()), x, 0.011) << index_ticks[i];
    EXPECT_GT(std::atof(Attribute(labels[6 + i], "y").c_str()), bottom) << index_ticks[i];
  }
  std::vector<SvgPoint> zero = PointsOf(grid[12]);
  ASSERT_EQ(zero.size(), 2u);
  EXPECT_NEAR(zero[0].y, y_of(0), 0.011) << "the zero line over its grid line";
}

// Values that look like the head of a scatter curve (-1 x y text, -3 n)
// do not make a scatter file: no flag line follows.
TEST(PlainPicture, ValuesLikeAScatterHeadStayPlain) {
  ASSERT_TRUE(HaveTool("xmllint", "libxml2-utils"));
  TempFolder folder;
  std::string svg = ConvertIn(folder, "1\r\n6\r\n-1\r\n2\r\n3\r\n-2\r\n-3\r\n4\r\n");
  EXPECT_EQ(CountIn(folder, "out.svg", "data", "polyline"), 1);
  std::vector<std::string> data = GroupLines(svg, "data");
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(PointsOf(data[0]).size(), 6u);
  EXPECT_EQ(TextsIn(svg, "labels"), (std::vector<std::string>{"-2", "0", "2", "4", "1", "2", "3", "4", "5", "6"}))
      << "values -3 .. 4 every 2, index 1 .. 6 every 1";

  // Curves of no values: nothing to draw, but a picture all the same.
  ConvertIn(folder, "3\r\n0\r\n");
  EXPECT_EQ(CountIn(folder, "out.svg", "data", "polyline"), 0);
  // One value, constant: a range is made around it (4 .. 6), and one of
  // index around index 1 (0 .. 2, whole numbers only).
  svg = ConvertIn(folder, "1\r\n1\r\n5\r\n");
  EXPECT_EQ(TextsIn(svg, "labels"), (std::vector<std::string>{"4", "4.5", "5", "5.5", "6", "0", "1", "2"}));
}

// Golden pairs: each fixtures/NAME.svg is exactly the picture of
// fixtures/NAME.dat (lobes.dat a plot file, lobes_polar.dat the scatter file
// rondelay makes of it). After an intended change of the picture, rebuild
// them with
//   cd tests/plotsvg/fixtures && for f in *.svg; do ../../../build/bin/plotsvg ${f%.svg}.dat; done
// and look at them before committing.
TEST(GoldenPictures, EachInputGivesItsPicture) {
  int pairs = 0;
  TempFolder folder;
  for (const auto& entry : std::filesystem::directory_iterator(PLOTSVG_FIXTURES)) {
    if (entry.path().extension() != ".svg") continue;
    std::ifstream want_file(entry.path(), std::ios::binary);
    std::string want((std::istreambuf_iterator<char>(want_file)), std::istreambuf_iterator<char>());
    std::filesystem::path input = entry.path();
    input.replace_extension(".dat");
    std::string name = input.filename().string();
    std::filesystem::copy_file(input, folder / name, std::filesystem::copy_options::overwrite_existing);
    RunResult r = RunPlotsvg(folder, {name, "out.svg"});
    ASSERT_EQ(r.exit_code, 0) << name << ": " << r.errors;
    EXPECT_EQ(folder.Read("out.svg"), want) << name;
    ++pairs;
  }
  EXPECT_EQ(pairs, 2);
}

}  // namespace
}  // namespace plotsvg_test
