// The picture as a PNG file: the very SVG bytes WriteSvg gives, drawn by
// librsvg on a cairo image surface of the picture's size (1 px a px,
// antialiased, 8-bit RGBA on the picture's white background) and encoded
// by cairo. The same picture as the SVG by construction.
#pragma once

#include <cstddef>

#include "plotsvg/model.h"
#include "plotsvg/svg.h"

namespace plotsvg {

// Draws svg (size bytes, a picture of the given size) and puts the PNG
// file into png (cleared first). Returns nullptr, or what went wrong, for a
// message "cannot draw: ...": "out of memory", "picture too large" (a side
// above 32767 px, cairo's limit), or librsvg's own words for an SVG it
// refuses.
const char* RenderPng(const char* svg, std::size_t size, PictureSize picture, PodArray<char>& png);

}  // namespace plotsvg
