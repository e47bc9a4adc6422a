// The polar grid of rondelay's scatter files stays readable: the angle
// labels on their spokes whatever the grid's size, a sweep short of a full
// turn drawn as its sector, labels clear of the data, and the circles'
// labels along the spoke with the least data. Every picture here is drawn
// from a file the built rondelay writes.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_plotsvg.h"
#include "svg_check.h"

namespace plotsvg_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A plot file (no titles) of the curves' values, CR LF.
std::string PlotFile(const std::vector<std::vector<double>>& curves) {
  std::string text = std::to_string(curves.size()) + "\r\n" + std::to_string(curves[0].size()) + "\r\n";
  for (const auto& curve : curves) {
    for (double v : curve) text += std::to_string(v) + "\r\n";
  }
  return text;
}

// 37 values: a lobe of radius 40 at the middle of the sweep, 3 elsewhere;
// and a ring of radius 25.
std::vector<std::vector<double>> Lobe() {
  std::vector<double> lobe, ring;
  for (int j = 0; j < 37; ++j) {
    lobe.push_back(j >= 16 && j <= 20 ? 40 : 3);
    ring.push_back(25);
  }
  return {lobe, ring};
}

struct Text {
  std::string text;
  double x, y;  // the start of its baseline
  // Its box, each glyph at most 0.65 em of 13 px, 10 px above the
  // baseline and 3 below.
  double Right() const { return x + 0.65 * 13 * static_cast<double>(text.size()); }
  double MiddleX() const { return (x + Right()) / 2; }
  double MiddleY() const { return y - 3.5; }
};

struct Picture {
  std::string svg;
  SvgPoint centre{0, 0};
  double spoke = 0;  // px of the longest spoke drawn
  int spokes = 0;
  std::vector<Text> labels;
  std::vector<std::vector<SvgPoint>> data;
};

