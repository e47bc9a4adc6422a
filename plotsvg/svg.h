// Writing a laid-out picture (layout.h) as a standalone SVG file.
//
// The groups in order: the background, the grid (a scatter plot's grid
// curves: thin grey polylines, axis lines a little darker; a plain plot's
// tick lines, frame and 0 line), the data curves (<g class="data">, one
// <polyline> per curve with points, in file order, in the colours of a
// palette of ten with the dash pattern of their "dotted" value), the labels
// (a scatter plot's labels, whose baseline starts at their position; a plain
// plot's tick values), the legend (<g class="legend">), the titles.
//
// Every text (titles, labels, tick values, legend names) has a thin halo in
// the background colour (stroke under the fill, paint-order="stroke"), so
// that it stays legible where curves cross it. Each drawn curve is a group
// whose <title> (shown by browsers on hover) tells its number in the file,
// the texts of its label blocks, its point count and its dash pattern:
//   Curve 2: 361 points, dotted 170
//   Curve 42, label "-30.0": 361 points, solid
// A grid label is a group with the title of its curve. No script: the file
// stays static.
//
// Coordinates are written in px of the natural picture with at most two
// decimals (the viewBox); the width and height attributes give the size as
// drawn. Every curve with points is one polyline of its traced points (the
// simplification of layout.h); a curve of no points gets none. A dashed
// line whose points were simplified gets its dash runs scaled ("2.9953" for
// 3).
#pragma once

#include <string_view>

#include "plotsvg/layout.h"
#include "plotsvg/model.h"
#include "plotsvg/reader.h"
#include "plotsvg/xmltext.h"
#include "runtime/textfile.h"

namespace plotsvg {

// Writes the picture of plot, laid out by layout, to out (an open output
// text file). Write errors stay pending on the text file for the caller to
// check at its close. poll is asked once per curve: done, or break when it
// stopped the picture there (the rest is not written).
runtime::Outcome WriteSvg(const Plot& plot, const Layout& layout, std::string_view source_name,
                          runtime::TextFile& out, StopPoll poll);

// The same bytes into out (cleared first), for the page that holds the
// picture: done, break, or a refusal with exit code 1 whose message is what
// went wrong, "out of memory" (out then holds a part).
runtime::Outcome WriteSvgToMemory(const Plot& plot, const Layout& layout, std::string_view source_name,
                                  PodArray<char>& out, StopPoll poll);

// Lays plot out with options and writes it: as WriteSvg, or the refusal
// "out of memory" (nothing written) when memory ran out for the layout.
runtime::Outcome WriteSvg(const Plot& plot, std::string_view source_name, runtime::TextFile& out, StopPoll poll,
                          const DrawOptions& options = {});

}  // namespace plotsvg
