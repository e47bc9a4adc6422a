// The SVG writer: the groups of the file in order (see svg.h), each read
// from the layout.
#include "plotsvg/svg.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "plotsvg/real.h"
#include "runtime/outcome.h"

namespace plotsvg {
namespace {

using runtime::Outcome;

namespace rc = textnum::constant;

constexpr const char* kFontFamily = "DejaVu Sans, Verdana, Arial, sans-serif";

// Writes q hundredths ("12345" -> "123.45", "-50" -> "-0.5", "700" -> "7")
// at out and returns the end; at most 20 characters.
char* WriteHundredths(char* out, long long q) {
  if (q < 0) {
    *out++ = '-';
    q = -q;
  }
  long long whole = q / 100;
  int fraction = static_cast<int>(q % 100);
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (n > 0) *out++ = digits[--n];
  if (fraction != 0) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) *out++ = static_cast<char>('0' + fraction % 10);
  }
  return out;
}

// Output through a block buffer into the text file, or into memory (a
// small buffer: it lives on the stack, which may not grow far under an
// address space limit). In memory, a failed growth is remembered and what
// follows is dropped.
struct Sink {
  runtime::TextFile* file = nullptr;
  PodArray<char>* memory = nullptr;
  bool out_of_memory = false;
  std::size_t used = 0;
  char buffer[1 << 14];

  [[gnu::noinline]] void Hand(std::string_view text) {
    if (memory == nullptr) {
      runtime::WriteText(*file, text);
    } else if (!out_of_memory && !memory->Append(text.data(), text.size())) {
      out_of_memory = true;
    }
  }
  void Flush() {
    if (used != 0) Hand(std::string_view(buffer, used));
    used = 0;
  }
  void Put(std::string_view text) {
    if (used + text.size() > sizeof buffer) Flush();
    if (text.size() > sizeof buffer) {
      Hand(text);
      return;
    }
    std::memcpy(buffer + used, text.data(), text.size());
    used += text.size();
  }
  void PutChar(char c) {
    if (used == sizeof buffer) Flush();
    buffer[used++] = c;
  }
  void PutInteger(long long value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    Put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
  }
  void PutHundredths(long long q) {
    if (used + 24 > sizeof buffer) Flush();
    used = static_cast<std::size_t>(WriteHundredths(buffer + used, q) - buffer);
  }
  void PutPx(Real value) { PutHundredths(HundredthsOf(value)); }
  // Every text drawn is a ShortText or a parameter: at most 255 bytes.
  void PutXml(std::string_view raw) {
    char text[kXmlTextCapacity];
    int glyphs = 0;
    if (raw.size() > 255) raw = raw.substr(0, 255);
    int length = EscapeXmlText(raw, text, &glyphs);
    Put(std::string_view(text, static_cast<std::size_t>(length)));
  }
  // One point (hundredths) of a points list, the written-th.
  void PutSpot(const Spot& s, std::size_t written) {
    if (used + 48 > sizeof buffer) Flush();
    char* out = buffer + used;
    if (written != 0) *out++ = written % 8 == 0 ? '\n' : ' ';
    out = WriteHundredths(out, s.x);
    *out++ = ',';
    out = WriteHundredths(out, s.y);
    used = static_cast<std::size_t>(out - buffer);
  }
};

struct Writer {
  const Plot& plot;
  const Layout& layout;
  Sink& sink;
  Trace& trace;

