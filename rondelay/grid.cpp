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
  if (!settings.alt) theta = (constant::kHalfPi - theta).ToDouble();
  const textnum::Extended t = Real(theta).value();
  const Real radius = r;
  const Real shift = Real(settings.num_circles) * (constant::k0_03 * settings.step);
  const Real sine = textnum::Sin(t);
  const Real cosine = textnum::Cos(t);
  runtime::WriteReal(out, (radius * sine - shift).value());
  runtime::WriteLineEnd(out);
  runtime::WriteReal(out, (radius * cosine).value());
  runtime::WriteLineEnd(out);
}

namespace {

// The 36 spokes from the centre, every third with its angle as a label.
Outcome WriteSpokes(TextFile& out, const RunSettings& settings, double grid_radius, double label_radius) {
  for (int k = 0; k <= 35; ++k) {
    const runtime::StoredDouble angle = runtime::TryStoreAsDouble((constant::kPi * Real(10 * k) / constant::k180).value());
    if (angle.outcome.ends()) return angle.outcome;
    const double theta = angle.value;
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
  return runtime::IoErrorOutcome(*out.io);
}

// The circles, each labelled beside its point (0, i * step), with or
// without alt.
Outcome WriteCircles(TextFile& out, const RunSettings& settings) {
  const Real circles = settings.num_circles;
  const Real step = settings.step;
  const Real label_x = circles * (constant::k0_01 * step);
  const Real label_y_shift = circles * (constant::k0_03 * step);
  // Every circle has its points at the same 361 angles, 0 to 360 degrees.
  static Direction directions[361];
  if (settings.num_circles > 0) {
    for (int j = 0; j <= 360; ++j) {
      const runtime::StoredDouble angle = runtime::TryStoreAsDouble((constant::kPi * Real(j) / constant::k180).value());
      if (angle.outcome.ends()) return angle.outcome;
      directions[j] = TurnedDirection(settings.alt, angle.value);
    }
  }
  for (int i = 1; i <= settings.num_circles; ++i) {
    // Thousands of circles take a while: the break key is read between them.
    if (const Outcome key = runtime::TakeStop(*out.io); key.ends()) return key;
    plotfile::WriteLabelFlag(out);
    runtime::WriteReal(out, label_x.value());
    runtime::WriteLineEnd(out);
    runtime::WriteReal(out, (label_y_shift + step * Real(i)).value());
    runtime::WriteLineEnd(out);
    char text[textnum::kRealTextCapacity];
    int length = textnum::FormatReal((Real(i) * step + settings.min).value(), 10, 1, text);
    WriteTrimmedLabel(out, text, length);
    plotfile::WriteGridCurveHead(out, plotfile::GridLine::kCircle, kCirclePoints);
    const runtime::StoredDouble radius = runtime::TryStoreAsDouble((Real(i) * step).value());
    if (radius.outcome.ends()) return radius.outcome;
    {
      platform::MaskedFpSection masked;  // the 361 points need no switch each
      for (int j = 0; j <= 360; ++j) WriteCoordinatesMasked(out, radius.value, directions[j]);
    }
    if (const Outcome circle = runtime::IoErrorOutcome(*out.io); circle.ends()) return circle;
  }
  return Outcome::Done();
}

}  // namespace

Outcome WritePolarGrid(TextFile& out, const RunSettings& settings) {
  const Real circles = settings.num_circles;
  const Real step = settings.step;
  // Every spoke is 20 % longer than the outermost circle; its label sits a
  // further 5 % out.
  const runtime::StoredDouble grid = runtime::TryStoreAsDouble((constant::k1_2 * (circles * step)).value());
  if (grid.outcome.ends()) return grid.outcome;
  const runtime::StoredDouble label = runtime::TryStoreAsDouble((constant::k1_05 * grid.value).value());
  if (label.outcome.ends()) return label.outcome;
  if (const Outcome spokes = WriteSpokes(out, settings, grid.value, label.value); spokes.ends()) return spokes;
  return WriteCircles(out, settings);
}

}  // namespace rondelay
