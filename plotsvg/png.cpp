// The PNG painter: the groups of the picture in the SVG writer's order,
// each read from the layout and painted with cairo (see png.h).
#include "plotsvg/png.h"

#include <cairo.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plotsvg/strokes.h"
#include "plotsvg/xmltext.h"
#include "runtime/outcome.h"

namespace plotsvg {
namespace {

using runtime::Outcome;

// What went wrong (nullptr: nothing) as the painting's outcome: a refusal
// with exit code 1 whose message the caller puts in its line.
Outcome AsOutcome(const char* problem) { return problem == nullptr ? Outcome::Done() : Outcome::Refused(1, problem); }

namespace rc = textnum::constant;

constexpr const char* kFontFace = "DejaVu Sans";

struct Colour {
  double r, g, b;
};

// "#1f77b4" -> (0x1f, 0x77, 0xb4) / 255
Colour ColourOf(const char* hex) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  auto channel = [&](int i) { return (nibble(hex[1 + 2 * i]) * 16 + nibble(hex[2 + 2 * i])) / 255.0; };
  return Colour{channel(0), channel(1), channel(2)};
}

constexpr Colour kWhite{1, 1, 1};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kGridGrey{200 / 255.0, 200 / 255.0, 200 / 255.0};  // #c8c8c8
constexpr Colour kAxisGrey{140 / 255.0, 140 / 255.0, 140 / 255.0};  // #8c8c8c
constexpr Colour kTickGrey{218 / 255.0, 218 / 255.0, 218 / 255.0};  // #dadada
constexpr Colour kLabelGrey{64 / 255.0, 64 / 255.0, 64 / 255.0};    // #404040

constexpr double kDataLineWidth = 1.6;  // px of the natural picture, as in the SVG

enum class Anchor : std::uint8_t { kStart, kMiddle, kEnd };

double D(Real x) { return x.ToDouble(); }

struct Painter {
  const Plot& plot;
  const Layout& layout;
  cairo_t* cr;
  Trace& trace;

  void SetColour(const Colour& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

  void SetDash(std::uint8_t dotted, double scale) {
    int runs[10];
    const int n = DashRuns(dotted, runs);
    double dashes[10];
    for (int i = 0; i < n; ++i) dashes[i] = runs[i] * kDashUnit * scale;
    cairo_set_dash(cr, dashes, n, 0);
  }

  void Line(const Colour& colour, double width, Real x1, Real y1, Real x2, Real y2) {
    cairo_move_to(cr, D(x1), D(y1));
    cairo_line_to(cr, D(x2), D(y2));
    SetColour(colour);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
  }

  // A text with its halo: a stroke in the background colour, 3 px wide,
  // under the fill.
  void Text(Real x, Real y, std::string_view raw, Real size, bool bold, const Colour& fill, Anchor anchor) {
    char text[3 * 255 + 1];
    int glyphs = 0;
    if (raw.size() > 255) raw = raw.substr(0, 255);
    const int length = PlainText(raw, text, &glyphs);
    if (glyphs == 0) return;
    text[length] = '\0';
    cairo_select_font_face(cr, kFontFace, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, D(size));
    double left = D(x);
    if (anchor != Anchor::kStart) {
      cairo_text_extents_t extents;
      cairo_text_extents(cr, text, &extents);
      left -= anchor == Anchor::kMiddle ? extents.x_advance / 2 : extents.x_advance;
    }
    cairo_move_to(cr, left, D(y));
    cairo_text_path(cr, text);
    SetColour(kWhite);
    cairo_set_line_width(cr, 3);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(cr);
    SetColour(fill);
    cairo_fill(cr);
  }

  // The grid's curves with points: their traced points, stroked by cairo
  // in their style. False when poll stopped the painting.
  bool GridCurves(StopPoll poll) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_FAST);
    for (std::size_t i = 0; i < plot.curves.size; ++i) {
      const Curve& curve = plot.curves[i];
      if (curve.kind == CurveKind::kData || layout.SpanOf(plot, curve).count == 0) continue;
      if (poll != nullptr && poll()) return false;
      TraceCurve(plot, layout, curve, trace);
      bool first = true;
      VisitSpots(plot, layout, curve, trace, [&](const Spot& s) {
        const double x = static_cast<double>(s.x) / 100, y = static_cast<double>(s.y) / 100;
        if (first) {
          cairo_move_to(cr, x, y);
          first = false;
        } else {
          cairo_line_to(cr, x, y);
        }
      });
      SetColour(curve.kind == CurveKind::kAxis ? kAxisGrey : kGridGrey);
      cairo_set_line_width(cr, curve.kind == CurveKind::kAxis ? 1 : 0.7);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      SetDash(curve.dotted, trace.dash_scale);
      cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    return true;
  }