  // The dash array of a "dotted" value, its runs times scale (written with
  // at most 4 decimals: "2.9953"; whole px when scale is 1).
  void PutDash(std::uint8_t dotted, double scale = 1) {
    int runs[10];
    int n = DashRuns(dotted, runs);
    if (n == 0) return;
    sink.Put(" stroke-dasharray=\"");
    for (int i = 0; i < n; ++i) {
      if (i != 0) sink.PutChar(' ');
      if (scale == 1) {
        sink.PutInteger(runs[i] * kDashUnit);
        continue;
      }
      const auto tenths = static_cast<long long>(std::llround(runs[i] * kDashUnit * scale * 10000));
      sink.PutInteger(tenths / 10000);
      long long fraction = tenths % 10000;
      if (fraction == 0) continue;
      char digits[6] = {'.', static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
                        static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10), 0};
      int length = 5;
      while (digits[length - 1] == '0') --length;
      sink.Put(std::string_view(digits, static_cast<std::size_t>(length)));
    }
    sink.PutChar('"');
  }

  // The halo of every text, an attribute list of a text group: a stroke in
  // the background colour painted under the fill, 1.5 px wide on each side
  // of the glyph outlines.
  void PutHalo() {
    sink.Put(" stroke=\"");
    sink.Put(kBackground);
    sink.Put("\" stroke-width=\"3\" stroke-linejoin=\"round\" paint-order=\"stroke\"");
  }

  // A text element, without a line end.
  void PutText(Real x, Real y, std::string_view raw, std::string_view attributes) {
    sink.Put("<text x=\"");
    sink.PutPx(x);
    sink.Put("\" y=\"");
    sink.PutPx(y);
    sink.PutChar('"');
    sink.Put(attributes);
    sink.PutChar('>');
    sink.PutXml(raw);
    sink.Put("</text>");
  }

  // The hover text of curve number `index` (from 0):
  // Curve 42, label "-30.0": 361 points, solid
  void PutCurveTitle(std::size_t index) {
    const Curve& curve = plot.curves[index];
    sink.Put("<title>Curve ");
    sink.PutInteger(static_cast<long long>(index + 1));
    if (curve.label_count != 0) sink.Put(curve.label_count == 1 ? ", label " : ", labels ");
    for (std::size_t j = 0; j < curve.label_count; ++j) {
      if (j != 0) sink.Put(", ");
      sink.PutChar('"');
      sink.PutXml(plot.LabelText(plot.labels[curve.first_label + j]));
      sink.PutChar('"');
    }
    sink.Put(": ");
    sink.PutInteger(static_cast<long long>(curve.count));
    sink.Put(curve.count == 1 ? " point, " : " points, ");
    if (curve.dotted == kSolid) {
      sink.Put("solid");
    } else {
      sink.Put("dotted ");
      sink.PutInteger(curve.dotted);
    }
    sink.Put("</title>");
  }

  // Each curve with points: a group of its title and its polyline, one line
  // of the file (the points may run over several). False when poll stopped
  // the picture before a curve.
  bool PutCurves(bool data, StopPoll poll) {
    for (std::size_t i = 0; i < plot.curves.size; ++i) {
      const Curve& curve = plot.curves[i];
      // A curve of no points draws nothing and gets no element.
      if ((curve.kind == CurveKind::kData) != data || layout.SpanOf(plot, curve).count == 0) continue;
      if (poll != nullptr && poll()) return false;
      sink.Put("<g>");
      PutCurveTitle(i);
      sink.Put("<polyline");
      if (curve.kind == CurveKind::kData) {
        sink.Put(" stroke=\"");
        sink.Put(kPalette[curve.data_index % 10]);
        sink.PutChar('"');
      } else if (curve.kind == CurveKind::kAxis) {
        sink.Put(" class=\"axis\" stroke=\"#8c8c8c\" stroke-width=\"1\"");
      }
      TraceCurve(plot, layout, curve, trace);
      PutDash(curve.dotted, trace.dash_scale);
      sink.Put(" points=\"");
      std::size_t written = 0;
      VisitSpots(plot, layout, curve, trace, [&](const Spot& s) { sink.PutSpot(s, written++); });
      sink.Put("\"/>");
      sink.Put("</g>\n");
    }
    return true;
  }

  void PutLine(std::string_view attributes, Real x1, Real y1, Real x2, Real y2) {
    sink.Put("<polyline");
    sink.Put(attributes);
    sink.Put(" points=\"");
    sink.PutPx(x1);
    sink.PutChar(',');
    sink.PutPx(y1);
    sink.PutChar(' ');
    sink.PutPx(x2);
    sink.PutChar(',');
    sink.PutPx(y2);
    sink.Put("\"/>\n");
  }

  // The plain plot's frame: light grid lines at the ticks under the frame,
  // and the value 0 line.
  void PutPlainGrid() {
    const Frame& f = layout.frame;
    const Real right = f.ox + layout.frame_width, bottom = f.oy + layout.frame_height;
    constexpr const char* kGridLine = " class=\"tick\" stroke=\"#dadada\"";
    for (int i = 0; i < layout.y_ticks.count; ++i) {
      Real y = f.Y(layout.y_ticks.value[i]);
      PutLine(kGridLine, f.ox, y, right, y);
    }
    for (int i = 0; i < layout.x_ticks.count; ++i) {
      Real x = f.X(layout.x_ticks.value[i]);
      PutLine(kGridLine, x, f.oy, x, bottom);
    }
    sink.Put("<rect class=\"frame\" x=\"");
    sink.PutPx(f.ox);
    sink.Put("\" y=\"");
    sink.PutPx(f.oy);
    sink.Put("\" width=\"");
    sink.PutPx(layout.frame_width);
    sink.Put("\" height=\"");
    sink.PutPx(layout.frame_height);
    sink.Put("\" stroke=\"#8c8c8c\" stroke-width=\"1\"/>\n");
    if (layout.zero_line) {
      PutLine(" class=\"axis\" stroke=\"#8c8c8c\" stroke-width=\"1\"", f.ox, f.Y(0), right, f.Y(0));
    }
  }

  // The plain plot's tick values: left of the frame and below it.
  void PutPlainTicks() {
    const Frame& f = layout.frame;
    for (int i = 0; i < layout.y_ticks.count; ++i) {
      Real y = f.Y(layout.y_ticks.value[i]) + kTickFont * rc::k0_35;
      PutText(f.ox - 6, y, layout.y_ticks.text[i], " text-anchor=\"end\"");
      sink.PutChar('\n');
    }
    Real below = f.oy + layout.frame_height + kTickFont * rc::k1_3;
    for (int i = 0; i < layout.x_ticks.count; ++i) {
      PutText(f.X(layout.x_ticks.value[i]), below, layout.x_ticks.text[i], " text-anchor=\"middle\"");
      sink.PutChar('\n');
    }
  }

  // The scatter plot's labels: the header's first, then each curve's, each
  // of these a group with its curve's title.
  void PutScatterLabels() {
    for (std::size_t i = 0; i < plot.labels.size; ++i) {
      const Label& label = plot.labels[i];
      if (label.grid || layout.label_shown[i] == 0) continue;
      PutText(layout.label_places[i].x, layout.label_places[i].y, plot.LabelText(label), " fill=\"#000000\"");
      sink.PutChar('\n');
    }
    for (std::size_t c = 0; c < plot.curves.size; ++c) {
      const Curve& curve = plot.curves[c];
      for (std::size_t j = 0; j < curve.label_count; ++j) {
        const std::size_t i = curve.first_label + j;
        if (layout.label_shown[i] == 0) continue;
        sink.Put("<g>");
        PutCurveTitle(c);
        PutText(layout.label_places[i].x, layout.label_places[i].y, plot.LabelText(plot.labels[i]), "");
        sink.Put("</g>\n");
      }
    }
  }

  void PutTitles() {
    if (!layout.title1 && !layout.title2) return;
    sink.Put("<g class=\"titles\" font-family=\"");
    sink.Put(kFontFamily);
    sink.Put("\" fill=\"#000000\" text-anchor=\"middle\"");
    PutHalo();
    sink.Put(">\n");
    if (layout.title1) {
      PutText(layout.centre_x, layout.title1_y, plot.title1.view(), " font-size=\"18\" font-weight=\"bold\"");
      sink.PutChar('\n');
    }
    if (layout.title2) {
      PutText(layout.centre_x, layout.title2_y, plot.title2.view(), " font-size=\"14\"");
      sink.PutChar('\n');
    }
    sink.Put("</g>\n");
  }

  // ' width="W" height="H"'
  void PutSize(const PictureSize& size) {
    sink.Put(" width=\"");
    sink.PutInteger(size.width);
    sink.Put("\" height=\"");
    sink.PutInteger(size.height);
    sink.PutChar('"');
  }

  void PutHead(std::string_view source_name) {
    sink.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    sink.Put("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"");
    PutSize(layout.size);
    sink.Put(" viewBox=\"0 0 ");
    sink.PutInteger(layout.natural.width);
    sink.PutChar(' ');
    sink.PutInteger(layout.natural.height);
    sink.Put("\">\n<title>");
    sink.PutXml(layout.title1 ? plot.title1.view() : source_name);
    sink.Put("</title>\n");
    sink.Put("<rect x=\"0\" y=\"0\"");
    PutSize(layout.natural);
    sink.Put(" fill=\"");
    sink.Put(kBackground);
    sink.Put("\"/>\n");
  }

  // The grid group: a scatter plot's grid curves, or a plain plot's frame.
  // The grid and data groups are false when poll stopped the picture.
  bool PutGridGroup(StopPoll poll) {
    sink.Put("<g class=\"grid\" fill=\"none\" stroke=\"#c8c8c8\" stroke-width=\"0.7\">\n");
    if (plot.scatter) {
      if (!PutCurves(false, poll)) return false;
    } else {
      PutPlainGrid();
    }
    sink.Put("</g>\n");
    return true;
  }

  bool PutDataGroup(StopPoll poll) {
    sink.Put("<g class=\"data\" fill=\"none\" stroke-width=\"1.6\" stroke-linejoin=\"round\">\n");
    if (!PutCurves(true, poll)) return false;
    sink.Put("</g>\n");
    return true;
  }

  // The labels group: a scatter plot's labels, or a plain plot's tick values.
  void PutLabelGroup() {
    sink.Put("<g class=\"labels\" font-family=\"");
    sink.Put(kFontFamily);
    sink.Put("\" font-size=\"");
    sink.PutPx(plot.scatter ? kLabelFont : kTickFont);
    sink.Put("\" fill=\"#404040\"");
    PutHalo();
    sink.Put(">\n");
    if (plot.scatter) {
      PutScatterLabels();
    } else {
      PutPlainTicks();
    }
    sink.Put("</g>\n");
  }

  // The box, then a row per curve listed: its line piece and its name; the
  // count of the rest last.
  void PutLegend() {
    const Legend& legend = layout.legend;
    if (!legend.shown) return;
    sink.Put("<g class=\"legend\" font-family=\"");
    sink.Put(kFontFamily);
    sink.Put("\" font-size=\"");
    sink.PutPx(kLegendFont);
    sink.Put("\" fill=\"#000000\"");
    PutHalo();
    sink.Put(">\n<rect x=\"");
    sink.PutPx(legend.box.left);
    sink.Put("\" y=\"");
    sink.PutPx(legend.box.top);
    sink.Put("\" width=\"");
    sink.PutPx(legend.box.right - legend.box.left);
    sink.Put("\" height=\"");
    sink.PutPx(legend.box.bottom - legend.box.top);
    sink.Put("\" fill=\"");
    sink.Put(kBackground);
    sink.Put("\" stroke=\"#8c8c8c\" stroke-width=\"1\"/>\n");
    for (std::size_t i = 0; i < legend.rows.size; ++i) {
      const LegendRow& row = legend.rows[i];
      const Curve& curve = plot.curves[row.curve];
      sink.Put("<polyline fill=\"none\" stroke=\"");
      sink.Put(kPalette[curve.data_index % 10]);
      sink.Put("\" stroke-width=\"1.6\"");
      PutDash(curve.dotted);
      sink.Put(" points=\"");
      sink.PutPx(row.piece.x);
      sink.PutChar(',');
      sink.PutPx(row.piece.y);
      sink.PutChar(' ');
      sink.PutPx(row.piece.x + kLegendSwatch);
      sink.PutChar(',');
      sink.PutPx(row.piece.y);
      sink.Put("\"/>");
      PutText(row.name.x, row.name.y, std::string_view(layout.legend_names.data + row.name_offset, row.name_length),
              "");
      sink.PutChar('\n');
    }
    if (legend.unlisted != 0) {
      PutText(legend.more.x, legend.more.y, legend.more_text, "");
      sink.PutChar('\n');
    }
    sink.Put("</g>\n");
  }
};

