// The curve pass: each data curve of the plot file becomes one polar curve of
// the scatter plot file.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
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
// and exit code 1, with the output left as the end leaves it (as after an
// invalid data line). A read that failed is no end: its run-time error
// comes back instead.
[[gnu::cold, gnu::noinline]] Outcome EndOfData(const TextFile& in, DataProgress progress) {
  if (const Outcome read = runtime::IoErrorOutcome(*in.io); read.ends()) return read;
  TextFile& con = runtime::ConsoleOutput();
  runtime::WriteText(con, "Error: the data file ends after ");
  runtime::WriteInteger(con, progress.read);
  runtime::WriteText(con, " of ");
  runtime::WriteInteger(con, progress.announced);
  WriteLine(con, " values.");
  return Outcome::Refused(1, {});
}

// A data line that holds no number: it is shown as TryExtractNumber left it
// (what followed the number), and the run ends with exit code 1.
[[gnu::cold, gnu::noinline]] Outcome RefuseDataLine(const ShortText& line) {
  TextFile& con = runtime::ConsoleOutput();
  WriteLine(con, "Error in input data file: the line");
  WriteDataLineToConsole(con, line.view());
  WriteLine(con, "is not a valid number.");
  return Outcome::Refused(1, {});
}

// A line that may hold the next value (or be a marker before it), or false
// at the end of the input. The end is its physical end or a Ctrl-Z; a line
// that stands in the file, even an empty one or a last one without its line
// end, is read. After the last line's end (or after a last line without
// one) the input is at its end: no further empty line is made up there.
bool ReadValueLine(TextFile& in, ShortText& line) {
  if (runtime::AtEndOfText(in)) return false;
  ReadDataLine(in, line);
  return true;
}

// A value that is not a plain decimal lying whole in the input buffer (the
// curve loop takes those itself), the input not at its end: its line is
// copied into line, as ReadValueLine reads it. At most two marker lines are
// passed over before the value; a third goes to TryExtractNumber.
Outcome ReadGeneralValue(TextFile& in, ShortText& line, DataProgress progress, double* value) {
  std::string_view buffered;
  if (runtime::TakeBufferedLine(in, buffered)) {
    line.Assign(buffered);
  } else if (!ReadValueLine(in, line)) {
    return EndOfData(in, progress);
  }
  if (plotfile::IsMarkerLine(line.view())) {
    if (!ReadValueLine(in, line)) return EndOfData(in, progress);
    if (plotfile::IsMarkerLine(line.view()) && !ReadValueLine(in, line)) return EndOfData(in, progress);
  }
  const plotfile::ExtractResult extracted = plotfile::TryExtractNumber(line);
  if (extracted.outcome.ends()) return plotfile::HoldsNoNumber(extracted) ? RefuseDataLine(line) : extracted.outcome;
  *value = extracted.value;
  return Outcome::Done();
}

// Reads the curve's values into points[0 .. count-1]. The usual value, a
// plain decimal lying whole in the input buffer (a marker line never is
// one), is converted where it lies; any other takes the general steps.
// earlier.read counts the values of the earlier curves, and j those of
// this one read so far; markers are not values, so an input ending after
// them counts only the values before.
Outcome ReadCurveValues(TextFile& in, int count, DataProgress earlier) {
  ShortText line;
  for (int j = 0; j < count; ++j) {
    // The run of such values that lie whole in the buffer, in one call.
    j += runtime::TakeBufferedPlainDecimals(in, points + j, count - j);
    if (j == count) break;
    // The value the run stopped at, one at a time: the buffer's end, a
    // refill, another shape or the end of the input.
    if (runtime::AtEndOfText(in)) return EndOfData(in, {earlier.read + j, earlier.announced});
    if (runtime::TakeBufferedPlainDecimal(in, &points[j])) continue;
    const Outcome general = ReadGeneralValue(in, line, {earlier.read + j, earlier.announced}, &points[j]);
    if (general.ends()) return general;
  }
  return Outcome::Done();
}

// A point's two lines, x = r * sine and y = r * cosine, each an extended
// product in the 23-character form and a CR LF: kPointBytes characters.
constexpr std::size_t kPointBytes = textnum::kPointLineBytes;