  // The data curves: their traced points, in px of the picture drawn,
  // stroked straight into the surface's pixels (strokes.h: 1.6 px of the
  // natural picture wide, round joins, square ends, as cairo would draw
  // them, without its general stroker's cost on millions of points).
  // Done; break when poll stopped the painting; or out of memory.
  Outcome DataCurves(cairo_surface_t* surface, StopPoll poll) {
    cairo_surface_flush(surface);
    const PixelRows rows{reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface)),
                         cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface),
                         cairo_image_surface_get_stride(surface) / 4};
    const double sx = static_cast<double>(layout.size.width) / static_cast<double>(layout.natural.width);
    const double sy = static_cast<double>(layout.size.height) / static_cast<double>(layout.natural.height);
    const double scale = std::sqrt(sx * sy);
    Stroker stroker;
    PodArray<PixelPoint> line;
    bool ok = true;
    for (std::size_t i = 0; i < plot.curves.size && ok; ++i) {
      const Curve& curve = plot.curves[i];
      if (curve.kind != CurveKind::kData || layout.SpanOf(plot, curve).count == 0) continue;
      if (poll != nullptr && poll()) return Outcome::Break();
      TraceCurve(plot, layout, curve, trace);
      line.Clear();
      VisitSpots(plot, layout, curve, trace, [&](const Spot& s) {
        ok = ok && line.Push(PixelPoint{static_cast<double>(s.x) / 100 * sx, static_cast<double>(s.y) / 100 * sy});
      });
      int runs[10];
      const int n = DashRuns(curve.dotted, runs);
      double dashes[10];
      for (int k = 0; k < n; ++k) dashes[k] = runs[k] * kDashUnit * trace.dash_scale * scale;
      const Colour colour = ColourOf(kPalette[curve.data_index % 10]);
      StrokeStyle style;
      style.rgb = static_cast<std::uint32_t>(std::lround(colour.r * 255)) << 16 |
                  static_cast<std::uint32_t>(std::lround(colour.g * 255)) << 8 |
                  static_cast<std::uint32_t>(std::lround(colour.b * 255));
      style.width = kDataLineWidth * scale;
      style.dashes = dashes;
      style.dash_count = n;
      ok = ok && stroker.Stroke(rows, line.data, line.size, style);
    }
    cairo_surface_mark_dirty(surface);
    return ok ? Outcome::Done() : AsOutcome("out of memory");
  }

  void PlainGrid() {
    const Frame& f = layout.frame;
    const Real right = f.ox + layout.frame_width, bottom = f.oy + layout.frame_height;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    for (int i = 0; i < layout.y_ticks.count; ++i) {
      const Real y = f.Y(layout.y_ticks.value[i]);
      Line(kTickGrey, 0.7, f.ox, y, right, y);
    }
    for (int i = 0; i < layout.x_ticks.count; ++i) {
      const Real x = f.X(layout.x_ticks.value[i]);
      Line(kTickGrey, 0.7, x, f.oy, x, bottom);
    }
    cairo_rectangle(cr, D(f.ox), D(f.oy), D(layout.frame_width), D(layout.frame_height));
    SetColour(kAxisGrey);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    if (layout.zero_line) Line(kAxisGrey, 1, f.ox, f.Y(0), right, f.Y(0));
  }

  void Labels() {
    if (!plot.scatter) {
      const Frame& f = layout.frame;
      for (int i = 0; i < layout.y_ticks.count; ++i) {
        const Real y = f.Y(layout.y_ticks.value[i]) + kTickFont * rc::k0_35;
        Text(f.ox - 6, y, layout.y_ticks.text[i], kTickFont, false, kLabelGrey, Anchor::kEnd);
      }
      const Real below = f.oy + layout.frame_height + kTickFont * rc::k1_3;
      for (int i = 0; i < layout.x_ticks.count; ++i) {
        Text(f.X(layout.x_ticks.value[i]), below, layout.x_ticks.text[i], kTickFont, false, kLabelGrey,
             Anchor::kMiddle);
      }
      return;
    }
    for (std::size_t i = 0; i < plot.labels.size; ++i) {
      if (layout.label_shown[i] == 0) continue;
      const Place& at = layout.label_places[i];
      Text(at.x, at.y, plot.LabelText(plot.labels[i]), kLabelFont, false,
           plot.labels[i].grid ? kLabelGrey : kBlack, Anchor::kStart);
    }
  }

  void LegendBox() {
    const Legend& legend = layout.legend;
    if (!legend.shown) return;
    const Box& box = legend.box;
    cairo_rectangle(cr, D(box.left), D(box.top), D(box.right - box.left), D(box.bottom - box.top));
    SetColour(kWhite);
    cairo_fill_preserve(cr);
    SetColour(kAxisGrey);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (std::size_t i = 0; i < legend.rows.size; ++i) {
      const LegendRow& row = legend.rows[i];
      const Curve& curve = plot.curves[row.curve];
      SetDash(curve.dotted, 1);
      Line(ColourOf(kPalette[curve.data_index % 10]), kDataLineWidth, row.piece.x, row.piece.y, row.piece.x + kLegendSwatch,
           row.piece.y);
      cairo_set_dash(cr, nullptr, 0, 0);
      Text(row.name.x, row.name.y, std::string_view(layout.legend_names.data + row.name_offset, row.name_length),
           kLegendFont, false, kBlack, Anchor::kStart);
    }
    if (legend.unlisted != 0) {
      Text(legend.more.x, legend.more.y, legend.more_text, kLegendFont, false, kBlack, Anchor::kStart);
    }
  }

  void Titles() {
    if (layout.title1) {
      Text(layout.centre_x, layout.title1_y, plot.title1.view(), kTitle1Font, true, kBlack, Anchor::kMiddle);
    }
    if (layout.title2) {
      Text(layout.centre_x, layout.title2_y, plot.title2.view(), kTitle2Font, false, kBlack, Anchor::kMiddle);
    }
  }
};

