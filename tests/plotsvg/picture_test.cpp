// The legend, the simplification of the curves and the PNG picture.
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demo.h"
#include "png_diff.h"
#include "fixture.h"
#include "run_plotsvg.h"
#include "svg_check.h"

namespace plotsvg_test {
namespace {

// Draws `input` (written to in.dat) into out.svg with the options; the run
// must succeed silently.
std::string Draw(const TempFolder& folder, const std::string& input, std::vector<std::string> options = {}) {
  folder.Write("in.dat", input);
  options.insert(options.end(), {"in.dat", "out.svg"});
  RunResult r = RunPlotsvg(folder, options);
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.output + r.errors, "");
  return folder.Read("out.svg");
}

// A scatter plot file of the given curves (lists of x, y pairs).
std::string ScatterFile(const std::vector<std::vector<double>>& curves) {
  std::string text = std::to_string(curves.size()) + "\r\n" + std::to_string(curves[0].size() / 2) + "\r\n";
  for (std::size_t c = 0; c < curves.size(); ++c) {
    if (c != 0) text += std::to_string(curves[c].size() / 2) + "\r\n";
    text += "y\r\nn\r\n";
    for (double v : curves[c]) {
      char line[40];
      std::snprintf(line, sizeof line, "%.6f\r\n", v);
      text += line;
    }
  }
  return text;
}

// ---------------------------------------------------------------------------
// The legend.

struct LegendRow {
  std::string name, stroke, dash;
};

std::vector<LegendRow> LegendRows(const std::string& svg) {
  std::vector<LegendRow> rows;
  for (const std::string& line : GroupLines(svg, "legend")) {
    std::size_t open = line.find("<text");
    if (open == std::string::npos) continue;
    std::size_t start = line.find('>', open) + 1;
    LegendRow row{line.substr(start, line.find("</text>") - start), "", ""};
    if (line.rfind("<polyline", 0) == 0) {
      row.stroke = Attribute(line, "stroke");
      row.dash = Attribute(line, "stroke-dasharray");
    }
    rows.push_back(row);
  }
  return rows;
}

// Each data curve: its name, colour and dash pattern as the picture draws
// it; grid curves are not listed.
TEST(Legend, NamesEachDataCurveWithItsColourAndDash) {
  ASSERT_TRUE(HaveTool("xmllint", "libxml2-utils"));
  TempFolder folder;
  std::string svg = Draw(folder, Fixture("lobes_polar.dat"));
  ASSERT_TRUE(WellFormed(folder, "out.svg"));
  std::vector<std::string> data = GroupLines(svg, "data");
  ASSERT_EQ(data.size(), 2u);
  std::vector<LegendRow> rows = LegendRows(svg);
  ASSERT_EQ(rows.size(), 2u) << "the 40 grid curves are not listed";
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(rows[i].name, "curve " + std::to_string(i + 1));
    EXPECT_EQ(rows[i].stroke, Attribute(data[i], "stroke")) << i;
    EXPECT_EQ(rows[i].dash, Attribute(data[i], "stroke-dasharray")) << i;
  }
  EXPECT_NE(rows[1].dash, "") << "curve 2 is dotted";
  EXPECT_TRUE(EveryTextHasAHalo(folder, "out.svg"));
  // The legend is drawn above the curves and labels, below the titles.
  EXPECT_LT(svg.find("<g class=\"labels\""), svg.find("<g class=\"legend\""));
  EXPECT_LT(svg.find("<g class=\"legend\""), svg.find("<g class=\"titles\""));
}

