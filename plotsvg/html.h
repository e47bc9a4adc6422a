// Drawing a laid-out picture (layout.h) as one interactive HTML page.
//
// The page is the SVG picture as the SVG writer draws it from the same
// layout (svg.h; into memory, without its XML declaration), inline in an
// HTML document with its style and script, also inline: it needs no other
// file and makes no request (its content security policy allows nothing but
// the inline style and script). Without script it is the picture; its size
// is the picture's (DrawOptions::width). With script (plotsvg/page/plot.js,
// whose keys the page's help line and plotsvg(1) list):
//   - pointing at a data curve shows, in the element id="readout", the
//     curve's name (its legend name: --names, else "curve N") and where the
//     pointer meets it: in a scatter plot the angle in degrees read against
//     the labelled spokes and the value read against the labelled circles
//     ("curve 2: angle 30.0°, value -12.35"; "radius" where no circle is
//     labelled); in a plot file the index and the value ("curve 1: index
//     17, value 0.4832");
//   - the wheel zooms about the pointer, a drag pans, + and - zoom, the
//     arrow keys pan, 0 and a double click show the whole picture again;
//   - a click on a legend entry, or Enter or Space on it (Tab reaches each
//     entry), hides or shows its curve.
// The script reads the points back from the picture's polylines (the data
// are not written twice: the page is the SVG and a few kilobytes) and
// turns them into the file's units with the layout's frame and the reading
// below, written into the page as JSON (<script type="application/json"
// id="plot-reading">).
//
// What the script relies on in the SVG: the data curves are the groups of
// <g class="data">, one per data curve with points, in file order, each
// with its <title> ("Curve N...") and one <polyline>; the legend group
// (class="legend") holds, per listed curve in the same order, a <polyline>
// followed by its <text>.
#pragma once

#include <string_view>

#include "plotsvg/layout.h"
#include "plotsvg/model.h"
#include "plotsvg/reader.h"
#include "runtime/textfile.h"

namespace plotsvg {

// How the page turns a point of a scatter plot into an angle and a value,
// read from its grid (the spokes and circles carry labels):
//   centre: the first point of the first grid curve of two points (a
//     spoke), else (0, 0);
//   value at radius r (from the centre) = value0 + (r - radius0) * slope,
//     from the innermost and the outermost labelled circle (a grid curve of
//     three points or more whose label is a number): one circle gives a
//     slope of 1; none gives the radius itself (circles false);
//   angle at direction phi (degrees, counter-clockwise from +x) =
//     sign * phi + zero, taken into [0, 360), from the first two labelled
//     spokes of different directions: sign -1 where the labels run
//     clockwise; one spoke gives sign 1; none (or spokes of no length)
//     gives phi itself.
//   rondelay 0 -40 4 10 0 360       -> centre (0, 0), radius0 10, value0 -30,
//                                      slope 1, sign 1, zero 0
//   the same with /alt              -> sign -1, zero 90
//   rondelay 0 0 0 10 0 360 (no circles: spokes of no length)
//                                   -> circles false, sign 1, zero 0
struct ScatterReading {
  double centre_x = 0, centre_y = 0;
  bool circles = false;
  double radius0 = 0, value0 = 0, slope = 1;
  double sign = 1, zero = 0;
};
ScatterReading ReadScatterGrid(const Plot& plot);

// Where the picture draws the plot's coordinates, read from its layout, for
// the page's readout: a point (x, y) of the file lies at
//   px x = (x - x_origin) * x_scale + x_offset
//   px y = (y_top - y) * y_scale + y_offset       (px y grows downwards)
// in px of the natural picture (the SVG's viewBox, whatever its width), and
// its written coordinates are these rounded to hundredths. A scatter plot
// has x_scale == y_scale.
//   plot file of 3 values 0, 10, 5 (no titles) -> x_origin 1, x_scale 400,
//     y_top 10, y_scale 45: the value 5 at index 3 lies at px
//     (x_offset + 800, y_offset + 225)
struct PictureFrame {
  double x_origin = 0, x_scale = 1, x_offset = 0;
  double y_top = 0, y_scale = 1, y_offset = 0;
};
PictureFrame FrameOfPicture(const Layout& layout);

// Writes the page of plot to out (an open output text file) around svg, the
// picture WriteSvgToMemory (svg.h) made from the same layout; titled by the
// plot's first title or else source_name. Write errors stay pending on the
// text file for the caller to check at its close.
void WriteHtml(const Plot& plot, const Layout& layout, std::string_view source_name, std::string_view svg,
               runtime::TextFile& out);

}  // namespace plotsvg
