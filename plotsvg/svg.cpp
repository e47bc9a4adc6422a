#include "plotsvg/svg.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace plotsvg {
namespace {

// ---------------------------------------------------------------------------
// Picture constants (px).

constexpr long double kPlotSize = 720;     // the larger side of a scatter plot
constexpr long double kPlainWidth = 800;   // the frame of a plain plot
constexpr long double kPlainHeight = 450;
constexpr long double kMargin = 24;
constexpr long double kLabelFont = 13;
constexpr long double kTickFont = 12;
constexpr long double kTitle1Font = 18;
constexpr long double kTitle2Font = 14;
constexpr long double kGlyphWidth = 0.6L;  // average advance per em, for the extents
constexpr int kDashUnit = 3;               // px per bit of a "dotted" pattern

// Ten colours that stay apart on white; with the eight dash patterns that
// rondelay cycles through, the first 40 data curves all look different.
constexpr const char* kPalette[10] = {
    "#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
    "#8c564b", "#e377c2", "#17becf", "#bcbd22", "#393b79",
};

constexpr const char* kFontFamily = "DejaVu Sans, Verdana, Arial, sans-serif";

// Code page 437, bytes 128 to 255.
constexpr std::uint16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The length of the valid UTF-8 sequence at s (at most n bytes) and its code
// point, or 0 when the bytes there are not one (overlong forms, surrogates
// and code points above U+10FFFF are not).
int Utf8Sequence(const unsigned char* s, std::size_t n, std::uint32_t* code) {
  unsigned char b0 = s[0];
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (n < static_cast<std::size_t>(length)) return 0;
  if (s[1] < low || s[1] > high) return 0;
  for (int i = 2; i < length; ++i) {
    if (s[i] < 0x80 || s[i] > 0xBF) return 0;
  }
  std::uint32_t c = b0 & (0x7F >> length);
  for (int i = 1; i < length; ++i) c = (c << 6) | (s[i] & 0x3F);
  *code = c;
  return length;
}

int PutUtf8(std::uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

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

// ---------------------------------------------------------------------------
// Output through a block buffer into the text file.

struct Sink {
  textnum::TextFile* file = nullptr;
  std::size_t used = 0;
  char buffer[1 << 16];

  void Flush() {
    if (used != 0) textnum::WriteText(*file, std::string_view(buffer, used));
    used = 0;
  }
  void Put(std::string_view text) {
    if (used + text.size() > sizeof buffer) Flush();
    if (text.size() > sizeof buffer) {
      textnum::WriteText(*file, text);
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
  void PutPx(long double value) { PutHundredths(Hundredths(value)); }
  // Every text drawn is a ShortText or a parameter: at most 255 bytes.
  void PutXml(std::string_view raw) {
    char text[kXmlTextCapacity];
    int glyphs = 0;
    if (raw.size() > 255) raw = raw.substr(0, 255);
    int length = EscapeXmlText(raw, text, &glyphs);
    Put(std::string_view(text, static_cast<std::size_t>(length)));
  }

  // A px value in hundredths, rounded half away from zero. Every coordinate
  // lies inside the picture; the bound only keeps the conversion defined.
  static long long Hundredths(long double value) {
    double h = static_cast<double>(value) * 100.0;
    if (!(h > -1e15 && h < 1e15)) return 0;
    return static_cast<long long>(h < 0 ? h - 0.5 : h + 0.5);
  }
};

Sink sink;

int Glyphs(std::string_view raw) {
  char text[kXmlTextCapacity];
  int glyphs = 0;
  if (raw.size() > 255) raw = raw.substr(0, 255);
  EscapeXmlText(raw, text, &glyphs);
  return glyphs;
}

long double TextWidth(std::string_view raw, long double font) {
  return kGlyphWidth * font * Glyphs(raw);
}

// Data coordinates to px.
struct Frame {
  long double xmin = 0, ymax = 0, sx = 1, sy = 1, ox = 0, oy = 0;
  long double X(double x) const { return (x - xmin) * sx + ox; }
  long double Y(double y) const { return (ymax - y) * sy + oy; }
};

struct Layout {
  Frame frame;
  long double width = 0, height = 0;
  long double title1_y = 0, title2_y = 0;
  // Plain plots: the tick texts and the frame.
  char y_high[32] = {}, y_low[32] = {}, x_high[32] = {};
  long double frame_width = 0, frame_height = 0;
  bool zero_line = false;
};

void FormatTick(double value, char* out) {
  auto result = std::to_chars(out, out + 31, value, std::chars_format::general, 6);
  *result.ptr = '\0';
}

bool HasTitle(const Plot& plot, const textnum::ShortText& title) {
  return plot.has_titles && Glyphs(title.view()) > 0;
}

// The title band on top: its height, and the baselines of the two titles.
long double PlaceTitles(const Plot& plot, Layout& layout) {
  long double band = 0;
  if (HasTitle(plot, plot.title1)) {
    band += kTitle1Font * 1.4L;
    layout.title1_y = kMargin + band - kTitle1Font * 0.4L;
  }
  if (HasTitle(plot, plot.title2)) {
    band += kTitle2Font * 1.5L;
    layout.title2_y = kMargin + band - kTitle2Font * 0.45L;
  }
  if (band > 0) band += 8;
  return band;
}

// Widens the picture to hold the titles; returns the added width.
long double FitTitles(const Plot& plot, Layout& layout) {
  long double needed = 0;
  if (HasTitle(plot, plot.title1)) needed = TextWidth(plot.title1.view(), kTitle1Font) * 1.1L;
  if (HasTitle(plot, plot.title2)) {
    long double w = TextWidth(plot.title2.view(), kTitle2Font);
    if (w > needed) needed = w;
  }
  needed += 2 * kMargin;
  if (needed <= layout.width) return 0;
  long double extra = needed - layout.width;
  layout.width = needed;
  return extra;
}

void LayOutScatter(const Plot& plot, Layout& layout) {
  long double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool any = false;
  auto take = [&](double x, double y) {
    if (!any) {
      xmin = xmax = x;
      ymin = ymax = y;
      any = true;
      return;
    }
    if (x < xmin) xmin = x;
    if (x > xmax) xmax = x;
    if (y < ymin) ymin = y;
    if (y > ymax) ymax = y;
  };
  for (std::size_t i = 0; i < plot.points.size; ++i) take(plot.points[i].x, plot.points[i].y);
  for (std::size_t i = 0; i < plot.labels.size; ++i) take(plot.labels[i].x, plot.labels[i].y);
  if (!any || (xmin == xmax && ymin == ymax)) {
    // Nothing, or everything at one place: a box of 2 x 2 around it.
    xmin -= 1;
    xmax += 1;
    ymin -= 1;
    ymax += 1;
  }
  // Long double: the spans of doubles near the ends of their range overflow
  // as doubles.
  long double xspan = xmax - xmin, yspan = ymax - ymin;
  long double span = xspan > yspan ? xspan : yspan;
  long double scale = span > 0 ? kPlotSize / span : 1;

  Frame& f = layout.frame;
  f.xmin = xmin;
  f.ymax = ymax;
  f.sx = f.sy = scale;
  // The extents in px before the margins: the points' box and the labels.
  long double left = 0, top = 0, right = xspan * scale, bottom = yspan * scale;
  for (std::size_t i = 0; i < plot.labels.size; ++i) {
    const Label& label = plot.labels[i];
    long double x = f.X(label.x), y = f.Y(label.y);
    long double w = TextWidth(plot.LabelText(label), kLabelFont);
    if (x < left) left = x;
    if (x + w > right) right = x + w;
    if (y - kLabelFont * 0.8L < top) top = y - kLabelFont * 0.8L;
    if (y + kLabelFont * 0.25L > bottom) bottom = y + kLabelFont * 0.25L;
  }
  long double band = PlaceTitles(plot, layout);
  layout.width = right - left + 2 * kMargin;
  layout.height = bottom - top + 2 * kMargin + band;
  long double extra = FitTitles(plot, layout);
  f.ox = kMargin - left + extra / 2;
  f.oy = kMargin + band - top;
}

void LayOutPlain(const Plot& plot, Layout& layout) {
  long double ymin = -1, ymax = 1;
  for (std::size_t i = 0; i < plot.points.size; ++i) {
    long double y = plot.points[i].y;
    if (i == 0 || y < ymin) ymin = y;
    if (i == 0 || y > ymax) ymax = y;
  }
  if (ymax == ymin) {
    ymin -= 1;
    ymax += 1;
  }
  long double n = plot.point_count;
  long double xmin = 1, xmax = n;
  if (n < 2) {
    xmin = 0;
    xmax = 2;
  }
  FormatTick(static_cast<double>(ymax), layout.y_high);
  FormatTick(static_cast<double>(ymin), layout.y_low);
  FormatTick(static_cast<double>(n), layout.x_high);
  layout.zero_line = ymin < 0 && ymax > 0;

  Frame& f = layout.frame;
  f.xmin = xmin;
  f.ymax = ymax;
  f.sx = kPlainWidth / (xmax - xmin);
  f.sy = kPlainHeight / (ymax - ymin);
  long double gutter = TextWidth(layout.y_high, kTickFont);
  long double low = TextWidth(layout.y_low, kTickFont);
  if (low > gutter) gutter = low;
  gutter += 8;
  long double band = PlaceTitles(plot, layout);
  layout.frame_width = kPlainWidth;
  layout.frame_height = kPlainHeight;
  layout.width = gutter + kPlainWidth + kTickFont + 2 * kMargin;
  layout.height = band + kPlainHeight + kTickFont * 1.6L + 2 * kMargin;
  long double extra = FitTitles(plot, layout);
  f.ox = kMargin + gutter + extra / 2;
  f.oy = kMargin + band;
}

void PutPoints(const Plot& plot, const Curve& curve, const Frame& f) {
  sink.Put(" points=\"");
  long long last_x = 0, last_y = 0;
  std::size_t written = 0;
  for (std::size_t i = 0; i < curve.count; ++i) {
    const Point& p = plot.points[curve.first + i];
    long long x = Sink::Hundredths(f.X(p.x));
    long long y = Sink::Hundredths(f.Y(p.y));
    if (written != 0 && x == last_x && y == last_y) continue;
    if (sink.used + 48 > sizeof sink.buffer) sink.Flush();
    char* out = sink.buffer + sink.used;
    if (written != 0) *out++ = written % 8 == 0 ? '\n' : ' ';
    out = WriteHundredths(out, x);
    *out++ = ',';
    out = WriteHundredths(out, y);
    sink.used = static_cast<std::size_t>(out - sink.buffer);
    last_x = x;
    last_y = y;
    ++written;
  }
  sink.Put("\"/>\n");
}

void PutDash(std::uint8_t dotted) {
  int runs[10];
  int n = DashRuns(dotted, runs);
  if (n == 0) return;
  sink.Put(" stroke-dasharray=\"");
  for (int i = 0; i < n; ++i) {
    if (i != 0) sink.PutChar(' ');
    sink.PutInteger(runs[i] * kDashUnit);
  }
  sink.PutChar('"');
}

void PutText(long double x, long double y, std::string_view raw, std::string_view attributes) {
  sink.Put("<text x=\"");
  sink.PutPx(x);
  sink.Put("\" y=\"");
  sink.PutPx(y);
  sink.PutChar('"');
  sink.Put(attributes);
  sink.PutChar('>');
  sink.PutXml(raw);
  sink.Put("</text>\n");
}

void PutCurves(const Plot& plot, const Frame& f, bool data, ReadPoll poll) {
  for (std::size_t i = 0; i < plot.curves.size; ++i) {
    const Curve& curve = plot.curves[i];
    // A curve of no points draws nothing and gets no element.
    if ((curve.kind == CurveKind::kData) != data || curve.count == 0) continue;
    if (poll != nullptr) poll();
    sink.Put("<polyline");
    if (curve.kind == CurveKind::kData) {
      sink.Put(" stroke=\"");
      sink.Put(kPalette[curve.data_index % 10]);
      sink.PutChar('"');
    } else if (curve.kind == CurveKind::kAxis) {
      sink.Put(" class=\"axis\" stroke=\"#8c8c8c\" stroke-width=\"1\"");
    }
    PutDash(curve.dotted);
    PutPoints(plot, curve, f);
  }
}

}  // namespace

int EscapeXmlText(std::string_view raw, char* out, int* glyphs) {
  int length = 0;
  int shown = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
  std::size_t n = raw.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = s[i];
    const char* entity = nullptr;
    switch (c) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&apos;"; break;
      default: break;
    }
    if (entity != nullptr) {
      std::size_t e = std::strlen(entity);
      std::memcpy(out + length, entity, e);
      length += static_cast<int>(e);
      ++shown;
      ++i;
      continue;
    }
    if (c < 0x80) {
      if (c >= 0x20 && c != 0x7F) {
        out[length++] = static_cast<char>(c);
        ++shown;
      }
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    int sequence = Utf8Sequence(s + i, n - i, &code);
    if (sequence > 0) {
      bool control = code >= 0x80 && code <= 0x9F;
      bool non_character = code == 0xFFFE || code == 0xFFFF;
      if (!control && !non_character) {
        std::memcpy(out + length, s + i, static_cast<std::size_t>(sequence));
        length += sequence;
        ++shown;
      }
      i += static_cast<std::size_t>(sequence);
      continue;
    }
    length += PutUtf8(kCodePage437[c - 0x80], out + length);
    ++shown;
    ++i;
  }
  *glyphs = shown;
  return length;
}

int DashRuns(std::uint8_t dotted, int runs[10]) {
  if (dotted == kSolid) return 0;
  int n = 0;
  if ((dotted & 0x80) == 0) runs[n++] = 0;  // the list starts with an "on" run
  int bit = 7;
  while (bit >= 0) {
    bool on = (dotted >> bit) & 1;
    int run = 0;
    while (bit >= 0 && (((dotted >> bit) & 1) != 0) == on) {
      ++run;
      --bit;
    }
    runs[n++] = run;
  }
  if (n % 2 != 0) runs[n++] = 0;
  return n;
}

void WriteSvg(const Plot& plot, std::string_view source_name, textnum::TextFile& out, ReadPoll poll) {
  sink.file = &out;
  sink.used = 0;
  Layout layout;
  if (plot.scatter) {
    LayOutScatter(plot, layout);
  } else {
    LayOutPlain(plot, layout);
  }
  long long width = static_cast<long long>(std::ceil(static_cast<double>(layout.width)));
  long long height = static_cast<long long>(std::ceil(static_cast<double>(layout.height)));
  const Frame& f = layout.frame;

  sink.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  sink.Put("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"");
  sink.PutInteger(width);
  sink.Put("\" height=\"");
  sink.PutInteger(height);
  sink.Put("\" viewBox=\"0 0 ");
  sink.PutInteger(width);
  sink.PutChar(' ');
  sink.PutInteger(height);
  sink.Put("\">\n<title>");
  sink.PutXml(HasTitle(plot, plot.title1) ? plot.title1.view() : source_name);
  sink.Put("</title>\n");
  sink.Put("<rect x=\"0\" y=\"0\" width=\"");
  sink.PutInteger(width);
  sink.Put("\" height=\"");
  sink.PutInteger(height);
  sink.Put("\" fill=\"#ffffff\"/>\n");

  sink.Put("<g class=\"grid\" fill=\"none\" stroke=\"#c8c8c8\" stroke-width=\"0.7\">\n");
  if (plot.scatter) {
    PutCurves(plot, f, false, poll);
  } else {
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
      sink.Put("<polyline class=\"axis\" stroke=\"#8c8c8c\" stroke-width=\"1\" points=\"");
      sink.PutPx(f.ox);
      sink.PutChar(',');
      sink.PutPx(f.Y(0));
      sink.PutChar(' ');
      sink.PutPx(f.ox + layout.frame_width);
      sink.PutChar(',');
      sink.PutPx(f.Y(0));
      sink.Put("\"/>\n");
    }
  }
  sink.Put("</g>\n");

  sink.Put("<g class=\"data\" fill=\"none\" stroke-width=\"1.6\" stroke-linejoin=\"round\">\n");
  PutCurves(plot, f, true, poll);
  sink.Put("</g>\n");

  sink.Put("<g class=\"labels\" font-family=\"");
  sink.Put(kFontFamily);
  sink.Put("\" font-size=\"");
  sink.PutPx(plot.scatter ? kLabelFont : kTickFont);
  sink.Put("\" fill=\"#404040\">\n");
  if (plot.scatter) {
    for (std::size_t i = 0; i < plot.labels.size; ++i) {
      const Label& label = plot.labels[i];
      std::string_view text = plot.LabelText(label);
      if (Glyphs(text) == 0) continue;
      PutText(f.X(label.x), f.Y(label.y), text, label.grid ? "" : " fill=\"#000000\"");
    }
  } else {
    long double right = f.ox - 6;
    long double below = f.oy + layout.frame_height + kTickFont * 1.3L;
    PutText(right, f.oy + kTickFont * 0.35L, layout.y_high, " text-anchor=\"end\"");
    PutText(right, f.oy + layout.frame_height + kTickFont * 0.35L, layout.y_low, " text-anchor=\"end\"");
    PutText(f.ox, below, "1", " text-anchor=\"middle\"");
    PutText(f.ox + layout.frame_width, below, layout.x_high, " text-anchor=\"middle\"");
  }
  sink.Put("</g>\n");

  if (HasTitle(plot, plot.title1) || HasTitle(plot, plot.title2)) {
    sink.Put("<g class=\"titles\" font-family=\"");
    sink.Put(kFontFamily);
    sink.Put("\" fill=\"#000000\" text-anchor=\"middle\">\n");
    long double centre = static_cast<long double>(width) / 2;
    if (HasTitle(plot, plot.title1)) {
      PutText(centre, layout.title1_y, plot.title1.view(), " font-size=\"18\" font-weight=\"bold\"");
    }
    if (HasTitle(plot, plot.title2)) {
      PutText(centre, layout.title2_y, plot.title2.view(), " font-size=\"14\"");
    }
    sink.Put("</g>\n");
  }
  sink.Put("</svg>\n");
  sink.Flush();
}

}  // namespace plotsvg