TEST(Legend, LeftOutForOneCurveAndOnRequest) {
  struct Case {
    const char* why;
    std::string input;
    std::vector<std::string> options;
  } cases[] = {
      {"--no-legend", Fixture("lobes_polar.dat"), {"--no-legend"}},
      {"one data curve", ScatterFile({{0, 0, 1, 1}}), {}},
      {"one data curve with points (the other has none)", "2\r\n0\r\n", {}},
      {"one curve of a plain plot file", "1\r\n3\r\n1\r\n2\r\n3\r\n", {}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    std::string svg = Draw(folder, c.input, c.options);
    EXPECT_EQ(svg.find("class=\"legend\""), std::string::npos) << c.why;
    EXPECT_NE(svg.find("</svg>"), std::string::npos) << c.why;
  }
}

// Rows fill up to three columns, as many rows each as the drawing is high
// (a plain plot's frame and ticks: 28); beyond that the last row counts
// the rest.
TEST(Legend, ManyCurvesFillColumnsThenCountTheRest) {
  struct Case {
    const char* why;
    int curves;
    std::size_t rows;
    std::string last;
    std::size_t columns;
  } cases[] = {
      {"14 curves: one column", 14, 14, "curve 14", 1},
      {"30 curves: two columns", 30, 30, "curve 30", 2},
      {"84 curves: three full columns", 84, 84, "curve 84", 3},
      {"90 curves: 83 and the count of 7", 90, 84, "... and 7 more", 3},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    std::string svg = Draw(folder, PlainFile(c.curves, 3, [](int k, int j) { return k + j; }));
    std::vector<LegendRow> rows = LegendRows(svg);
    ASSERT_EQ(rows.size(), c.rows) << c.why;
    EXPECT_EQ(rows[0].name, "curve 1") << c.why;
    EXPECT_EQ(rows.back().name, c.last) << c.why;
    EXPECT_EQ(rows[10].stroke, rows[0].stroke) << "the palette of ten starts again at curve 11";
    // The columns: the distinct x of the rows' line pieces.
    std::vector<std::string> xs;
    for (const std::string& line : GroupLines(svg, "legend")) {
      if (line.rfind("<polyline", 0) != 0) continue;
      std::string x = Attribute(line, "points");
      x = x.substr(0, x.find(','));
      if (std::find(xs.begin(), xs.end(), x) == xs.end()) xs.push_back(x);
    }
    EXPECT_EQ(xs.size(), c.columns) << c.why;
    if (c.last[0] == '.') {
      EXPECT_EQ(rows.back().stroke, "") << "no line piece for the rest";
    }
  }
}

TEST(Legend, NamesFromTheCommandLine) {
  struct Case {
    const char* why;
    std::string names;
    std::vector<std::string> shown;
  } cases[] = {
      {"two names for two of three curves", "--names=E-plane,H-plane", {"E-plane", "H-plane", "curve 3"}},
      {"an empty name keeps curve N", "--names=,H", {"curve 1", "H", "curve 3"}},
      {"more names than curves", "--names=a,b,c,d", {"a", "b", "c"}},
      {"XML text escaped", "--names=a&b,<c>", {"a&amp;b", "&lt;c&gt;", "curve 3"}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    std::string svg = Draw(folder, ScatterFile({{0, 0, 1, 1}, {0, 1, 1, 0}, {0, 0.5, 1, 0.5}}), {c.names});
    ASSERT_TRUE(WellFormed(folder, "out.svg")) << c.why;
    std::vector<LegendRow> rows = LegendRows(svg);
    ASSERT_EQ(rows.size(), c.shown.size()) << c.why;
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].name, c.shown[i]) << c.why << ", row " << i;
  }
}

// The right end of the texts of a group, at most 0.7 em a character.
double RightmostText(const std::string& svg, const std::string& group, double font) {
  double rightmost = 0;
  for (const std::string& line : GroupLines(svg, group)) {
    std::size_t text = line.find("<text");
    if (text == std::string::npos) continue;
    const std::string element = line.substr(text);
    const std::size_t start = element.find('>') + 1;
    const double width = static_cast<double>(element.find("</text>") - start) * font * 0.7;
    const std::string anchor = Attribute(element, "text-anchor");
    const double x = std::atof(Attribute(element, "x").c_str());
    rightmost = std::max(rightmost, anchor == "end" ? x : anchor == "middle" ? x + width / 2 : x + width);
  }
  return rightmost;
}

// A file whose header begins with the title block (-1 and two lines),
// without it.
std::string WithoutTitles(const std::string& file) {
  std::size_t at = 0;
  for (int line = 0; line < 3; ++line) at = file.find('\n', at) + 1;
  return file.substr(at);
}

