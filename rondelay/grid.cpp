// The grid pass: 36 radial spokes (one every 10 degrees, an angle label every
// 30) and num_circles labelled circles, in the coordinates of the data.
#include <cstdint>
#include <string_view>

#include "platform/fpu.h"
#include "plotfile/scatter.h"
#include "rondelay/rondelay.h"
#include "textnum/elementary.h"
#include "textnum/format.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace rondelay {
namespace {

using runtime::TextFile;

// A spoke joins the centre and the outer end; a circle has a point per
// degree from 0 to 360, the last repeating the first.
constexpr std::int32_t kSpokePoints = 2;
constexpr std::int32_t kCirclePoints = 361;

// A formatted number with its leading blanks removed, as a label's text line.
void WriteTrimmedLabel(TextFile& out, const char* text, int length) {
  int start = 0;
  while (start < length && text[start] == ' ') ++start;
  plotfile::WriteLabelText(out, std::string_view(text + start, static_cast<std::size_t>(length - start)));
}

}  // namespace

void WriteGridLabelPoint(TextFile& out, const RunSettings& settings, double r, double theta) {
  if (!settings.alt) theta = static_cast<double>(kPi / 2 - static_cast<long double>(theta));
  long double t = theta;
  long double radius = r;
  long double shift = settings.num_circles * (0.03L * settings.step);
  runtime::WriteReal(out, radius * textnum::SinExtended(t) - shift);
  runtime::WriteLineEnd(out);
  runtime::WriteReal(out, radius * textnum::CosExtended(t));
  runtime::WriteLineEnd(out);
}

void WritePolarGrid(TextFile& out, const RunSettings& settings) {
  const long double circles = settings.num_circles;
  const long double step = settings.step;
  // Every spoke is 20 % longer than the outermost circle; its label sits a
  // further 5 % out.
  const double grid_radius = runtime::StoreAsDouble(1.2L * (circles * step));
  const double label_radius = runtime::StoreAsDouble(1.05L * grid_radius);

  for (int k = 0; k <= 35; ++k) {
    const double theta = runtime::StoreAsDouble(kPi * (10 * k) / 180.0L);
    if (k % 3 == 0) {
      plotfile::WriteLabelFlag(out);
      WriteGridLabelPoint(out, settings, label_radius, theta);
      char text[textnum::kIntegerTextCapacity];
      int length = textnum::FormatInteger(10 * k, 5, text);
      WriteTrimmedLabel(out, text, length);
    }
    // The spokes at 0, 90, 180 and 270 degrees are the axes: no style lines.
    const plotfile::GridLine line = k % 9 != 0 ? plotfile::GridLine::kThinSpoke : plotfile::GridLine::kAxis;
    plotfile::WriteGridCurveHead(out, line, kSpokePoints);
    // The centre and the outer end: two points of one direction.
    const Direction direction = TurnedDirection(settings.alt, theta);
    WriteCoordinates(out, 0.0, direction);
    WriteCoordinates(out, grid_radius, direction);
  }
  // A failed write ends the run here rather than leaving a short file behind
  // a success.
  runtime::CheckIoError();

  // The circle labels stand beside the point (0, i * step) of their circle,
  // with or without alt.
  const long double label_x = circles * (0.01L * step);
  const long double label_y_shift = circles * (0.03L * step);
  // Every circle has its points at the same 361 angles, 0 to 360 degrees.
  static Direction directions[361];
  if (settings.num_circles > 0) {
    for (int j = 0; j <= 360; ++j) {
      directions[j] = TurnedDirection(settings.alt, runtime::StoreAsDouble(kPi * j / 180.0L));
    }
  }
  for (int i = 1; i <= settings.num_circles; ++i) {
    runtime::CheckBreakKey();  // thousands of circles take a while
    plotfile::WriteLabelFlag(out);
    runtime::WriteReal(out, label_x);
    runtime::WriteLineEnd(out);
    runtime::WriteReal(out, label_y_shift + step * i);
    runtime::WriteLineEnd(out);
    char text[textnum::kRealTextCapacity];
    int length = textnum::FormatReal(i * step + settings.min, 10, 1, text);
    WriteTrimmedLabel(out, text, length);
    plotfile::WriteGridCurveHead(out, plotfile::GridLine::kCircle, kCirclePoints);
    const double radius = runtime::StoreAsDouble(i * step);
    {
      platform::MaskedFpSection masked;  // the 361 points need no switch each
      for (int j = 0; j <= 360; ++j) WriteCoordinatesMasked(out, radius, directions[j]);
    }
    runtime::CheckIoError();
  }
}

}  // namespace rondelay
