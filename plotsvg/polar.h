// The polar grid of a scatter plot file as rondelay writes it, recognised
// from the file alone: 36 grid curves of two points from one centre (the
// spokes, one every 10 degrees, labels "0", "30", ... "330" on every third),
// then circles of 361 points (one a degree) with one label each. The
// layout (layout.h) draws such a grid so that it stays readable:
//   - the directions of the spokes come from their ends; spokes of length 0
//     (no circles, or a step of 0) point where their angle says, in the
//     orientation that the signs of their zero coordinates tell (with
//     /alt, 0 degrees up and clockwise; else right and counter-clockwise);
//   - the spokes reach the farthest data point when the data go beyond
//     them, and the angle labels stand beyond the spokes' ends, each on its
//     own spoke, outside every data point;
//   - the sweep of the data (from the angles of their points, spread evenly
//     by index) decides the sector drawn: a sweep that falls short of a
//     full turn by more than one step between points draws only the spokes
//     and the arcs of the circles from its first to its last angle, each
//     widened to the next spoke (10 degrees), and the picture holds only
//     that sector (0 to 180 degrees: a half disc);
//   - the circles' value labels stand along the drawn spoke with the least
//     data near the circles (ties: the one nearest straight up), a label
//     left out where it would run into the previous one.
// Any other scatter file is drawn as its points and labels say.
#pragma once

#include <cstddef>
#include <string_view>

#include "plotsvg/model.h"

namespace plotsvg {

inline constexpr int kSpokes = 36;

struct PolarGrid {
  bool found = false;
  std::size_t first_spoke = 0;  // index in Plot::curves of the spoke at 0 degrees; 35 follow
  std::size_t circles = 0;      // the circle curves after the spokes
  double cx = 0, cy = 0;        // the centre, data units
  double dir_x[kSpokes] = {}, dir_y[kSpokes] = {};  // unit directions of the spokes
  double grid_radius = 0;       // the spokes' length in the file
  double data_radius = 0;       // of the farthest data point
  double spoke_radius = 0;      // the spokes as drawn
  double circle_step = 0;       // the radius of the first circle
  bool full = true;             // a full turn; else the sector low .. high
  int low = 0, high = 360;      // degrees, multiples of 10, 0 <= low < high < low + 360
  int label_spoke = 9;          // the spoke the circles' labels stand along

  // Spoke k lies in the sector drawn.
  bool Drawn(int k) const { return full || ((10 * k - low) % 360 + 360) % 360 <= high - low; }
};

// Recognises the grid of plot (a scatter file) and works out its sector,
// its drawn spoke length and the spoke for the circles' labels.
void FindPolarGrid(const Plot& plot, PolarGrid& grid);

struct Layout;

// The spans of the curves drawn (Layout::spans): data whole; the spokes in
// the sector, drawn out to the spoke radius; the circles' arcs over the
// sector. False when memory ran out.
bool PlanSpans(const Plot& plot, const PolarGrid& grid, Layout& layout);

// The labels' places, px.
inline constexpr double kLabelGap = 6;  // between a spoke's end and its label

// A label's box: left, top (of the em), right, bottom.
struct TextBox {
  double left, top, right, bottom;
  bool Meets(const TextBox& o, double pad) const {
    return left < o.right + pad && o.left < right + pad && top < o.bottom + pad && o.top < bottom + pad;
  }
};

// The advance of a label's text: the digits, point and minus of the
// numbers at their widths in the picture's font, anything else at 0.6 em.
//   "-30.0" -> 33.3 (13 px font)
double LabelWidth(std::string_view raw);

// The box of a text of width w whose middle is at (x, y).
TextBox BoxAround(double x, double y, double w);

// The box of a text of width w beyond a ring (radius `ring` around the
// centre) in the direction (dx, dy) (a unit vector, y down): its middle
// out along the direction, its nearest point on or past the ring.
TextBox BeyondRing(double centre_x, double centre_y, double ring, double dx, double dy, double w);

}  // namespace plotsvg