// The legend stands beside the drawing and covers none of it: in the SVG
// its box lies right of every point and label; in the PNG the picture
// without a legend is, pixel for pixel, the left part of the one with it.
// Inputs without titles (titles are centred on the whole width).
TEST(Legend, NeverCoversThePlot) {
  std::vector<std::vector<double>> twelve;
  for (int c = 0; c < 12; ++c) twelve.push_back({0, 0, 10.0 - c, 10, 10, 10.0 - c});
  struct Case {
    const char* why;
    std::string input;
  } cases[] = {
      {"a scatter file with labels (its title block left out)", WithoutTitles(Fixture("lobes_polar.dat"))},
      {"12 curves into the top right corner", ScatterFile(twelve)},
      {"a plain plot file", PlainFile(5, 40, [](int c, int j) { return (j * (c + 1)) % 17; })},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    std::string svg = Draw(folder, c.input);
    std::vector<std::string> legend = GroupLines(svg, "legend");
    ASSERT_FALSE(legend.empty()) << c.why;
    const double left = std::atof(Attribute(legend[0], "x").c_str());
    double rightmost = RightmostText(svg, "labels", 13);
    for (const char* group : {"grid", "data"}) {
      for (const std::string& line : GroupLines(svg, group)) {
        for (SvgPoint p : PointsOf(line)) rightmost = std::max(rightmost, p.x);
      }
    }
    EXPECT_GT(left, rightmost) << c.why;

    // Both PNG pictures at their natural size, 1 px a px.
    const std::string width_with = std::to_string(static_cast<int>(ViewBoxSize(svg).x));
    ASSERT_EQ(RunPlotsvg(folder, {"--no-legend", "in.dat", "without.svg"}).exit_code, 0) << c.why;
    const std::string width_without = std::to_string(static_cast<int>(ViewBoxSize(folder.Read("without.svg")).x));
    ASSERT_EQ(RunPlotsvg(folder, {"--width=" + width_with, "in.dat", "with.png"}).exit_code, 0) << c.why;
    ASSERT_EQ(RunPlotsvg(folder, {"--width=" + width_without, "--no-legend", "in.dat", "without.png"}).exit_code, 0)
        << c.why;
    LeftPartDifference d = CompareLeftPart(folder / "with.png", folder / "without.png");
    ASSERT_TRUE(d.read) << c.why;
    EXPECT_GT(d.width_with, d.width_without) << c.why << ": the picture grows to hold the legend";
    EXPECT_EQ(d.differing, 0) << c.why << ": of " << d.pixels << " pixels of the plot";
    EXPECT_GT(d.pixels, 100000) << c.why;
  }
}

// ---------------------------------------------------------------------------
// The simplification.

