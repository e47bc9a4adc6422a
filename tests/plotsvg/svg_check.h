// Looking into the SVG that plotsvg writes: well-formedness and counts through
// xmllint (an XML parser of its own), the texts and points of the elements
// by a plain scan of plotsvg's own layout, and pixels of a rendering through
// rsvg-convert and png_pixels.py.
#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_plotsvg.h"

namespace plotsvg_test {

// The tools the checks need; a missing one fails the test that needs it,
// with the package to install.
inline ::testing::AssertionResult HaveTool(const std::string& tool, const std::string& package) {
  if (OnPath(tool)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << tool << " is not installed (Debian package " << package
                                       << "); the SVG checks need it";
}

inline ::testing::AssertionResult WellFormed(const TempFolder& folder, const std::string& svg_name) {
  RunResult r = RunTool(folder, "xmllint", {"--noout", svg_name});
  if (r.exit_code == 0 && r.errors.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xmllint: " << r.errors;
}

// An XPath 1.0 number, e.g. count(//*[local-name()='polyline']).
inline double XPathNumber(const TempFolder& folder, const std::string& svg_name, const std::string& expression) {
  RunResult r = RunTool(folder, "xmllint", {"--xpath", expression, svg_name});
  EXPECT_EQ(r.exit_code, 0) << expression << ": " << r.errors;
  return std::atof(r.output.c_str());
}

// Every text element has a halo: the nearest stroke (on the element or a
// group around it) is the background rectangle's colour, the nearest
// stroke width is above 0, and the nearest paint-order paints the stroke
// first, under the fill.
inline ::testing::AssertionResult EveryTextHasAHalo(const TempFolder& folder, const std::string& svg_name) {
  const std::string text = "//*[local-name()='text']";
  double texts = XPathNumber(folder, svg_name, "count(" + text + ")");
  double haloed = XPathNumber(folder, svg_name,
                              "count(" + text +
                                  "[ancestor-or-self::*[@stroke][1]/@stroke = /*/*[local-name()='rect'][1]/@fill]"
                                  "[ancestor-or-self::*[@stroke-width][1]/@stroke-width > 0]"
                                  "[ancestor-or-self::*[@paint-order][1]/@paint-order = 'stroke'])");
  if (texts > 0 && haloed == texts) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << haloed << " of " << texts << " texts have a halo";
}

// Counts the elements `element` in the group of class `group` (also those
// inside the group of a curve or label there).
inline int CountIn(const TempFolder& folder, const std::string& svg_name, const std::string& group,
                   const std::string& element, const std::string& predicate = "") {
  std::string expression = "count(//*[local-name()='g'][@class='" + group + "']//*[local-name()='" + element +
                           "']" + predicate + ")";
  return static_cast<int>(XPathNumber(folder, svg_name, expression));
}

// The elements of one group as plotsvg writes them: one per line, a curve or
// a grid label with its own group and title (whose end tag closes the line).
inline std::vector<std::string> GroupLines(const std::string& svg, const std::string& group) {
  std::vector<std::string> lines;
  std::size_t at = svg.find("<g class=\"" + group + "\"");
  if (at == std::string::npos) return lines;
  at = svg.find('\n', at) + 1;
  std::size_t end = svg.find("\n</g>", at - 1) + 1;
  std::string body = svg.substr(at, end - at);
  // Polylines may run over several lines: split at element starts.
  std::size_t start = 0;
  while (start < body.size()) {
    std::size_t next = body.find("\n<", start);
    std::size_t stop = next == std::string::npos ? body.size() : next;
    lines.push_back(body.substr(start, stop - start));
    start = stop + 1;
  }
  return lines;
}

// The character data of the text elements of a group.
inline std::vector<std::string> TextsIn(const std::string& svg, const std::string& group) {
  std::vector<std::string> texts;
  for (const std::string& line : GroupLines(svg, group)) {
    std::size_t start = line.find("<text");
    std::size_t open = line.find('>', start);
    std::size_t close = line.rfind("</text>");
    if (start != std::string::npos && open != std::string::npos && close != std::string::npos) {
      texts.push_back(line.substr(open + 1, close - open - 1));
    }
  }
  return texts;
}

// The text of the <title> of a line of GroupLines ("" when it has none).
inline std::string TitleOf(const std::string& line) {
  std::size_t open = line.find("<title>");
  std::size_t close = line.find("</title>");
  if (open == std::string::npos || close == std::string::npos) return "";
  return line.substr(open + 7, close - open - 7);
}

inline std::string Attribute(const std::string& element, const std::string& name) {
  std::string key = " " + name + "=\"";
  std::size_t at = element.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return element.substr(at, element.find('"', at) - at);
}

struct SvgPoint {
  double x;
  double y;
};

inline std::vector<SvgPoint> PointsOf(const std::string& polyline) {
  std::vector<SvgPoint> points;
  std::string list = Attribute(polyline, "points");
  for (char& c : list) {
    if (c == ',' || c == '\n') c = ' ';
  }
  std::istringstream in(list);
  SvgPoint p;
  while (in >> p.x >> p.y) points.push_back(p);
  return points;
}

// The viewBox width and height.
inline SvgPoint ViewBoxSize(const std::string& svg) {
  std::istringstream in(Attribute(svg.substr(svg.find("<svg")), "viewBox"));
  double x0 = 0, y0 = 0, w = 0, h = 0;
  in >> x0 >> y0 >> w >> h;
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(y0, 0);
  return {w, h};
}

struct Rgb {
  int r, g, b;
  bool Background() const { return r >= 250 && g >= 250 && b >= 250; }
};

// The colours of pixels of a PNG (x, y pairs), through png_pixels.py.
inline std::vector<Rgb> Pixels(const TempFolder& folder, const std::string& png_name,
                               const std::vector<int>& coordinates, int* width = nullptr) {
  std::vector<std::string> arguments{PLOTSVG_PNG_PIXELS, png_name};
  for (int c : coordinates) arguments.push_back(std::to_string(c));
  RunResult r = RunTool(folder, "python3", arguments);
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  std::istringstream in(r.output);
  int w = 0, h = 0;
  in >> w >> h;
  if (width != nullptr) *width = w;
  std::vector<Rgb> colours;
  Rgb c;
  while (in >> c.r >> c.g >> c.b) colours.push_back(c);
  EXPECT_EQ(colours.size() * 2, coordinates.size());
  return colours;
}

// The darkest pixel of the 3 x 3 square around (x, y): a line of about one
// pixel that passes through a point may cover it only in part.
inline Rgb DarkestAround(const TempFolder& folder, const std::string& png_name, int x, int y) {
  std::vector<int> coordinates;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      coordinates.push_back(x + dx);
      coordinates.push_back(y + dy);
    }
  }
  Rgb darkest{255, 255, 255};
  for (const Rgb& c : Pixels(folder, png_name, coordinates)) {
    if (c.r + c.g + c.b < darkest.r + darkest.g + darkest.b) darkest = c;
  }
  return darkest;
}

}  // namespace plotsvg_test
