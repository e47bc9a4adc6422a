// The interactive page: the SVG picture, its style and script inline, and
// the reading of its coordinates as JSON (see html.h).
#include "plotsvg/html.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "plotsvg/page_assets.h"  // generated from plotsvg/page/ at build time
#include "plotsvg/svg.h"

namespace plotsvg {
namespace {

// A label's text as a number ("-30.0" -> -30, "330" -> 330), blanks around
// it allowed; false for any other text.
bool LabelNumber(std::string_view text, double* value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return false;
  auto result = std::from_chars(text.data(), text.data() + text.size(), *value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(*value);
}

// The first label of a curve that is a number.
bool CurveNumber(const Plot& plot, const Curve& curve, double* value) {
  for (std::size_t j = 0; j < curve.label_count; ++j) {
    if (LabelNumber(plot.LabelText(plot.labels[curve.first_label + j]), value)) return true;
  }
  return false;
}

constexpr double kPi = 3.14159265358979323846;

// An angle in degrees taken into (-180, 180].
double Turn180(double degrees) {
  double d = std::fmod(degrees, 360.0);
  if (d > 180) d -= 360;
  if (d <= -180) d += 360;
  return d;
}

// Writes a JSON number ("%.17g": the double itself), or null where it is
// not finite (the page then shows no readout).
void PutNumber(runtime::TextFile& out, double value) {
  char text[32];
  int n = std::isfinite(value) ? std::snprintf(text, sizeof text, "%.17g", value) : 0;
  if (n <= 0) {
    runtime::WriteText(out, "null");
    return;
  }
  runtime::WriteText(out, std::string_view(text, static_cast<std::size_t>(n)));
}

void PutNumbers(runtime::TextFile& out, std::string_view key, const double* values, int count) {
  runtime::WriteText(out, key);
  runtime::WriteText(out, "[");
  for (int i = 0; i < count; ++i) {
    if (i != 0) runtime::WriteText(out, ",");
    PutNumber(out, values[i]);
  }
  runtime::WriteText(out, "]");
}

// {"kind":"scatter"|"plot","frame":[...],...}: the picture's frame (see
// FrameOfPicture), a scatter plot's reading of its grid besides.
void PutReading(const Plot& plot, const Layout& layout, runtime::TextFile& out) {
  const PictureFrame f = FrameOfPicture(layout);
  const double frame[6] = {f.x_origin, f.x_scale, f.x_offset, f.y_top, f.y_scale, f.y_offset};
  runtime::WriteText(out, plot.scatter ? "{\"kind\":\"scatter\"" : "{\"kind\":\"plot\"");
  PutNumbers(out, ",\"frame\":", frame, 6);
  if (plot.scatter) {
    const ScatterReading r = ReadScatterGrid(plot);
    const double centre[2] = {r.centre_x, r.centre_y};
    const double radius[3] = {r.radius0, r.value0, r.slope};
    const double angle[2] = {r.sign, r.zero};
    PutNumbers(out, ",\"centre\":", centre, 2);
    runtime::WriteText(out, r.circles ? ",\"circles\":true" : ",\"circles\":false");
    PutNumbers(out, ",\"radius\":", radius, 3);
    PutNumbers(out, ",\"angle\":", angle, 2);
  }
  runtime::WriteText(out, "}");
}

// What the page says it does with keys and the pointer; shown by the
// script (a page without script is the picture alone).
constexpr std::string_view kKeys =
    "<p id=\"keys\" hidden>Point at a curve to read it. Wheel: zoom about the pointer; drag: pan; "
    "<kbd>+</kbd> <kbd>-</kbd>: zoom; arrow keys: pan; <kbd>0</kbd> or a double click: the whole picture. "
    "A click on a legend entry, or <kbd>Enter</kbd> or <kbd>Space</kbd> on it (<kbd>Tab</kbd> goes from "
    "entry to entry), hides or shows its curve.</p>\n";

}  // namespace

ScatterReading ReadScatterGrid(const Plot& plot) {
  ScatterReading r;
  // The centre: where the first spoke starts.
  for (std::size_t c = 0; c < plot.curves.size; ++c) {
    const Curve& curve = plot.curves[c];
    if (curve.kind != CurveKind::kData && curve.count == 2) {
      r.centre_x = plot.points[curve.first].x;
      r.centre_y = plot.points[curve.first].y;
      break;
    }
  }
  // The circles: the innermost and the outermost labelled one; the spokes:
  // the first two labelled ones of different directions.
  double inner_r = 0, inner_v = 0, outer_r = 0, outer_v = 0;
  int spokes = 0;
  double phi[2] = {}, label[2] = {};
  for (std::size_t c = 0; c < plot.curves.size; ++c) {
    const Curve& curve = plot.curves[c];
    double value = 0;
    if (curve.kind == CurveKind::kData || curve.count < 2 || !CurveNumber(plot, curve, &value)) continue;
    if (curve.count == 2) {
      const Point& end = plot.points[curve.first + 1];
      const double dx = end.x - r.centre_x, dy = end.y - r.centre_y;
      if (spokes == 2 || (dx == 0 && dy == 0)) continue;
      const double direction = std::atan2(dy, dx) * 180 / kPi;
      if (spokes == 1 && std::fabs(Turn180(direction - phi[0])) < 1e-6) continue;
      phi[spokes] = direction;
      label[spokes] = value;
      ++spokes;
      continue;
    }
    const Point& p = plot.points[curve.first];
    const double radius = std::hypot(p.x - r.centre_x, p.y - r.centre_y);
    if (!r.circles || radius < inner_r) {
      inner_r = radius;
      inner_v = value;
    }
    if (!r.circles || radius > outer_r) {
      outer_r = radius;
      outer_v = value;
    }
    r.circles = true;
  }
  if (r.circles) {
    r.radius0 = inner_r;
    r.value0 = inner_v;
    if (outer_r > inner_r) r.slope = (outer_v - inner_v) / (outer_r - inner_r);
  }
  if (spokes == 2) {
    // The labels turn with the directions (sign 1) or against them.
    const double turn = Turn180(phi[1] - phi[0]), labels = Turn180(label[1] - label[0]);
    r.sign = std::fabs(labels - turn) <= std::fabs(labels + turn) ? 1 : -1;
  }
  if (spokes != 0) {
    r.zero = std::fmod(label[0] - r.sign * phi[0], 360.0);
    if (r.zero < 0) r.zero += 360;
    if (r.zero >= 360) r.zero -= 360;  // -1e-15 + 360 is 360
  }
  return r;
}

PictureFrame FrameOfPicture(const Layout& layout) {
  const Frame& f = layout.frame;
  return PictureFrame{f.xmin.ToDouble(), f.sx.ToDouble(), f.ox.ToDouble(),
                      f.ymax.ToDouble(), f.sy.ToDouble(), f.oy.ToDouble()};
}

// The steps: the head with the style, the picture and the readout, the help
// line, the reading, the script.
void WriteHtml(const Plot& plot, const Layout& layout, std::string_view source_name, std::string_view svg,
               runtime::TextFile& out) {
  std::string_view picture = svg;
  // The XML declaration has no place in an HTML document.
  if (std::size_t start = picture.find("<svg"); start != std::string_view::npos) picture.remove_prefix(start);

  std::string_view raw_title = plot.has_titles ? plot.title1.view() : std::string_view();
  char title[kXmlTextCapacity];
  int glyphs = 0;
  int length = EscapeXmlText(raw_title.substr(0, 255), title, &glyphs);
  if (glyphs == 0) length = EscapeXmlText(source_name.substr(0, 255), title, &glyphs);
  const std::string_view page_title(title, static_cast<std::size_t>(length));

  runtime::WriteText(out,
                     "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                     "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  runtime::WriteText(out, page_title);
  runtime::WriteText(out, "</title>\n<style>\n");
  runtime::WriteText(out, page::kStyle);
  runtime::WriteText(out, "</style>\n</head>\n<body>\n<figure id=\"plot\" tabindex=\"0\" aria-label=\"");
  runtime::WriteText(out, page_title);
  runtime::WriteText(out, "\">\n");
  runtime::WriteText(out, picture);
  runtime::WriteText(out, "<output id=\"readout\" aria-live=\"polite\" hidden></output>\n</figure>\n");
  runtime::WriteText(out, kKeys);
  runtime::WriteText(out, "<script type=\"application/json\" id=\"plot-reading\">");
  PutReading(plot, layout, out);
  runtime::WriteText(out, "</script>\n<script>\n");
  runtime::WriteText(out, page::kScript);
  runtime::WriteText(out, "</script>\n</body>\n</html>\n");
}

}  // namespace plotsvg