// The surface and its context, released in reverse order.
struct Canvas {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  Canvas() = default;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  ~Canvas() {
    if (cr != nullptr) cairo_destroy(cr);
    if (surface != nullptr) cairo_surface_destroy(surface);
  }
};

// Room that cairo and fontconfig may take while painting (a curve's
// polygon, the scan converter's pools, the font and its glyphs). Some of
// cairo's allocations cannot fail gracefully (a failed pool allocation of
// its scan converter jumps through a buffer not yet set), so the painting
// starts only where that much memory can still be had: under an address
// space limit (ulimit -v) a run then ends with "out of memory", never by a
// signal.
constexpr std::size_t kPaintingRoom = std::size_t{48} << 20;

bool HaveRoom(std::size_t bytes) {
  void* trial = std::malloc(bytes);
  if (trial == nullptr) return false;
  std::free(trial);
  return true;
}

const char* Problem(cairo_status_t status) {
  return status == CAIRO_STATUS_NO_MEMORY ? "out of memory" : cairo_status_to_string(status);
}

// ---------------------------------------------------------------------------
// The PNG file, encoded here with zlib: 8-bit RGB, each row filtered by its
// left neighbour ("Sub"). (Every pixel is opaque: the picture is painted on
// its white background.) Every failure is a value: no allocation of the
// encoder can end the program or jump out of it.

void PutBigEndian(unsigned char* at, std::uint32_t value) {
  at[0] = static_cast<unsigned char>(value >> 24);
  at[1] = static_cast<unsigned char>(value >> 16);
  at[2] = static_cast<unsigned char>(value >> 8);
  at[3] = static_cast<unsigned char>(value);
}

