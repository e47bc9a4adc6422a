// The picture as a PNG file, painted straight from the layout (layout.h):
// the same groups as the SVG writer's, in the same order and colours, on an
// image surface of the size as drawn (the natural picture times
// Layout::scale), antialiased, on the white background. The grid, the
// texts and the legend are cairo's; the data curves are drawn into the
// surface's pixels by strokes.h (cairo's general stroker takes several
// times as long on millions of points). Texts are drawn by cairo's own text
// functions in the DejaVu Sans font (found through fontconfig), with the
// same halo as in the SVG. The file is 8-bit RGB, encoded here with zlib.
// Nothing here starts a thread.
#pragma once

#include <string_view>

#include "plotsvg/layout.h"
#include "plotsvg/model.h"
#include "plotsvg/reader.h"

namespace plotsvg {

// Paints the picture of plot and puts the PNG file into png (cleared
// first). poll is asked once per curve. Returns done; break when poll
// stopped the painting; or a refusal with exit code 1 whose message is what
// went wrong, for a line "cannot draw: ...": "out of memory", "picture too
// large" (a side above 32767 px, cairo's limit), or cairo's own words.
runtime::Outcome WritePng(const Plot& plot, const Layout& layout, PodArray<char>& png, StopPoll poll);

// The width of a PNG picture without DrawOptions::width: 1600 px, some
// twice the natural width of a polar plot, 13.5 cm on a page printed at
// 300 dpi and sharp on a screen of high density.
inline constexpr long long kPngWidth = 1600;

}  // namespace plotsvg