// Points radii[i] at angles[i], i from 0 to count - 1, inside the
// caller's masked section: as many as the output buffer's free room holds
// are formatted straight into it by one call, leaving at least a byte free
// (a buffer that fills goes to the OS at once, which the general writes
// do, point by point, where the room ends or the output is not a disk
// file's buffer). The same bytes, and the same blocks handed to the OS, as
// WriteLine of each coordinate.
void WritePointRun(TextFile& out, const double* radii, const Direction* angles, int count) {
  auto rest = static_cast<std::size_t>(count);
  while (rest != 0) {
    const std::span<char> room = runtime::OutputRoom(out);
    std::size_t fit = room.size() > kPointBytes ? (room.size() - 1) / kPointBytes : 0;
    if (fit == 0) {
      WriteCoordinatesMasked(out, *radii++, *angles++);
      --rest;
      continue;
    }
    if (fit > rest) fit = rest;
    textnum::FormatProductPairLines(radii, angles, fit, room.data());
    runtime::CommitOutput(out, static_cast<std::uint32_t>(fit * kPointBytes));
    radii += fit;
    angles += fit;
    rest -= fit;
  }
}

// A curve's points, and the closing point of a full turn, inside the
// curve's masked section. The first curve works out each direction just
// before its point is written; later ones reuse them in one run. No
// operation here can trap (finite doubles and their angles, sines and
// cosines, products within the extended range); the one store that can
// fail, that of the angle, tests its range itself and stops the points there.
Outcome WriteCurvePoints(TextFile& out, const RunSettings& settings, int n, bool first_curve) {
  if (first_curve) {
    const Real min_angle = settings.min_angle;
    const Real sweep = Real(settings.max_angle) - min_angle;
    const Real last = n - 1;
    for (int j = 0; j < n; ++j) {
      const Real theta = sweep * (Real(j) / last) + min_angle;
      const runtime::StoredDouble angle = runtime::TryStoreAsDouble(theta.value());
      if (angle.outcome.ends()) return angle.outcome;
      directions[j] = TurnedDirection(settings.alt, angle.value);
      WritePointRun(out, points + j, directions + j, 1);
    }
  } else {
    WritePointRun(out, points, directions, n);
  }
  if (settings.closed) {
    if (first_curve) directions[n] = TurnedDirection(settings.alt, settings.min_angle);
    WritePointRun(out, points, directions + n, 1);
  }
  return Outcome::Done();
}

}  // namespace

Direction TurnedDirection(bool alt, double theta) {
  // The turned angle is stored as a double; |pi/2 - theta| cannot leave the
  // double range.
  if (!alt) theta = (constant::kHalfPi - theta).ToDouble();
  // The sine and cosine nearest the exact ones, from one reduction.
  const textnum::SinCosPair both = textnum::SinCos(Real(theta).value());
  return {both.sine, both.cosine};
}

void WriteCoordinatesMasked(TextFile& out, double r, const Direction& direction) {
  char lines[kPointBytes];
  textnum::FormatProductPairLines(&r, &direction, 1, lines);
  WriteLine(out, std::string_view(lines, 23));
  WriteLine(out, std::string_view(lines + 25, 23));
}

void WriteCoordinates(TextFile& out, double r, const Direction& direction) {
  platform::MaskedFpSection masked;
  WriteCoordinatesMasked(out, r, direction);
}

void WritePolarPoint(TextFile& out, bool alt, double r, double theta) {
  WriteCoordinates(out, r, TurnedDirection(alt, theta));
}

