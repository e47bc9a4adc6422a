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
  if (!settings.alt) theta = ext::ToDouble(ext::Sub(kHalfPi, ext::Of(theta)));
  const textnum::ExtendedBits t = ext::Of(theta).Bits();
  const textnum::Extended radius = ext::Of(r);
  const textnum::Extended shift =
      ext::Mul(ext::Of(settings.num_circles), ext::Mul(ext::kThreeHundredths, ext::Of(settings.step)));
  const textnum::Extended sine = textnum::Extended::FromBits(textnum::SinBits(t));
  const textnum::Extended cosine = textnum::Extended::FromBits(textnum::CosBits(t));
  runtime::WriteReal(out, ext::Sub(ext::Mul(radius, sine), shift));
  runtime::WriteLineEnd(out);
  runtime::WriteReal(out, ext::Mul(radius, cosine));
  runtime::WriteLineEnd(out);
}

void WritePolarGrid(TextFile& out, const RunSettings& settings) {
  const textnum::Extended circles = ext::Of(settings.num_circles);
  const textnum::Extended step = ext::Of(settings.step);
  // Every spoke is 20 % longer than the outermost circle; its label sits a
  // further 5 % out.
  const double grid_radius = StoreAsDouble(ext::Mul(ext::kOnePointTwo, ext::Mul(circles, step)));
  const double label_radius = StoreAsDouble(ext::Mul(ext::kOnePointZeroFive, ext::Of(grid_radius)));

  for (int k = 0; k <= 35; ++k) {
    const double theta = StoreAsDouble(ext::Div(ext::Mul(kPi, ext::Of(10 * k)), ext::k180));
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
  runtime::EndUnlessDone(runtime::IoErrorOutcome());

  // The circle labels stand beside the point (0, i * step) of their circle,
  // with or without alt.
  const textnum::Extended label_x = ext::Mul(circles, ext::Mul(ext::kHundredth, step));
  const textnum::Extended label_y_shift = ext::Mul(circles, ext::Mul(ext::kThreeHundredths, step));
  // Every circle has its points at the same 361 angles, 0 to 360 degrees.
  static Direction directions[361];
  if (settings.num_circles > 0) {
    for (int j = 0; j <= 360; ++j) {
      directions[j] = TurnedDirection(settings.alt, StoreAsDouble(ext::Div(ext::Mul(kPi, ext::Of(j)), ext::k180)));
    }
  }
  for (int i = 1; i <= settings.num_circles; ++i) {
    runtime::EndUnlessDone(runtime::TakeBreakKey());  // thousands of circles take a while
    plotfile::WriteLabelFlag(out);
    runtime::WriteReal(out, label_x);
    runtime::WriteLineEnd(out);
    runtime::WriteReal(out, ext::Add(label_y_shift, ext::Mul(step, ext::Of(i))));
    runtime::WriteLineEnd(out);
    char text[textnum::kRealTextCapacity];
    int length = textnum::FormatReal(ext::Add(ext::Mul(ext::Of(i), step), ext::Of(settings.min)), 10, 1, text);
    WriteTrimmedLabel(out, text, length);
    plotfile::WriteGridCurveHead(out, plotfile::GridLine::kCircle, kCirclePoints);
    const double radius = StoreAsDouble(ext::Mul(ext::Of(i), step));
    {
      platform::MaskedFpSection masked;  // the 361 points need no switch each
      for (int j = 0; j <= 360; ++j) WriteCoordinatesMasked(out, radius, directions[j]);
    }
    runtime::EndUnlessDone(runtime::IoErrorOutcome());
  }
}

}  // namespace rondelay
