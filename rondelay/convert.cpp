// The curve pass: each data curve of the plot file becomes one polar curve of
// the scatter plot file.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conkit/conkit.h"
#include "platform/console.h"
#include "platform/fpu.h"
#include "plotfile/extract.h"
#include "plotfile/scatter.h"
#include "plotfile/sixbyte.h"
#include "rondelay/rondelay.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"
#include "textnum/elementary.h"
#include "textnum/format.h"

namespace rondelay {
namespace {

using textnum::ShortText;
using runtime::TextFile;
using runtime::WriteLine;

// One curve's values, reused for every curve; nothing is allocated per curve.
double points[kMaxPoints];

// Every curve has the same angles: their directions are worked out while
// the first curve is written and reused for all later ones (the last entry
// is the closing point's). The sine and cosine are the run's dearest step.
Direction directions[kMaxPoints + 1];

// The rest of a rejected data line, shown on the console. On a terminal the
// control characters but tab (codes 0-31 and 127) are shown in caret form
// (Esc as ^[, 127 as ^?), so that a data file cannot send escape sequences
// to the user's terminal; into a pipe or a file the bytes pass unchanged.
void WriteDataLineToConsole(TextFile& con, std::string_view text) {
  if (!platform::StdoutIsTerminal()) {
    WriteLine(con, text);
    return;
  }
  char shown[2 * ShortText::kMax];
  std::size_t n = 0;
  for (char c : text) {
    const unsigned char code = static_cast<unsigned char>(c);
    if ((code < 32 && c != '\t') || code == 127) {
      shown[n++] = '^';
      shown[n++] = static_cast<char>(code ^ 0x40);
    } else {
      shown[n++] = c;
    }
  }
  WriteLine(con, std::string_view(shown, n));
}

void ReadDataLine(TextFile& in, ShortText& line) {
  runtime::ReadText(in, line);
  runtime::SkipLine(in);
}

// How far the data have come: values read so far of all the curves, and the
// values the header announces (its curve count times its points per curve,
// before the grid).
struct DataProgress {
  std::int32_t read;
  std::int32_t announced;
};

// The input ended where a line was still needed: the line
//   "Error: the data file ends after N of M values."
// and exit code 1, with the output left as the halt leaves it (as after an
// invalid data line). A read that failed is no end: its run-time error is
// reported instead.
[[noreturn]] void HaltAtEndOfData(const DataProgress& progress) {
  runtime::CheckIoError();
  TextFile& con = runtime::ConsoleOutput();
  runtime::WriteText(con, "Error: the data file ends after ");
  runtime::WriteInteger(con, progress.read);
  runtime::WriteText(con, " of ");
  runtime::WriteInteger(con, progress.announced);
  WriteLine(con, " values.");
  runtime::HaltProgram(1);
}

// A line that may hold the next value (or be a marker before it). The end
// of the input is its physical end or a Ctrl-Z; a line that stands in the
// file, even an empty one or a last one without its line end, is read.
// After the last line's end (or after a last line without one) the input
// is at its end: no further empty line is made up there.
void ReadValueLine(TextFile& in, ShortText& line, const DataProgress& progress) {
  if (runtime::AtEndOfText(in)) HaltAtEndOfData(progress);
  ReadDataLine(in, line);
}

// Reads the curve's values into points[0 .. count-1]. At most two marker
// lines are passed over before a value; a third goes to ExtractNumber.
// progress.read counts the values of the earlier curves; markers are not
// values, so an input ending after them counts only the values before.
void ReadCurveValues(TextFile& in, int count, DataProgress progress) {
  ShortText line;
  for (int j = 0; j < count; ++j, ++progress.read) {
    ReadValueLine(in, line, progress);
    if (plotfile::IsMarkerLine(line.view())) {
      ReadValueLine(in, line, progress);
      if (plotfile::IsMarkerLine(line.view())) ReadValueLine(in, line, progress);
    }
    std::int16_t error = 0;
    double value = plotfile::ExtractNumber(line, error);
    if (error != 0) {
      // The line is shown as ExtractNumber left it: what followed the number.
      TextFile& con = runtime::ConsoleOutput();
      WriteLine(con, "Error in input data file: the line");
      WriteDataLineToConsole(con, line.view());
      WriteLine(con, "is not a valid number.");
      runtime::HaltProgram(1);
    }
    points[j] = value;
  }
}

// A coordinate: the extended value in the 23-character form and a line end,
// formatted inside the caller's masked section (the text WriteReal writes;
// the section's end clears the flags).
void WriteCoordinateLine(TextFile& out, textnum::Extended value) {
  char text[textnum::kRealTextCapacity];
  const int length = textnum::FormatReal(value, 23, -1, text);
  WriteLine(out, std::string_view(text, static_cast<std::size_t>(length)));
}

// A curve's points, and the closing point of a full turn, inside the
// curve's masked section. The first curve works out the directions, later
// ones reuse them. No operation here can trap (finite doubles and their
// angles, sines and cosines, products within the extended range); the one
// store that can fail, StoreAsDouble of the angle, tests its range itself.
void WriteCurvePoints(TextFile& out, const RunSettings& settings, int n, bool first_curve) {
  const textnum::Extended min_angle = ext::Of(settings.min_angle);
  const textnum::Extended sweep = ext::Sub(ext::Of(settings.max_angle), min_angle);
  const textnum::Extended last = ext::Of(n - 1);
  for (int j = 1; j <= n; ++j) {
    if (first_curve) {
      const textnum::Extended theta = ext::Add(ext::Mul(sweep, ext::Div(ext::Of(j - 1), last)), min_angle);
      directions[j - 1] = TurnedDirection(settings.alt, runtime::StoreAsDouble(theta));
    }
    WriteCoordinatesMasked(out, points[j - 1], directions[j - 1]);
  }
  if (settings.closed) {
    if (first_curve) directions[n] = TurnedDirection(settings.alt, settings.min_angle);
    WriteCoordinatesMasked(out, points[0], directions[n]);
  }
}

}  // namespace

Direction TurnedDirection(bool alt, double theta) {
  // The turned angle is stored as a double; |pi/2 - theta| cannot leave the
  // double range.
  if (!alt) theta = ext::ToDouble(ext::Sub(kHalfPi, ext::Of(theta)));
  // The sine and cosine nearest the exact ones, from one reduction.
  const textnum::SinCosBits both = textnum::SinCosOfBits(ext::Of(theta).Bits());
  return {textnum::Extended::FromBits(both.sine), textnum::Extended::FromBits(both.cosine)};
}

void WriteCoordinatesMasked(TextFile& out, double r, const Direction& direction) {
  const textnum::Extended radius = ext::Of(r);
  WriteCoordinateLine(out, ext::Mul(radius, direction.sine));
  WriteCoordinateLine(out, ext::Mul(radius, direction.cosine));
}

void WriteCoordinates(TextFile& out, double r, const Direction& direction) {
  platform::MaskedFpSection masked;
  WriteCoordinatesMasked(out, r, direction);
}

void WritePolarPoint(TextFile& out, bool alt, double r, double theta) {
  WriteCoordinates(out, r, TurnedDirection(alt, theta));
}

double ScaleValue(double v, const RunSettings& settings) {
  const textnum::Extended factor = ext::Of(settings.scale_factor);
  if (v > 0 || settings.scale_factor == 20.0) {
    // |v| to six bytes, log10 in six-byte precision, back: exact as a double.
    v = plotfile::Log10OfMagnitude(v);
  } else {
    v = runtime::StoreAsDouble(ext::Div(ext::Of(settings.min), factor));
  }
  return runtime::StoreAsDouble(ext::Mul(ext::Of(v), factor));
}

void ConvertCurves(TextFile& in, TextFile& out, const RunSettings& settings,
                   std::int32_t header_point_count) {
  const int n = settings.points_per_curve;
  // The run refuses other counts before the header is written; the buffer
  // is never indexed beyond its 4096 values, whoever calls.
  CheckPointCount(n);

  const textnum::Extended min = ext::Of(settings.min);

  for (int k = 1; k <= settings.curve_count; ++k) {
    // Ctrl-C is acted on between curves too: a conversion writes nothing to
    // the screen, and the break key must not wait for its end.
    runtime::CheckBreakKey();
    conkit::CheckUserInterrupt();

    plotfile::WriteDataCurveHead(out, k, header_point_count);

    {
      // One masked section per curve, from its values to its points, in
      // place of one switch for each number read and written. Inside it no
      // operation traps: TextToReal masks in any case; the logarithm meets
      // only positive finite values; the products, quotients and
      // differences of finite doubles stay within the extended range. Every
      // run-time error here comes from an explicit test (StoreAsDouble's
      // 205, the six-byte range's 205, the log of 0's 207 or 200, the
      // one-value curve's 207) and is the same at the same place as with
      // the traps armed. The key checks and the menu stay outside.
      platform::MaskedFpSection masked;
      ReadCurveValues(in, n, {(k - 1) * n, settings.curve_count * n});

      if (settings.scaled) {
        for (int j = 0; j < n; ++j) points[j] = ScaleValue(points[j], settings);
      }
      for (int j = 0; j < n; ++j) points[j] = runtime::StoreAsDouble(ext::Sub(ext::Of(points[j]), min));
      for (int j = 0; j < n; ++j) {
        if (points[j] < 0) points[j] = 0;
      }

      // A one-value curve spreads its angle over (j - 1) / 0: the invalid
      // operation 0/0, run-time error 207, raised here where the division
      // would fail.
      if (n == 1) runtime::RaiseRuntimeErrorHere(207);
      WriteCurvePoints(out, settings, n, k == 1);
    }

    // Any read or write failure of this curve ends the run here with its
    // run-time error, instead of letting the file end short unnoticed.
    runtime::CheckIoError();
  }
}

}  // namespace rondelay