// Converts the plot file with rondelay's parameters (output type, min,
// circles, step, angles, maybe /alt) and draws it.
Picture Draw(const TempFolder& folder, const std::vector<std::vector<double>>& curves,
             const std::vector<std::string>& parameters) {
  folder.Write("in.dat", PlotFile(curves));
  std::vector<std::string> arguments{"--force", "in.dat", "polar.dat"};
  arguments.insert(arguments.end(), parameters.begin(), parameters.end());
  RunResult r = RunTool(folder, RONDELAY_PATH, arguments);
  EXPECT_EQ(r.exit_code, 0) << r.output << r.errors;
  r = RunPlotsvg(folder, {"--no-legend", "polar.dat", "out.svg"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  Picture p;
  p.svg = folder.Read("out.svg");
  for (const std::string& line : GroupLines(p.svg, "grid")) {
    std::vector<SvgPoint> points = PointsOf(line);
    if (points.size() != 2) continue;
    ++p.spokes;
    p.centre = points[0];
    p.spoke = std::max(p.spoke, std::hypot(points[1].x - points[0].x, points[1].y - points[0].y));
  }
  for (const std::string& line : GroupLines(p.svg, "labels")) {
    const std::string element = line.substr(line.find("<text"));
    const std::size_t open = element.find('>') + 1;
    p.labels.push_back({element.substr(open, element.find("</text>") - open),
                        std::atof(Attribute(element, "x").c_str()), std::atof(Attribute(element, "y").c_str())});
  }
  for (const std::string& line : GroupLines(p.svg, "data")) p.data.push_back(PointsOf(line));
  return p;
}

bool IsAngle(const std::string& text) { return text.find('.') == std::string::npos; }

// The angle on the picture of the direction from the centre to (x, y):
// counter-clockwise from the right, or with alt clockwise from the top.
double AngleOf(const Picture& p, double x, double y, bool alt) {
  double a = std::atan2(p.centre.y - y, x - p.centre.x) * 180 / kPi;
  if (alt) a = 90 - a;
  return std::fmod(a + 720, 360);
}

// A data line passes through the label's box: the segments sampled every
// half px.
bool Crosses(const std::vector<std::vector<SvgPoint>>& data, const Text& t) {
  for (const auto& curve : data) {
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
      const SvgPoint a = curve[i], b = curve[i + 1];
      const int steps = 1 + static_cast<int>(2 * std::hypot(b.x - a.x, b.y - a.y));
      for (int s = 0; s <= steps; ++s) {
        const double x = a.x + (b.x - a.x) * s / steps, y = a.y + (b.y - a.y) * s / steps;
        if (x >= t.x && x <= t.Right() && y >= t.y - 10 && y <= t.y + 3) return true;
      }
    }
  }
  return false;
}

// Each angle label stands on its own spoke (the middle of its box within
// 8 degrees of its angle's direction), beyond the spokes' end, and no data
// line runs through it.
TEST(PolarGrid, AngleLabelsStandOnTheirSpokesClearOfTheData) {
  struct Case {
    const char* why;
    std::vector<std::string> parameters;
    int labels;
  } cases[] = {
      {"no circles, a half sweep: the spokes have no length", {"0", "0", "0", "10", "0", "180"}, 7},
      {"a step of 0", {"0", "0", "4", "0", "0", "360"}, 12},
      {"no circles, /alt: turned as the zeros' signs say", {"0", "0", "0", "10", "0", "360", "/alt"}, 12},
      {"one circle far inside the data", {"0", "0", "1", "2", "0", "360"}, 12},
      {"data beyond the outer circle", {"0", "0", "2", "10", "0", "360"}, 12},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const bool alt = c.parameters.back() == "/alt";
    Picture p = Draw(folder, Lobe(), c.parameters);
    ASSERT_GT(p.spoke, 100) << c.why << ": the spokes reach the data";
    int angles = 0;
    for (const Text& t : p.labels) {
      if (!IsAngle(t.text)) continue;
      ++angles;
      const double want = std::atof(t.text.c_str());
      const double off = std::fabs(std::remainder(AngleOf(p, t.MiddleX(), t.MiddleY(), alt) - want, 360));
      EXPECT_LT(off, 8) << c.why << ": label " << t.text;
      EXPECT_GT(std::hypot(t.MiddleX() - p.centre.x, t.MiddleY() - p.centre.y), p.spoke)
          << c.why << ": label " << t.text << " beyond the spokes";
      EXPECT_FALSE(Crosses(p.data, t)) << c.why << ": label " << t.text;
    }
    EXPECT_EQ(angles, c.labels) << c.why;
  }
}

// A sweep short of a full turn is drawn as its sector: only its spokes and
// angle labels, and the picture is about half as high for half a turn
// (half as wide with /alt, whose 0 to 180 is the right half).
TEST(PolarGrid, AHalfSweepIsAHalfDisc) {
  struct Case {
    const char* why;
    std::vector<std::string> full, half;
    bool wide;  // the half turn is the right half
  } cases[] = {
      {"0 to 180", {"0", "0", "4", "10", "0", "360"}, {"0", "0", "4", "10", "0", "180"}, false},
      {"-90 to 90 with /alt", {"0", "0", "4", "10", "0", "360", "/alt"}, {"0", "0", "4", "10", "-90", "90", "/alt"},
       false},
      {"0 to 180 with /alt", {"0", "0", "4", "10", "0", "360", "/alt"}, {"0", "0", "4", "10", "0", "180", "/alt"},
       true},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    Picture full = Draw(folder, Lobe(), c.full);
    Picture half = Draw(folder, Lobe(), c.half);
    EXPECT_EQ(full.spokes, 36) << c.why;
    EXPECT_EQ(half.spokes, 19) << c.why << ": 0 to 180 degrees";
    int angles = 0;
    for (const Text& t : half.labels) angles += IsAngle(t.text) ? 1 : 0;
    EXPECT_EQ(angles, 7) << c.why;
    const SvgPoint f = ViewBoxSize(full.svg), h = ViewBoxSize(half.svg);
    const double ratio = c.wide ? h.x / f.x : h.y / f.y;
    EXPECT_GT(ratio, 0.45) << c.why;
    EXPECT_LT(ratio, 0.6) << c.why;
    // Every circle is an arc of the half turn (181 points, one a degree,
    // kept by --exact).
    ASSERT_EQ(RunPlotsvg(folder, {"--exact", "polar.dat", "exact.svg"}).exit_code, 0);
    int arcs = 0;
    for (const std::string& line : GroupLines(folder.Read("exact.svg"), "grid")) {
      const std::size_t n = PointsOf(line).size();
      if (n != 2) {
        EXPECT_EQ(n, 181u) << c.why;
        ++arcs;
      }
    }
    EXPECT_EQ(arcs, 4) << c.why;
  }
  // A full turn stays a full disc: sampled with the closing point, or with
  // the last point a step short of the first.
  for (const char* end : {"360", "350"}) {
    TempFolder folder;
    EXPECT_EQ(Draw(folder, Lobe(), {"0", "0", "4", "10", "0", end}).spokes, 36) << end;
  }
}

// The circles' labels stand along one spoke, the one with the least data:
// the lobe lies where they stood before (straight up), and no data line
// runs through any of them.
TEST(PolarGrid, CircleLabelsStandAlongTheSpokeWithLeastData) {
  struct Case {
    const char* why;
    std::vector<std::string> parameters;
  } cases[] = {
      {"the lobe straight up (0 to 180)", {"0", "0", "4", "10", "0", "180"}},
      {"the lobe straight up (-90 to 270)", {"0", "0", "4", "10", "-90", "270"}},
      {"the lobe at 0 degrees, /alt: up", {"0", "0", "4", "10", "-180", "180", "/alt"}},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    const bool alt = c.parameters.back() == "/alt";
    Picture p = Draw(folder, Lobe(), c.parameters);
    std::vector<const Text*> circles;
    for (const Text& t : p.labels) {
      if (!IsAngle(t.text)) circles.push_back(&t);
    }
    ASSERT_EQ(circles.size(), 4u) << c.why;
    const double along = AngleOf(p, circles[3]->MiddleX(), circles[3]->MiddleY(), alt);
    for (const Text* t : circles) {
      EXPECT_LT(std::fabs(std::remainder(AngleOf(p, t->MiddleX(), t->MiddleY(), alt) - along, 360)), 4)
          << c.why << ": " << t->text << " on the outer label's spoke";
      EXPECT_FALSE(Crosses(p.data, *t)) << c.why << ": " << t->text;
    }
  }
}

}  // namespace
}  // namespace plotsvg_test
