// The picture of scatter plot files: what is drawn, where, and how it looks.
//
// Fixture lobes_polar.dat is rondelay's output for fixtures/lobes.dat
// (two curves of 8 values, titles) with the parameters 0 -40 4 10 0 315:
// data curve 1 has the radii 40 25 15 5 0 5 15 25 at 0, 45, ..., 315
// degrees, data curve 2 the radius 18 throughout ("dotted 170"); then the
// 36 spokes (grid radius 48, axis spokes at 0/90/180/270 degrees) and 4
// circles of radii 10 to 40 labelled -30.0 to 0.0.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demo.h"
#include "fixture.h"
#include "run_plotsvg.h"
#include "svg_check.h"

namespace plotsvg_test {
namespace {

// Converts `input` (written to in.dat) and returns the SVG text; the run must
// succeed silently.
std::string Convert(const TempFolder& folder, const std::string& input,
                    std::vector<std::string> options = {}) {
  folder.Write("in.dat", input);
  options.insert(options.end(), {"in.dat", "out.svg"});
  RunResult r = RunPlotsvg(folder, options);
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.errors, "");
  EXPECT_TRUE(WellFormed(folder, "out.svg"));
  return folder.Read("out.svg");
}

TEST(ScatterPicture, RondelayFileHasItsCurvesGridAndLabels) {
  ASSERT_TRUE(HaveTool("xmllint", "libxml2-utils"));
  TempFolder folder;
  std::string svg = Convert(folder, Fixture("lobes_polar.dat"));

  EXPECT_EQ(CountIn(folder, "out.svg", "data", "polyline"), 2);
  EXPECT_EQ(CountIn(folder, "out.svg", "grid", "polyline"), 40);
  EXPECT_EQ(CountIn(folder, "out.svg", "grid", "polyline", "[@class='axis']"), 4);
  EXPECT_EQ(XPathNumber(folder, "out.svg", "count(//*[local-name()='text'])"), 12 + 4 + 2 + 2)
      << "labels, titles and the legend's two names";
  EXPECT_TRUE(EveryTextHasAHalo(folder, "out.svg")) << "labels, titles and the legend";

  std::vector<std::string> labels = TextsIn(svg, "labels");
  std::vector<std::string> expected;
  for (int angle = 0; angle < 360; angle += 30) expected.push_back(std::to_string(angle));
  for (const char* circle : {"-30.0", "-20.0", "-10.0", "0.0"}) expected.push_back(circle);
  EXPECT_EQ(labels, expected);
  EXPECT_EQ(TextsIn(svg, "titles"), (std::vector<std::string>{"Two lobes", "Second title"}));

  std::vector<std::string> data = GroupLines(svg, "data");
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(PointsOf(data[0]).size(), 8u);
  EXPECT_EQ(PointsOf(data[1]).size(), 8u);
  EXPECT_EQ(Attribute(data[0], "stroke-dasharray"), "") << "curve 1 is solid";
  EXPECT_EQ(Attribute(data[1], "stroke-dasharray"), "3 3 3 3 3 3 3 3") << "dotted 170";
  EXPECT_NE(Attribute(data[0], "stroke"), Attribute(data[1], "stroke"));
}

// Equal scales, y up, every curve and label in one mapping: the spokes give
// the centre and the px length of the grid radius 48, and the data points
// and labels must lie where their data coordinates say.
TEST(ScatterPicture, PointsAndLabelsShareOneEqualScaleMapping) {
  TempFolder folder;
  std::string svg = Convert(folder, Fixture("lobes_polar.dat"), {"--exact"});
  std::vector<std::string> grid = GroupLines(svg, "grid");
  ASSERT_EQ(grid.size(), 40u);
  std::vector<SvgPoint> spoke0 = PointsOf(grid[0]);
  std::vector<SvgPoint> spoke90 = PointsOf(grid[9]);
  ASSERT_EQ(spoke0.size(), 2u);
  ASSERT_EQ(spoke90.size(), 2u);
  SvgPoint centre = spoke0[0];
  double length = spoke0[1].x - centre.x;  // px for 48 data units
  ASSERT_GT(length, 300) << "the plot is drawn large";
  EXPECT_NEAR(spoke0[1].y, centre.y, 0.011) << "0 degrees points right";
  EXPECT_NEAR(spoke90[1].x, centre.x, 0.011);
  EXPECT_NEAR(spoke90[1].y, centre.y - length, 0.011) << "90 degrees points up, same scale";
  for (std::size_t k = 0; k < 36; ++k) {
    std::vector<SvgPoint> spoke = PointsOf(grid[k]);
    ASSERT_EQ(spoke.size(), 2u) << k;
    EXPECT_NEAR(spoke[0].x, centre.x, 0.011) << "spoke " << k << " starts at the centre";
    EXPECT_NEAR(spoke[0].y, centre.y, 0.011) << "spoke " << k;
  }
  double px = length / 48;
  auto expect_at = [&](SvgPoint p, double x, double y, const std::string& what) {
    EXPECT_NEAR(p.x, centre.x + x * px, 0.011) << what;
    EXPECT_NEAR(p.y, centre.y - y * px, 0.011) << what;
  };
  std::vector<std::string> data = GroupLines(svg, "data");
  ASSERT_EQ(data.size(), 2u);
  std::vector<SvgPoint> curve1 = PointsOf(data[0]);
  ASSERT_EQ(curve1.size(), 8u);
  expect_at(curve1[0], 40, 0, "radius 40 at 0 degrees");
  expect_at(curve1[1], 25 / std::sqrt(2.0), 25 / std::sqrt(2.0), "radius 25 at 45 degrees");
  expect_at(curve1[6], 0, -15, "radius 15 at 270 degrees");
  expect_at(curve1[7], 25 / std::sqrt(2.0), -25 / std::sqrt(2.0), "radius 25 at 315 degrees");
  std::vector<SvgPoint> circle4 = PointsOf(grid[39]);
  EXPECT_EQ(circle4.size(), 361u) << "the 361st point repeats the first, not its neighbour";
  for (const SvgPoint& p : circle4) {
    EXPECT_NEAR(std::hypot(p.x - centre.x, p.y - centre.y), 40 * px, 0.02);
  }
  // The label of spoke 0 starts past the spoke's end, level with it; the
  // middle of the circle 1's label (5 glyphs of some 0.5 em) lies on the
  // circle.
  std::vector<std::string> labels = GroupLines(svg, "labels");
  ASSERT_EQ(labels.size(), 16u);
  const double x0 = std::atof(Attribute(labels[0], "x").c_str()), y0 = std::atof(Attribute(labels[0], "y").c_str());
  EXPECT_GT(x0, centre.x + length) << "label 0";
  EXPECT_LT(x0, centre.x + length + 13) << "label 0";
  EXPECT_NEAR(y0 - 13 * 0.3, centre.y, 1) << "label 0";
  const double x1 = std::atof(Attribute(labels[12], "x").c_str()) + 5 * 13 * 0.25;
  const double y1 = std::atof(Attribute(labels[12], "y").c_str()) - 13 * 0.3;
  EXPECT_NEAR(std::hypot(x1 - centre.x, y1 - centre.y), 10 * px, 3) << "label -30.0";
}

// The bytes of the text are the file's; the SVG must stay well formed and
// show them, whatever they are.
TEST(ScatterPicture, TitlesAndLabelsAreEscaped) {
  ASSERT_TRUE(HaveTool("xmllint", "libxml2-utils"));
  TempFolder folder;
  std::string file =
      "-1\r\nGain & <loss> \"A\" 'B'\r\nbell\x07 \xf8" "C \xc2\xb5m\r\n"
      "-4\r\n1\r\n0.5\r\n0.5\r\n]]> & </text>\r\n"
      "1\r\n2\r\ny\r\nn\r\n0\r\n0\r\n1\r\n1\r\n";
  std::string svg = Convert(folder, file);
  EXPECT_EQ(TextsIn(svg, "titles"),
            (std::vector<std::string>{"Gain &amp; &lt;loss&gt; &quot;A&quot; &apos;B&apos;",
                                      "bell \xc2\xb0" "C \xc2\xb5m"}));
  EXPECT_EQ(TextsIn(svg, "labels"), (std::vector<std::string>{"]]&gt; &amp; &lt;/text&gt;"}));
  EXPECT_TRUE(EveryTextHasAHalo(folder, "out.svg")) << "a header label and the titles";
  EXPECT_NE(svg.find("<title>Gain &amp; &lt;loss&gt;"), std::string::npos);
  EXPECT_EQ(XPathNumber(folder, "out.svg", "string-length(//*[local-name()='g'][@class='titles']/*[1])"),
            static_cast<double>(std::string("Gain & <loss> \"A\" 'B'").size()));
}

// A text line keeps its first 255 characters, the rest of the line is
// dropped (also across the 255-character pieces the text file hands out).
TEST(ScatterPicture, LongLinesKeepTheirFirst255Characters) {
  TempFolder folder;
  std::string long_title(254, 'a');
  long_title += "bcdef";
  for (const char* end : {"\r\n", "\n"}) {
    std::string file = std::string("-1\r\n") + long_title + end + std::string(600, 'x') + end +
                       "1\r\n1\r\ny\r\nn\r\n1" + std::string(300, ' ') + "zzz\r\n2\r\n";
    std::string svg = Convert(folder, file);
    EXPECT_EQ(TextsIn(svg, "titles"), (std::vector<std::string>{long_title.substr(0, 255), std::string(255, 'x')}))
        << (end[0] == '\r' ? "CR LF" : "LF");
    EXPECT_EQ(GroupLines(svg, "data").size(), 1u);
  }
}

// All points at one place still make a full-size picture, the point in
// its middle (a 2 x 2 box around it), not a speck in the margins.
TEST(ScatterPicture, OnePlaceMakesAFullSizePicture) {
  TempFolder folder;
  std::string svg = Convert(folder, "1\r\n2\r\ny\r\nn\r\n3\r\n4\r\n3\r\n4\r\n");
  SvgPoint box = ViewBoxSize(svg);
  EXPECT_EQ(box.x, 720 + 2 * 24);
  EXPECT_EQ(box.y, 720 + 2 * 24);
  std::vector<std::string> data = GroupLines(svg, "data");
  ASSERT_EQ(data.size(), 1u);
  std::vector<SvgPoint> points = PointsOf(data[0]);
  ASSERT_EQ(points.size(), 1u) << "the repeated point is written once";
  EXPECT_NEAR(points[0].x, box.x / 2, 0.011);
  EXPECT_NEAR(points[0].y, box.y / 2, 0.011);
}

// Which curves are data and which grid: the curves before the first one
// with a label or style block are data; from there on all are grid, those
// without a style line being axis lines. Also: the head blocks of the first
// curve, blank lines between items, "dotted" values, and LF line ends.
TEST(ScatterPicture, DataAndGridCurvesByTheirHeads) {
  ASSERT_TRUE(HaveTool("xmllint", "libxml2-utils"));
  TempFolder folder;
  std::string file =
      "5\n3\n"
      "y\nn\n0\n0\n1\n1\n2\n0\n"                       // data, solid
      "3\ny\nn\ndotted 238\n0\n0\n-1\n1\n\n-2\n0\n"    // data, a blank line among the points
      "-2\n-3\n1\n2\ny\nn\n0\n0\n3\n3\n"               // grid: style lines
      "2\nY\nN\n0\n0\n-3\n3\n"                         // grid too, though it has no block: axis
      "-1\n1\n1\nlabel\n0\ny\nn\n";                    // grid: a label block; no points
  std::string svg = Convert(folder, file);
  EXPECT_EQ(CountIn(folder, "out.svg", "data", "polyline"), 2);
  EXPECT_EQ(CountIn(folder, "out.svg", "grid", "polyline"), 2) << "the curve of no points is not drawn";
  EXPECT_EQ(CountIn(folder, "out.svg", "grid", "polyline", "[@class='axis']"), 1);
  std::vector<std::string> data = GroupLines(svg, "data");
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(PointsOf(data[0]).size(), 3u);
  EXPECT_EQ(PointsOf(data[1]).size(), 3u);
  EXPECT_EQ(Attribute(data[1], "stroke-dasharray"), "9 3 9 3");
  EXPECT_EQ(TextsIn(svg, "labels"), (std::vector<std::string>{"label"}));

  // The same file with CR LF or CR line ends, or without the last line end,
  // gives the same picture.
  std::string crlf, cr;
  for (char c : file) {
    if (c == '\n') crlf += '\r';
    crlf += c;
    cr += c == '\n' ? '\r' : c;
  }
  EXPECT_EQ(Convert(folder, crlf), svg);
  EXPECT_EQ(Convert(folder, cr), svg);
  EXPECT_EQ(Convert(folder, file.substr(0, file.size() - 1)), svg);
  // A first curve that opens with a label block is still a scatter file.
  std::string labelled = "1\n2\n-1\n5\n5\nfirst\ny\nn\n0\n0\n1\n1\n";
  std::string svg2 = Convert(folder, labelled);
  EXPECT_EQ(CountIn(folder, "out.svg", "data", "polyline"), 0);
  EXPECT_EQ(CountIn(folder, "out.svg", "grid", "polyline", "[@class='axis']"), 1);
  EXPECT_EQ(TextsIn(svg2, "labels"), (std::vector<std::string>{"first"}));
}

// The hover text of each curve: its number among all curves, the texts of
// its label blocks (escaped), its point count and dash pattern. A grid
// label carries its curve's title; a header label none.
TEST(ScatterPicture, CurvesAndGridLabelsCarryHoverTitles) {
  ASSERT_TRUE(HaveTool("xmllint", "libxml2-utils"));
  TempFolder folder;
  std::string file =
      "-4\n1\n0.5\n0.5\nhead\n"
      "4\n3\n"
      "y\nn\n0\n0\n1\n1\n2\n0\n"                            // 1: data, solid
      "3\ny\nn\ndotted 238\n0\n0\n-1\n1\n-2\n0\n"           // 2: data, dashed
      "-1\n1\n1\nA&B \"ring\"\n-3\n1\n-1\n2\n2\nsecond\n"   // 3: two label blocks and a style line,
      "1\ny\nn\n5\n5\n"                                     //    one point
      "-2\n2\ny\nn\n0\n0\n3\n3\n";                          // 4: grid, no label
  std::string svg = Convert(folder, file);
  std::vector<std::string> data = GroupLines(svg, "data");
  std::vector<std::string> grid = GroupLines(svg, "grid");
  ASSERT_EQ(data.size(), 2u);
  ASSERT_EQ(grid.size(), 2u);
  EXPECT_EQ(TitleOf(data[0]), "Curve 1: 3 points, solid");
  EXPECT_EQ(TitleOf(data[1]), "Curve 2: 3 points, dotted 238");
  const std::string labelled = "Curve 3, labels \"A&amp;B &quot;ring&quot;\", \"second\": 1 point, solid";
  EXPECT_EQ(TitleOf(grid[0]), labelled);
  EXPECT_EQ(TitleOf(grid[1]), "Curve 4: 2 points, solid");
  // As a browser reads them: the group's first child, entities resolved
  // (xmllint ends the string with a line end).
  EXPECT_EQ(RunTool(folder, "xmllint",
                    {"--xpath", "string(//*[@class='grid']/*[1]/*[local-name()='title'])", "out.svg"})
                .output,
            "Curve 3, labels \"A&B \"ring\"\", \"second\": 1 point, solid\n");
  EXPECT_EQ(CountIn(folder, "out.svg", "data", "g", "[*[1][local-name()='title']][*[2][local-name()='polyline']]"), 2)
      << "each curve a group: its title, then its polyline";

  std::vector<std::string> labels = GroupLines(svg, "labels");
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_EQ(TextsIn(svg, "labels"), (std::vector<std::string>{"head", "A&amp;B &quot;ring&quot;", "second"}));
  EXPECT_EQ(TitleOf(labels[0]), "") << "a header label belongs to no curve";
  EXPECT_EQ(TitleOf(labels[1]), labelled);
  EXPECT_EQ(TitleOf(labels[2]), labelled);
  EXPECT_EQ(XPathNumber(folder, "out.svg", "count(//*[local-name()='script'])"), 0) << "static: no script";
}

// Only the rendering shows that the picture is what the SVG means: the
// pixels at the centre and at a data point off the grid are drawn, in the
// data curve's colour for the latter, and empty places are white.
TEST(ScatterPicture, RendersWithDataAndCentreDrawn) {
  ASSERT_TRUE(HaveTool("xmllint", "libxml2-utils"));
  ASSERT_TRUE(HaveTool("rsvg-convert", "librsvg2-bin"));
  ASSERT_TRUE(HaveTool("python3", "python3"));
  TempFolder folder;
  std::string svg = Convert(folder, Fixture("lobes_polar.dat"));
  RunResult r = RunTool(folder, "rsvg-convert", {"-w", "400", "-b", "white", "out.svg", "-o", "out.png"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;

  SvgPoint box = ViewBoxSize(svg);
  ASSERT_GT(box.x, 0);
  double scale = 400 / box.x;
  std::vector<std::string> grid = GroupLines(svg, "grid");
  ASSERT_EQ(grid.size(), 40u);
  ASSERT_EQ(PointsOf(grid[0]).size(), 2u);
  SvgPoint centre = PointsOf(grid[0])[0];
  double px = (PointsOf(grid[0])[1].x - centre.x) / 48;
  auto pixel = [&](double x, double y) {
    return std::vector<int>{static_cast<int>((centre.x + x * px) * scale),
                            static_cast<int>((centre.y - y * px) * scale)};
  };
  int width = 0;
  Pixels(folder, "out.png", {0, 0}, &width);
  EXPECT_EQ(width, 400);

  std::vector<int> at_centre = pixel(0, 0);
  EXPECT_FALSE(DarkestAround(folder, "out.png", at_centre[0], at_centre[1]).Background()) << "centre";
  // Curve 1's second point: radius 25 at 45 degrees, between the circles of
  // radius 20 and 30 and between the spokes at 40 and 50 degrees.
  std::vector<int> at_point = pixel(25 / std::sqrt(2.0), 25 / std::sqrt(2.0));
  Rgb point = DarkestAround(folder, "out.png", at_point[0], at_point[1]);
  EXPECT_FALSE(point.Background()) << "data point";
  EXPECT_GT(point.b - point.r, 40) << "drawn in the first curve's blue, not grid grey";
  // Empty: a corner of the margin, and a place inside the grid away from
  // every line (radius 35 at 185 degrees).
  std::vector<int> empty = pixel(35 * std::cos(3.2289), 35 * std::sin(3.2289));
  std::vector<Rgb> blank = Pixels(folder, "out.png", {1, 1, empty[0], empty[1]});
  ASSERT_EQ(blank.size(), 2u);
  EXPECT_TRUE(blank[0].Background()) << "margin";
  EXPECT_TRUE(blank[1].Background()) << "between grid lines";
}

// The demo path: rondelay's output for the bundled example, previewed.
TEST(ScatterPicture, BundledExampleThroughRondelay) {
  ASSERT_TRUE(HaveTool("xmllint", "libxml2-utils"));
  TempFolder folder;
  RunResult r = ConvertTheDemo(folder);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = RunPlotsvg(folder, {"antenna_polar.dat"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.errors, "");
  ASSERT_TRUE(folder.Exists("antenna_polar.svg")) << "the default name";
  EXPECT_TRUE(WellFormed(folder, "antenna_polar.svg"));
  EXPECT_EQ(CountIn(folder, "antenna_polar.svg", "data", "polyline"), 2);
  EXPECT_EQ(CountIn(folder, "antenna_polar.svg", "grid", "polyline"), 40);
  EXPECT_EQ(CountIn(folder, "antenna_polar.svg", "titles", "text"), 2);
}

}  // namespace
}  // namespace plotsvg_test