namespace {

// A factor of at most 13 significant bits between 2^-500 and 2^500.
[[gnu::always_inline]] inline bool ShortFactor(double factor) {
  const auto bits = std::bit_cast<std::uint64_t>(factor);
  const auto field = static_cast<int>((bits >> 52) & 0x7FF);
  return (bits & ((std::uint64_t{1} << 40) - 1)) == 0 && field >= 1023 - 500 && field <= 1023 + 500;
}

// The settings the arithmetic of every value uses, taken out of the
// settings once: held in registers by the curve loop, where a store to a
// curve value could otherwise be the settings' own and force each to be
// read again for every value.
struct ValueArithmetic {
  double min;
  double scale_factor;
  bool short_factor;   // ShortFactor(scale_factor)
  bool log_of_any;     // scale_factor 20: the logarithm of every value, 0 and negative ones too
};

ValueArithmetic ArithmeticOf(const RunSettings& settings) {
  return {settings.min, settings.scale_factor, ShortFactor(settings.scale_factor), settings.scale_factor == 20.0};
}

// ScaleValue's body, inlined into the curve loop, so that its result
// lives in registers there: the outcome test is one predictable branch.
[[gnu::always_inline]] inline runtime::StoredDouble Scale(double v, const ValueArithmetic& a) {
  if (v > 0 || a.log_of_any) {
    // |v| to six bytes, log10 in six-byte precision, back: exact as a double.
    const plotfile::MagnitudeLog log = plotfile::TryLog10OfMagnitude(v);
    if (log.outcome.ends()) return {0.0, log.outcome};
    v = log.value;
    // The logarithm's 40 significant bits times a factor of at most 13
    // significant bits (10 and 20 have 3, 1 has 1), well inside the double
    // range: the exact product is a double, so the double product is the
    // extended one stored.
    if (a.short_factor) return {v * a.scale_factor, Outcome::Done()};
  } else {
    const runtime::StoredDouble quotient = runtime::TryStoreAsDouble((Real(a.min) / a.scale_factor).value());
    if (quotient.outcome.ends()) return quotient;
    v = quotient.value;
  }
  // The product in extended precision, stored as a double: 205 beyond the
  // double range (only a value of min's path can get there). A logarithm's
  // 40 bits times 10, 20 or 1 are exact: one rounding on the product's bits.
  const textnum::DoubleResult scaled = textnum::MultiplyToDouble(v, a.scale_factor);
  if ((scaled.flags & textnum::kFlagOverflow) != 0) return {0.0, runtime::RuntimeErrorHere(205)};
  return {scaled.value, Outcome::Done()};
}

// The shift (v - min in extended precision, stored as a double: false
// beyond the double range), then the clamp at the centre.
[[gnu::always_inline]] inline bool ShiftAndClamp(double v, const ValueArithmetic& a, double* shifted_value) {
  const textnum::DoubleResult shifted = textnum::SubtractToDouble(v, a.min);
  if ((shifted.flags & textnum::kFlagOverflow) != 0) return false;
  *shifted_value = shifted.value < 0 ? 0 : shifted.value;
  return true;
}

// The scaling of the curve's n values (the logarithmic types), then their
// shift and clamp: a scaling's run-time error comes before any shift's.
Outcome ScaleAndShiftCurve(const ValueArithmetic a, bool scaled, int n) {
  if (scaled) {
    for (int j = 0; j < n; ++j) {
      const runtime::StoredDouble s = Scale(points[j], a);
      if (s.outcome.ends()) return s.outcome;
      points[j] = s.value;
    }
  }
  for (int j = 0; j < n; ++j) {
    if (!ShiftAndClamp(points[j], a, &points[j])) return runtime::RuntimeErrorHere(205);
  }
  return Outcome::Done();
}

}  // namespace

runtime::StoredDouble ScaleValue(double v, const RunSettings& settings) { return Scale(v, ArithmeticOf(settings)); }

Outcome ConvertCurves(TextFile& in, TextFile& out, const RunSettings& settings,
                      std::int32_t header_point_count) {
  const int n = settings.points_per_curve;
  // The run refuses other counts before the header is written; the buffer
  // is never indexed beyond its 4096 values, whoever calls.
  if (const Outcome counted = CheckPointCount(n); counted.ends()) return counted;
  const ValueArithmetic arithmetic = ArithmeticOf(settings);

  for (int k = 1; k <= settings.curve_count; ++k) {
    // Ctrl-C is acted on between curves too: a conversion writes nothing to
    // the screen, and the break key must not wait for its end.
    if (const Outcome key = runtime::TakeStop(*out.io); key.ends()) return key;
    if (const Outcome menu = conkit::CheckUserInterrupt(); menu.ends()) return menu;

    plotfile::WriteDataCurveHead(out, k, header_point_count);

    {
      // One masked section per curve, from its values to its points, in
      // place of one switch for each number read and written. Inside it no
      // operation traps: TextToReal masks in any case; the logarithm meets
      // only positive finite values; the products, quotients and
      // differences of finite doubles stay within the extended range. Every
      // run-time error here comes from an explicit test (a double store's
      // 205, the six-byte range's 205, the log of 0's 207 or 200, the
      // one-value curve's 207) and is the same at the same place as with
      // the traps armed. The key checks and the menu stay outside.
      platform::MaskedFpSection masked;
      if (const Outcome read = ReadCurveValues(in, n, {(k - 1) * n, settings.curve_count * n}); read.ends()) {
        return read;
      }

      if (const Outcome values = ScaleAndShiftCurve(arithmetic, settings.scaled, n); values.ends()) return values;

      // A one-value curve spreads its angle over (j - 1) / 0: the invalid
      // operation 0/0, run-time error 207, found here where the division
      // would fail.
      if (n == 1) return runtime::RuntimeErrorHere(207);
      if (const Outcome written = WriteCurvePoints(out, settings, n, k == 1); written.ends()) return written;
    }

    // Any read or write failure of this curve ends the run here with its
    // run-time error, instead of letting the file end short unnoticed.
    if (const Outcome io = runtime::IoErrorOutcome(*out.io); io.ends()) return io;
  }
  return Outcome::Done();
}

}  // namespace rondelay