// The distance of p from the segment a b.
double Distance(SvgPoint p, SvgPoint a, SvgPoint b) {
  double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
  double t = length > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length : 0;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

TEST(Simplification, LeavesOutPointsThatDoNotMoveTheLine) {
  struct Case {
    const char* why;
    std::string input;
    std::vector<std::vector<SvgPoint>> kept;  // per data curve, in px: checked by count only when empty
    std::vector<std::size_t> counts;
  } cases[] = {
      {"a straight line keeps its ends",
       PlainFile(1, 100, [](int, int j) { return 3.0 * j; }), {}, {2}},
      {"where the line turns back the point stays, however little it turns back",
       // (100, 0) lies 0.07 px beyond the way back to (99.99, 0)
       ScatterFile({{0, 0, 50, 0, 100, 0, 99.99, 0, 60, 0}}), {{{24, 24}, {744, 24}, {456, 24}}}, {3}},
      {"a bend of 0.1 px or more stays (a point 0.108 px off the line)",
       ScatterFile({{0, 0, 50, 0.015, 100, 0}}), {}, {3}},
      {"a bend of less than 0.1 px goes (0.09 px)",
       ScatterFile({{0, 0, 50, 0.0125, 100, 0}}), {}, {2}},
      {"a single point and two points stay", ScatterFile({{5, 5}, {0, 0, 10, 10}}), {}, {1, 2}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    std::string svg = Draw(folder, c.input);
    std::vector<std::string> data = GroupLines(svg, "data");
    ASSERT_EQ(data.size(), c.counts.size()) << c.why;
    for (std::size_t i = 0; i < data.size(); ++i) {
      std::vector<SvgPoint> points = PointsOf(data[i]);
      EXPECT_EQ(points.size(), c.counts[i]) << c.why << ": " << data[i];
      if (i < c.kept.size()) {
        ASSERT_EQ(points.size(), c.kept[i].size()) << c.why;
        for (std::size_t k = 0; k < points.size(); ++k) {
          EXPECT_NEAR(points[k].x, c.kept[i][k].x, 0.005) << c.why << " point " << k;
          EXPECT_NEAR(points[k].y, c.kept[i][k].y, 0.005) << c.why << " point " << k;
        }
      }
    }
    // The hover title still tells the points of the file.
    std::vector<std::string> exact = GroupLines(Draw(folder, c.input, {"--exact"}), "data");
    for (std::size_t i = 0; i < data.size() && i < exact.size(); ++i) {
      EXPECT_EQ(TitleOf(data[i]), TitleOf(exact[i])) << c.why;
    }
  }
}

// A dashed line that lost length has its dash runs scaled by its new
// length over the full one, so that the dashes keep their places along it.
TEST(Simplification, DashesAreScaledToTheShortenedLine) {
  TempFolder folder;
  // Curve 1 a slope over 0 .. 200 (2.25 px a unit); curve 2 (dotted 170)
  // level, with a jitter of 0.0225 px that goes and shortens it by 1.3 px.
  std::string input = PlainFile(2, 2000, [](int c, int j) { return c == 0 ? j * 0.1 : 100 + (j % 2) * 0.01; });
  std::string simple = Draw(folder, input), exact = Draw(folder, input, {"--exact"});
  std::vector<std::string> s = GroupLines(simple, "data"), e = GroupLines(exact, "data");
  ASSERT_EQ(s.size(), 2u);
  ASSERT_EQ(e.size(), 2u);
  auto length = [](const std::vector<SvgPoint>& points) {
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
      total += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
    }
    return total;
  };
  std::vector<SvgPoint> sp = PointsOf(s[1]), ep = PointsOf(e[1]);
  ASSERT_LT(sp.size(), ep.size() / 4) << "the jitter is left out";
  const double ratio = length(sp) / length(ep);
  ASSERT_LT(ratio, 0.9999);
  EXPECT_EQ(Attribute(e[1], "stroke-dasharray"), "3 3 3 3 3 3 3 3") << "--exact keeps the pattern";
  std::istringstream runs(Attribute(s[1], "stroke-dasharray"));
  int count = 0;
  for (double run; runs >> run; ++count) EXPECT_NEAR(run, 3 * ratio, 0.0001);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(Attribute(s[0], "stroke-dasharray"), "") << "a solid line stays solid";
  // The legend shows the pattern itself.
  std::vector<std::string> legend = GroupLines(simple, "legend");
  ASSERT_EQ(legend.size(), 3u);
  EXPECT_EQ(Attribute(legend[2], "stroke-dasharray"), "3 3 3 3 3 3 3 3");
}

// The bound on a real picture: every curve of the demo keeps its first and
// last point and a subset of its points in order, and every point of the
// full curve lies within 0.1 px of the simplified line.
TEST(Simplification, EveryPointStaysWithinATenthOfAPixel) {
  TempFolder folder;
  ASSERT_EQ(ConvertTheDemo(folder).exit_code, 0);
  ASSERT_EQ(RunPlotsvg(folder, {"antenna_polar.dat", "simple.svg"}).exit_code, 0);
  ASSERT_EQ(RunPlotsvg(folder, {"--exact", "antenna_polar.dat", "exact.svg"}).exit_code, 0);
  std::string simple_svg = folder.Read("simple.svg"), exact_svg = folder.Read("exact.svg");
  EXPECT_LT(simple_svg.size(), exact_svg.size() * 3 / 4) << "the demo's circles and lobes lose points";
  std::size_t curves = 0, dropped = 0;
  for (const char* group : {"grid", "data"}) {
    std::vector<std::string> simple = GroupLines(simple_svg, group), exact = GroupLines(exact_svg, group);
    ASSERT_EQ(simple.size(), exact.size()) << group;
    for (std::size_t i = 0; i < simple.size(); ++i) {
      std::vector<SvgPoint> s = PointsOf(simple[i]), e = PointsOf(exact[i]);
      ASSERT_FALSE(s.empty()) << group << " " << i;
      ASSERT_LE(s.size(), e.size());
      EXPECT_EQ(TitleOf(simple[i]), TitleOf(exact[i]));
      EXPECT_TRUE(s.front().x == e.front().x && s.front().y == e.front().y) << group << " " << i << ": first";
      EXPECT_TRUE(s.back().x == e.back().x && s.back().y == e.back().y) << group << " " << i << ": last";
      std::size_t at = 0;  // the simplified segment (s[at], s[at + 1]) the exact points are on
      for (const SvgPoint& p : e) {
        if (at + 1 < s.size() && p.x == s[at + 1].x && p.y == s[at + 1].y) ++at;
        if (at + 1 < s.size()) {
          ASSERT_LT(Distance(p, s[at], s[at + 1]), 0.1) << group << " " << i << " at " << p.x << "," << p.y;
        }
      }
      EXPECT_EQ(at + 1, s.size()) << group << " " << i << ": the kept points are the curve's, in order";
      dropped += e.size() - s.size();
      ++curves;
    }
  }
  EXPECT_EQ(curves, 36u + 4u + 2u);
  EXPECT_GT(dropped, 500u);
}

// Data of the benchmark's shape (bench/rondelay_gen.awk): main lobes and
// side lobes in dB, the nulls below -40 dB filled with noise of 3 dB.
std::string BenchShapedPlotFile(int curves, int points) {
  std::mt19937 random(1);
  std::uniform_real_distribution<double> noise(0, 3);
  const double pi = std::acos(-1.0);
  std::string text = "-1\r\nBenchmark pattern\r\nsmall\r\n";
  text += PlainFile(curves, points, [&](int c, int j) {
    double width = 2 + ((c + 1) % 7);
    double a = 2 * pi * j / (points - 1);
    double u = width * std::sin(a / 2);
    double v = u == 0 ? 1 : std::sin(u) / u;
    double db = 20 * std::log10(std::fabs(v));
    if (v == 0 || db < -40) db = -40 + noise(random);
    return db;
  });
  return text;
}

// At 1000 px wide the simplified picture and the full one differ in at
// most 0.5 % of the pixels (a channel apart by more than 16 of 255), on data
// of the benchmark's shape.
TEST(Simplification, ThePictureAt1000PxStaysTheSame) {
  ASSERT_TRUE(HaveTool("rsvg-convert", "librsvg2-bin"));
  TempFolder folder;
  folder.Write("in.dat", BenchShapedPlotFile(24, 4096));
  RunResult r = RunTool(folder, RONDELAY_PATH, {"in.dat", "polar.dat", "0", "-40", "4", "10", "0", "360"});
  ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
  ASSERT_EQ(RunPlotsvg(folder, {"--no-legend", "polar.dat", "simple.svg"}).exit_code, 0);
  ASSERT_EQ(RunPlotsvg(folder, {"--no-legend", "--exact", "polar.dat", "exact.svg"}).exit_code, 0);
  EXPECT_LT(folder.Read("simple.svg").size() * 4, folder.Read("exact.svg").size()) << "at most a quarter";
  for (const char* name : {"simple", "exact"}) {
    r = RunTool(folder, "rsvg-convert", {"-w", "1000", "-b", "white", std::string(name) + ".svg", "-o",
                                         std::string(name) + ".png"});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
  }
  PngDifference d = ComparePngFiles(folder / "simple.png", folder / "exact.png", 16);
  ASSERT_TRUE(d.read);
  EXPECT_EQ(d.width_a, 1000);
  EXPECT_LE(d.Fraction(), 0.005) << d.differing << " of " << d.pixels;
  RecordProperty("differing_pixels", std::to_string(d.differing) + " of " + std::to_string(d.pixels));
  // The comparison sees a fault of the kind it guards against: the dashes
  // laid out along the shortened lines as along the full ones (the dash
  // runs of the simplified picture back to whole px).
  std::string unscaled = folder.Read("simple.svg");
  int scaled = 0;
  const std::string key = "stroke-dasharray=\"";
  for (std::size_t at = unscaled.find(key); at != std::string::npos; at = unscaled.find(key, at)) {
    at += key.size();
    std::size_t end = unscaled.find('"', at);
    std::istringstream runs(unscaled.substr(at, end - at));
    std::string whole;
    for (double run; runs >> run;) whole += (whole.empty() ? "" : " ") + std::to_string(std::lround(run));
    if (whole != unscaled.substr(at, end - at)) ++scaled;
    unscaled.replace(at, end - at, whole);
  }
  EXPECT_GT(scaled, 10) << "the dashed curves have their dashes scaled";
  folder.Write("unscaled.svg", unscaled);
  r = RunTool(folder, "rsvg-convert", {"-w", "1000", "-b", "white", "unscaled.svg", "-o", "unscaled.png"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_GT(ComparePngFiles(folder / "unscaled.png", folder / "exact.png", 16).Fraction(), 0.005);
}

}  // namespace
}  // namespace plotsvg_test