// A chunk: its length, type, data and the CRC of type and data.
bool PutChunk(PodArray<char>& png, const char type[4], const unsigned char* data, std::size_t size) {
  unsigned char head[8];
  PutBigEndian(head, static_cast<std::uint32_t>(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  crc = size == 0 ? crc : crc32_z(crc, data, size);
  unsigned char tail[4];
  PutBigEndian(tail, static_cast<std::uint32_t>(crc));
  return png.Append(reinterpret_cast<const char*>(head), 8) &&
         png.Append(reinterpret_cast<const char*>(data), size) && png.Append(reinterpret_cast<const char*>(tail), 4);
}

// zlib's stream, ended however the encoding ends.
struct Deflater {
  z_stream stream{};
  bool open = false;
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (open) deflateEnd(&stream);
  }
};

// One channel of a premultiplied ARGB32 pixel, as stored in the file.
unsigned char Channel(std::uint32_t pixel, int shift) {
  const std::uint32_t alpha = pixel >> 24, value = (pixel >> shift) & 0xFF;
  if (alpha == 255) return static_cast<unsigned char>(value);
  if (alpha == 0) return 0;
  return static_cast<unsigned char>((value * 255 + alpha / 2) / alpha);
}

// A row of pixels as the file holds it: the filter type Sub (1), then each
// byte less the one 3 bytes before it.
void FilterRow(const std::uint32_t* line, int width, unsigned char* out) {
  out[0] = 1;
  unsigned char last[3] = {0, 0, 0};
  for (int x = 0; x < width; ++x) {
    const unsigned char rgb[3] = {Channel(line[x], 16), Channel(line[x], 8), Channel(line[x], 0)};
    for (int c = 0; c < 3; ++c) {
      out[1 + 3 * x + c] = static_cast<unsigned char>(rgb[c] - last[c]);
      last[c] = rgb[c];
    }
  }
}

// Steps: 1. the signature and the header chunk; 2. each row filtered and
// deflated into one stream; 3. the stream as one data chunk, then the end
// chunk. Returns nullptr or what went wrong.
const char* EncodePng(cairo_surface_t* surface, PodArray<char>& png) {
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* pixels = cairo_image_surface_get_data(surface);
  // Step 1.
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  unsigned char header[13] = {};
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header + 4, static_cast<std::uint32_t>(height));
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  if (!png.Append(reinterpret_cast<const char*>(kSignature), 8) || !PutChunk(png, "IHDR", header, sizeof header)) {
    return "out of memory";
  }
  // Step 2.
  PodArray<unsigned char> row;
  const std::size_t row_size = 1 + 3 * static_cast<std::size_t>(width);
  for (std::size_t i = 0; i < row_size; ++i) {
    if (!row.Push(0)) return "out of memory";
  }
  // The output of zlib, a block at a time (on the heap: the stack may not
  // grow under an address space limit).
  PodArray<unsigned char> block, stream;
  constexpr std::size_t kBlock = 1 << 16;
  for (std::size_t i = 0; i < kBlock; ++i) {
    if (!block.Push(0)) return "out of memory";
  }
  Deflater d;
  // Runs of equal bytes only: a picture is mostly runs of white, and the
  // search for longer matches would cost as much as the painting.
  if (deflateInit2(&d.stream, 6, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return "out of memory";
  d.open = true;
  for (int y = 0; y < height; ++y) {
    FilterRow(reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride), width,
              row.data);
    d.stream.next_in = row.data;
    d.stream.avail_in = static_cast<uInt>(row_size);
    const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
    do {
      d.stream.next_out = block.data;
      d.stream.avail_out = static_cast<uInt>(kBlock);
      const int result = deflate(&d.stream, flush);
      if (result == Z_MEM_ERROR) return "out of memory";
      if (result == Z_STREAM_ERROR) return "cannot compress";
      if (!stream.Append(block.data, kBlock - d.stream.avail_out)) return "out of memory";
    } while (d.stream.avail_out == 0);
  }
  // Step 3.
  if (!PutChunk(png, "IDAT", stream.data, stream.size) || !PutChunk(png, "IEND", nullptr, 0)) {
    return "out of memory";
  }
  return nullptr;
}

}  // namespace

// Steps: 1. an image surface of the size as drawn, scaled to the natural
// picture's px; 2. the background, the grid, the data curves, the labels,
// the legend, the titles; 3. the surface encoded as PNG (not by cairo's
// encoder: on a failed allocation it jumps through a jump buffer not yet
// set).
Outcome WritePng(const Plot& plot, const Layout& layout, PodArray<char>& png, StopPoll poll) {
  png.Clear();
  const PictureSize size = layout.size;
  if (size.width < 1 || size.height < 1 || size.width > 32767 || size.height > 32767) {
    return AsOutcome("picture too large");
  }
  Canvas canvas;
  canvas.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(size.width),
                                              static_cast<int>(size.height));
  if (cairo_surface_status(canvas.surface) != CAIRO_STATUS_SUCCESS) {
    return AsOutcome(Problem(cairo_surface_status(canvas.surface)));
  }
  canvas.cr = cairo_create(canvas.surface);
  if (cairo_status(canvas.cr) != CAIRO_STATUS_SUCCESS) return AsOutcome(Problem(cairo_status(canvas.cr)));
  cairo_t* cr = canvas.cr;
  if (!HaveRoom(kPaintingRoom)) return AsOutcome("out of memory");
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_scale(cr, static_cast<double>(size.width) / static_cast<double>(layout.natural.width),
              static_cast<double>(size.height) / static_cast<double>(layout.natural.height));
  Trace trace;
  Painter p{plot, layout, cr, trace};
  if (plot.scatter) {
    if (!p.GridCurves(poll)) return Outcome::Break();
  } else {
    p.PlainGrid();
  }
  if (const Outcome data = p.DataCurves(canvas.surface, poll); data.ends()) return data;
  p.Labels();
  p.LegendBox();
  p.Titles();
  if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return AsOutcome(Problem(cairo_status(cr)));
  cairo_surface_flush(canvas.surface);
  return AsOutcome(EncodePng(canvas.surface, png));
}

}  // namespace plotsvg