// The steps: the head, the grid, the data curves, the labels, the legend,
// the titles (on top of everything), the end. A stop leaves what the sink
// still holds unwritten: nothing more reaches the file.
Outcome WriteInto(Sink& sink, const Plot& plot, const Layout& layout, std::string_view source_name,
                  StopPoll poll) {
  Trace trace;
  Writer w{plot, layout, sink, trace};
  w.PutHead(source_name);
  if (!w.PutGridGroup(poll) || !w.PutDataGroup(poll)) return Outcome::Break();
  w.PutLabelGroup();
  w.PutLegend();
  w.PutTitles();
  sink.Put("</svg>\n");
  sink.Flush();
  return Outcome::Done();
}

constexpr Outcome kOutOfMemory = Outcome::Refused(1, "out of memory");

}  // namespace

Outcome WriteSvg(const Plot& plot, const Layout& layout, std::string_view source_name, runtime::TextFile& out,
                 StopPoll poll) {
  Sink sink;
  sink.file = &out;
  return WriteInto(sink, plot, layout, source_name, poll);
}

Outcome WriteSvgToMemory(const Plot& plot, const Layout& layout, std::string_view source_name, PodArray<char>& out,
                         StopPoll poll) {
  out.Clear();
  Sink sink;
  sink.memory = &out;
  const Outcome written = WriteInto(sink, plot, layout, source_name, poll);
  if (written.done() && sink.out_of_memory) return kOutOfMemory;
  return written;
}

Outcome WriteSvg(const Plot& plot, std::string_view source_name, runtime::TextFile& out, StopPoll poll,
                 const DrawOptions& options) {
  Layout layout;
  if (!LayOut(plot, options, layout)) return kOutOfMemory;
  return WriteSvg(plot, layout, source_name, out, poll);
}

}  // namespace plotsvg
