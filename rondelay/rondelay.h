// The polar converter: reads a plot file and writes a scatter plot file that
// draws its curves as a polar plot, with a polar grid of 36 spokes and
// labelled circles appended.
//
// Numbers: every real the converter stores is a double; every expression is
// evaluated in the software extended arithmetic (textnum::Real, the x87
// 80-bit format, each operation rounded to nearest) and only then stored.
// Coordinates are formatted straight from their extended values, without a
// detour through double.
#pragma once

#include <cstdint>

#include "plotfile/header.h"
#include "textnum/elementary.h"
#include "textnum/extended_arith.h"
#include "textnum/real.h"
#include "textnum/shorttext.h"
#include "runtime/outcome.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace rondelay {

// Every expression is a textnum::Real expression: each operation rounded
// once at 64 bits, in the order written. No expression of the converter can
// raise invalid, zero divide or overflow: its operands are finite doubles,
// small integers and the decimal constants of textnum::constant, whose
// products, quotients, sums and differences stay far inside the extended
// range, and no divisor is 0. Its run-time errors come from explicit tests
// (a double store's 205, the six-byte range's 205, the logarithm of 0's 207
// or 200, the one-value curve's 207).
//
// How the run ends: every step returns a runtime::Outcome (or carries one
// in its result, as runtime::StoredDouble does); a step that ends the run
// has written its message already, and hands its outcome up unchanged to
// main, which ends the run with it (runtime::EndRun). A run-time error is
// located where the step found it.
using textnum::Real;
namespace constant = textnum::constant;
using runtime::Outcome;

// The point buffer holds one curve: at most this many values.
inline constexpr int kMaxPoints = 4096;
// Curve counts are 16-bit signed in the run.
inline constexpr int kMaxCurves = 32767;

// Output types: 0 linear, 1 decibel x10, 2 decibel x20, 3 logarithmic.
inline constexpr int kLinear = 0;
inline constexpr int kDecibel10 = 1;
inline constexpr int kDecibel20 = 2;
inline constexpr int kLogarithmic = 3;

struct RunSettings {
  textnum::ShortText infile;     // with ".dat" added when it had no extension
  textnum::ShortText outfile;
  std::int16_t output_type = 0;
  double min = 0.0;              // value of the centre circle
  std::int16_t num_circles = 0;
  double step = 0.0;             // radial distance between circles
  double min_angle = 0.0;        // degrees while gathered, radians afterwards
  double max_angle = 0.0;
  bool alt = false;              // 0 degrees up, angles clockwise
  bool scaled = false;           // output types 1, 2, 3
  double scale_factor = 0.0;     // 10, 20 or 1; unset for type 0
  bool closed = false;           // the sweep is one full turn
  std::int16_t curve_count = 0;
  std::int16_t points_per_curve = 0;
};

// --- The run's steps (run.cpp) ---------------------------------------------

// The help screen: lines 1-24, the "--more--" pause (Esc ends the run with
// 0: its outcome comes back), lines 25-28. With pause false all 28 lines are
// written at once.
Outcome WriteHelpScreen(bool pause);

// Gathers parameters 1-8 (command line or prompts), refusing a file name
// that does not fit in 255 characters as it is taken, scans the ninth and
// later ones for "a"/"A" (alt), validates the output type and the circle count,
// makes the full-turn test and turns the angles into radians. A refusal
// has written its message and comes back with exit code 1.
Outcome GatherSettings(RunSettings& settings);

// |(max - min) - 360| < 0.01, in extended precision, angles in degrees.
bool IsFullTurn(double min_angle_degrees, double max_angle_degrees);
// angle * pi / 180, pi multiplied first, stored as a double (the outcome
// of the store comes along).
runtime::StoredDouble DegreesToRadians(double degrees);

// Sets curve_count and points_per_curve from the header as read, refusing
// counts the run cannot hold, then raises the header's counts for the grid
// curves and the closing point. A refusal has written its message and
// comes back with exit code 1; the header is then unchanged.
Outcome TakeCountsAndAdjustHeader(plotfile::PlotHeader& header, RunSettings& settings);

// A point count outside 1 to 4096 cannot be converted: the point buffer holds
// 4096 values, and a curve of no values has no first point to close with.
// Writes
// "Error: the data file has N points per line; at most 4096 are allowed."
// (or "...; at least 1 is needed.") and comes back refused with exit code 1.
Outcome CheckPointCount(std::int32_t point_count);

// The whole program after start-up: how its run ended, for main to end it
// with (done: exit code 0). io: the run's I/O state, which StartProgram gave
// the console; the two files get it too.
Outcome RunConverter(runtime::IoState& io);

// --- The curve pass (convert.cpp) ------------------------------------------

// The sine and cosine of a point's angle after the orientation rule: of
// pi/2 - theta (stored as a double) without alt, of theta itself with alt;
// each the extended value nearest the exact one (textnum's pair, so that a
// run of points goes to the formatting as it lies).
using Direction = textnum::SinCosPair;
Direction TurnedDirection(bool alt, double theta);

// The x line r * sine and the y line r * cosine, extended products written
// in the 23-character form.
// One masked section for the pair. WriteCoordinatesMasked writes the same
// two lines inside the caller's platform::MaskedFpSection, for loops of points.
void WriteCoordinates(runtime::TextFile& out, double r, const Direction& direction);
void WriteCoordinatesMasked(runtime::TextFile& out, double r, const Direction& direction);

// The x line r*sin(theta') and the y line r*cos(theta'), where theta' is
// pi/2 - theta (stored as a double) without alt and theta with alt. Each
// coordinate is an extended product written in the 23-character form.
void WritePolarPoint(runtime::TextFile& out, bool alt, double r, double theta);

// Scales one value for output types 1-3 (step 6 of a curve): the six-byte
// log10 of |v| times the factor; for v <= 0 with types 1 and 3, min itself
// (as min / factor * factor). Each intermediate is stored as a double; a
// failed store (205) or the logarithm of 0 (207 or 200) comes back as the
// outcome.
runtime::StoredDouble ScaleValue(double v, const RunSettings& settings);

// All data curves: head lines, values, scaling, shift, clamp, points, and the
// closing point of a full turn. header_point_count is the adjusted header's
// point count, written as the count line of curves 2 and up. Comes back
// refused with exit code 1, its message written, at a data line without a
// number, and at the end of the input (or a Ctrl-Z) before all values are
// read:
//   2 curves of 361 values, 700 given -> "Error: the data file ends after 700 of 722 values."
// and with the run-time error, the break key or the menu's end that stopped
// it otherwise.
Outcome ConvertCurves(runtime::TextFile& in, runtime::TextFile& out, const RunSettings& settings,
                      std::int32_t header_point_count);

// --- The grid pass (grid.cpp) ----------------------------------------------

// A spoke label position: like WritePolarPoint, with
// num_circles * (0.03 * step) taken off the x coordinate.
void WriteGridLabelPoint(runtime::TextFile& out, const RunSettings& settings, double r,
                         double theta);

// The 36 spoke blocks, then num_circles circle blocks; a failed store or
// write, or the break key, stops it with its outcome.
Outcome WritePolarGrid(runtime::TextFile& out, const RunSettings& settings);

}  // namespace rondelay
