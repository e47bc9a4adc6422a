// The converter's run: help screen, parameters, file checks, the header copy
// and the two passes, and every exit code of the program.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "conkit/conkit.h"
#include "conkit/information.h"
#include "plotfile/header.h"
#include "rondelay/console_choices.h"
#include "rondelay/rondelay.h"
#include "runtime/outputfile.h"
#include "runtime/params.h"
#include "runtime/progress.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace rondelay {
namespace {

using textnum::ShortText;
using runtime::TextFile;

// The --help text; the screen below is the one shown without parameters.
constexpr std::string_view kUsageText =
    "Usage: rondelay [--force] [--atomic] [--progress | --no-progress]\n"
    "                infile outfile output_type min num_circles step\n"
    "                min_angle max_angle [/alt]\n"
    "Converts a plot file into a scatter plot file that draws its curves as a\n"
    "polar plot, with a polar grid of spokes and labelled circles.\n"
    "\n"
    "  infile       the plot file to read (.dat is added to a name without one);\n"
    "               - is standard input (then no parameter may be missing)\n"
    "  outfile      the scatter plot file to write (.dat likewise); an existing\n"
    "               file is replaced only after you answer y; - is standard\n"
    "               output (messages then go to standard error)\n"
    "  output_type  how a value v becomes a radius: 0 v itself (linear),\n"
    "               1 10*log10(v), 2 20*log10(|v|), 3 log10(v)\n"
    "  min          the value at the centre of the plot\n"
    "  num_circles  the number of grid circles (0 or more)\n"
    "  step         the radial distance from one circle to the next\n"
    "  min_angle    the angle of each curve's first point, in degrees\n"
    "  max_angle    the angle of each curve's last point, in degrees\n"
    "  /alt         the alternate orientation (any further parameter with an a)\n"
    "\n"
    "0 degrees lies along +x (to the right) and angles grow counter-clockwise;\n"
    "with /alt, 0 degrees points up (+y) and angles grow clockwise.\n"
    "Parameters missing from the command line are asked for, in the order above.\n"
    "Without any parameter the program shows its help screen, page by page.\n"
    "\n"
    "Options may stand anywhere on the command line; -- ends them (a file named\n"
    "-f is then -- -f, or ./-f anywhere). They are never parameters.\n"
    "  -f, --force    replace an existing outfile without asking (standard\n"
    "                 input is not read)\n"
    "      --atomic   write into a temporary file beside outfile and put it in\n"
    "                 outfile's place only when the run is complete; a run that\n"
    "                 stops leaves outfile as it was\n"
    "      --progress     show the progress line on standard error even when it\n"
    "                     is not a terminal\n"
    "      --no-progress  never show it (by default it is shown on a terminal\n"
    "                     once a run has lasted a second)\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 the output was written; 1 a parameter or the input was\n"
    "refused, the run was halted, or the help screen was shown; 2 to 162 a file\n"
    "error (Runtime error NNN); 200, 205, 207 an arithmetic error; 255 Ctrl-C.\n"
    "\n"
    "See rondelay(1).\n";

constexpr std::string_view kHelpBeforePause[] = {
    "",
    "  Program Rondelay",
    "",
    "  This program reads in a file in plot format and writes out another",
    "  file in scatter plot format which will produce a polar plot.  The",
    "  minimum and maximum angles within the data are entered on the",
    "  command line.",
    "",
    "Command syntax:",
    "  Rondelay infile outfile output_type min num_circles step min_angle max_angle",
    "",
    "Where",
    "      output_type = 0 - linear scale",
    "                    1 - db scale, *10",
    "                    2 - db scale, *20",
    "                    3 - log scale",
    "      min         = The value of the center circle",
    "      num_circles = The number of circles to mark on the plot",
    "      step        = The step size from circle to circle",
    "      min_angle   = The angle to be assigned to the first data point",
    "      max_angle   = The angle to be assigned to the last data point.",
    "                    The angle values are in degrees.",
    "      [/alt]      = Alternate orientation: 0 up, increases clockwise",
    "",
};

constexpr std::string_view kHelpAfterPause[] = {
    "The angles are normally 0 degrees to the left, increasing angle counter-",
    "clockwise.  If /alt is used, then 0 degrees is straight up, and the angle",
    "increses clockwise.",
    "",
};

TextFile& Console() { return runtime::ConsoleOutput(); }

void WriteConsoleLine(std::string_view text) { runtime::WriteLine(Console(), text); }

// "Error: the data file has N <what>; <limit>" and exit code 1.
Outcome RefuseCount(std::int32_t count, std::string_view what, std::string_view limit) {
  runtime::WriteText(Console(), "Error: the data file has ");
  runtime::WriteInteger(Console(), count);
  runtime::WriteText(Console(), what);
  WriteConsoleLine(limit);
  return Outcome::Refused(1, {});
}


// Asks until the answer starts with y or n (either case); n ends the run.
Outcome ConfirmOverwrite(const ShortText& outfile) {
  runtime::WriteText(Console(), outfile.view());
  runtime::WriteText(Console(), " already exists.  Overwrite? (y or n): ");
  for (;;) {
    char answer = runtime::ReadChar(runtime::ConsoleInput());
    // The break key or the end of the input at the question ends the run.
    if (const Outcome stop = runtime::PendingStop(runtime::ConsoleIo()); stop.ends()) return stop;
    runtime::SkipLine(runtime::ConsoleInput());
    if (answer >= 'a' && answer <= 'z') answer = static_cast<char>(answer - 'a' + 'A');
    if (answer == 'Y') return Outcome::Done();
    if (answer == 'N') {
      WriteConsoleLine("Program halted.");
      return Outcome::Refused(1, {});
    }
    runtime::WriteText(Console(), "Please enter y or n: ");
  }
}

}  // namespace

Outcome WriteHelpScreen(bool pause) {
  for (std::string_view line : kHelpBeforePause) WriteConsoleLine(line);
  if (pause) {
    if (const Outcome paused = conkit::TryMorePause(); paused.ends()) return paused;
  }
  for (std::string_view line : kHelpAfterPause) WriteConsoleLine(line);
  return Outcome::Done();
}

bool IsFullTurn(double min_angle_degrees, double max_angle_degrees) {
  const Real sweep = Real(max_angle_degrees) - Real(min_angle_degrees);
  const Real off = textnum::Abs((sweep - constant::k360).value());
  return off < constant::k0_01;
}

runtime::StoredDouble DegreesToRadians(double degrees) {
  return runtime::TryStoreAsDouble((Real(degrees) * constant::kPi / constant::k180).value());
}

namespace {

// Parameters 1-8, by command line or prompt. A name too long to be used
// whole is refused as it is taken: both names come before any file is
// looked at.
Outcome ReadParameters(RunSettings& s) {
  // "-" is standard input or output: no extension; standard input holds
  // the data, so every parameter must be on the command line.
  if (const Outcome named = conkit::TryReadFileNameParam(1, "Enter the input file name: ", ".dat", s.infile, kPromptOptions);
      named.ends()) {
    return named;
  }
  if (conkit::IsStandardStream(s.infile)) {
    if (const Outcome taken = conkit::TryTakeStandardInput(8); taken.ends()) return taken;
  } else {
    conkit::AddDefaultExtension(s.infile, ".dat");
  }
  if (const Outcome named = conkit::TryReadFileNameParam(2, "Enter the output file name: ", ".dat", s.outfile, kPromptOptions);
      named.ends()) {
    return named;
  }
  if (conkit::IsStandardStream(s.outfile)) {
    conkit::TakeStandardOutput();
  } else {
    conkit::AddDefaultExtension(s.outfile, ".dat");
  }
  if (const Outcome type = conkit::ReadIntegerParam(3, "Enter the output type: ", s.output_type); type.ends()) return type;
  if (const Outcome min = conkit::ReadRealParam(4, "Enter the inner circle value: ", s.min); min.ends()) return min;
  if (const Outcome circles = conkit::ReadIntegerParam(5, "Enter the number of circles: ", s.num_circles); circles.ends()) {
    return circles;
  }
  if (const Outcome step = conkit::ReadRealParam(6, "Enter the step size: ", s.step); step.ends()) return step;
  if (const Outcome first = conkit::ReadRealParam(7, "Enter the starting angle (degrees): ", s.min_angle); first.ends()) {
    return first;
  }
  return conkit::ReadRealParam(8, "Enter the ending angle (degrees): ", s.max_angle);
}

// Any later parameter holding an a or A selects the alternate orientation
// (/alt, /ALT, -a, alt); others are ignored without a message. The options
// (--atomic too) are not parameters and never count here.
bool AlternateOrientation() {
  bool alt = false;
  for (int n = 9; n <= runtime::ParameterCount(); ++n) {
    ShortText option = runtime::ParameterText(n);
    for (char c : option.view()) {
      if (c == 'a' || c == 'A') alt = true;
    }
  }
  return alt;
}

// `--force` or `-f`, anywhere on the command line, answers the overwrite
// question with yes before it is asked. As an option it is no parameter,
// so it never selects the alternate orientation.
bool ForceOverwrite() { return runtime::OptionGiven(runtime::Option::kForce); }

// `--atomic`, anywhere on the command line: the output replaces an existing
// file only when the run is complete (runtime/outputfile.h).
bool AtomicReplace() { return runtime::OptionGiven(runtime::Option::kAtomic); }

// "Error: <what>N is not valid." and exit code 1.
Outcome RefuseSetting(std::string_view what, std::int16_t value) {
  runtime::WriteText(Console(), what);
  runtime::WriteInteger(Console(), value);
  WriteConsoleLine(" is not valid.");
  return Outcome::Refused(1, {});
}

// The scaling of the output type, or its refusal.
Outcome ChooseScaling(RunSettings& s) {
  switch (s.output_type) {
    case kLinear: s.scaled = false; break;
    case kDecibel10: s.scaled = true; s.scale_factor = 10.0; break;
    case kDecibel20: s.scaled = true; s.scale_factor = 20.0; break;
    case kLogarithmic: s.scaled = true; s.scale_factor = 1.0; break;
    default: return RefuseSetting("Error: output type ", s.output_type);
  }
  return Outcome::Done();
}

}  // namespace

Outcome GatherSettings(RunSettings& s) {
  if (const Outcome read = ReadParameters(s); read.ends()) return read;
  s.alt = AlternateOrientation();
  // Checked only now, so that a user being prompted answers every prompt.
  if (const Outcome scaling = ChooseScaling(s); scaling.ends()) return scaling;
  // A negative number of circles would lower the header's line count below
  // the curves actually written and turn the spokes around: refused, right
  // after the output type.
  if (s.num_circles < 0) return RefuseSetting("Error: number of circles ", s.num_circles);
  // A negative step is accepted as given: the circles keep their radius
  // |i * step| while their labels count down from min, and spokes and spoke
  // labels point the opposite way. Nothing is lost or out of range.

  s.closed = IsFullTurn(s.min_angle, s.max_angle);
  const runtime::StoredDouble min_angle = DegreesToRadians(s.min_angle);
  if (min_angle.outcome.ends()) return min_angle.outcome;
  s.min_angle = min_angle.value;
  const runtime::StoredDouble max_angle = DegreesToRadians(s.max_angle);
  if (max_angle.outcome.ends()) return max_angle.outcome;
  s.max_angle = max_angle.value;
  return Outcome::Done();
}

Outcome CheckPointCount(std::int32_t point_count) {
  if (point_count > kMaxPoints) {
    return RefuseCount(point_count, " points per line; ", "at most 4096 are allowed.");
  }
  if (point_count < 1) {
    return RefuseCount(point_count, " points per line; ", "at least 1 is needed.");
  }
  return Outcome::Done();
}

Outcome TakeCountsAndAdjustHeader(plotfile::PlotHeader& header, RunSettings& s) {
  // The counts are held in 16 bits in the run; rather than let a larger
  // count wrap around (and index past the point buffer), it is refused.
  if (const Outcome counted = CheckPointCount(header.point_count); counted.ends()) return counted;
  if (header.line_count > kMaxCurves) {
    return RefuseCount(header.line_count, " lines; ", "at most 32767 are allowed.");
  }
  s.curve_count = static_cast<std::int16_t>(header.line_count);
  s.points_per_curve = static_cast<std::int16_t>(header.point_count);

  // The grid's 36 spokes and its circles are further curves of the output;
  // a full turn adds the closing point to every curve.
  header.line_count = header.line_count + 36 + s.num_circles;
  if (s.closed) header.point_count = header.point_count + 1;
  return Outcome::Done();
}

namespace {

// --help or --version, or without any parameter (options such as --force
// alone are none) the help screen: each ends the run.
Outcome ShowInformation() {
  if (const Outcome shown = conkit::HandleInformationOptions("rondelay", kUsageText); shown.ends()) return shown;
  if (runtime::ParameterCount() != 0) return Outcome::Done();
  if (const Outcome paused = WriteHelpScreen(true); paused.ends()) return paused;
  return Outcome::Refused(1, {});
}

// The input must exist, must not be the output, and an existing output is
// replaced only with the user's yes (or --force).
Outcome CheckFiles(const RunSettings& s) {
  const bool standard_in = conkit::IsStandardStream(s.infile);
  const bool standard_out = conkit::IsStandardStream(s.outfile);
  if (!standard_in && !conkit::FileExists(s.infile, kExistenceTest)) {
    runtime::WriteText(Console(), "Error: ");
    runtime::WriteText(Console(), s.infile.view());
    WriteConsoleLine(" does not exist.  Program Halted.");
    return Outcome::Refused(1, {});
  }
  // Writing the output would empty the input before it is read: refused
  // before the overwrite question, whatever path or link names the file.
  if (!standard_in && !standard_out) {
    if (const Outcome same = conkit::TryRefuseSameFile(s.infile, s.outfile); same.ends()) return same;
  }
  if (!standard_out && !ForceOverwrite() && conkit::FileExists(s.outfile, kExistenceTest)) {
    // Standard input holds the data: it cannot answer the question either.
    if (standard_in) {
      WriteConsoleLine(conkit::kParametersOnCommandLine);
      return Outcome::Refused(1, {});
    }
    return ConfirmOverwrite(s.outfile);
  }
  return Outcome::Done();
}

// The run's two files. Both keep their 128-byte blocks as what is seen of
// them, and read and write the OS 256 KiB at a time; standard input and
// output ("-") use their blocks alone, as a device does. With --atomic an
// existing output is replaced only by a complete one.
struct RunFiles {
  explicit RunFiles(runtime::IoState& io) : in(io), out(io) {}
  TextFile in;
  TextFile out;
  runtime::ReplacedOutput replacement;
  bool atomic = false;
};

// Opens both files; a failure is pending for the header's steps to report.
void OpenFiles(const RunSettings& s, RunFiles& files) {
  static char in_blocks[256 * 1024];
  static char out_blocks[256 * 1024];
  const bool standard_in = conkit::IsStandardStream(s.infile);
  const bool standard_out = conkit::IsStandardStream(s.outfile);
  runtime::AssignFile(files.in, s.infile.view());
  if (!standard_in) runtime::SetLargeBuffer(files.in, in_blocks, sizeof in_blocks);
  runtime::OpenForReading(files.in);
  runtime::AssignFile(files.out, s.outfile.view());
  if (!standard_out) runtime::SetLargeBuffer(files.out, out_blocks, sizeof out_blocks);
  files.atomic = !standard_out && AtomicReplace();
  if (files.atomic) {
    runtime::OpenForReplacing(files.out, files.replacement, "rondelay");
  } else {
    runtime::OpenForWriting(files.out);
  }
}

// Reads the input's header and writes it, its counts raised for the grid
// and the closing point.
Outcome CopyHeader(RunFiles& files, plotfile::PlotHeader& header, RunSettings& s) {
  if (const Outcome initial = plotfile::TryInitPlotHeader(header); initial.ends()) return initial;
  if (const Outcome read = plotfile::TryReadPlotHeader(files.in, header); read.ends()) return read;
  if (const Outcome counted = TakeCountsAndAdjustHeader(header, s); counted.ends()) return counted;
  return plotfile::TryWritePlotHeader(files.out, header);
}

// The data curves, then the grid. On a terminal, a run that lasts shows
// its progress: the curve, the share of the input read and the rate, on
// standard error; a run that stops leaves the line as it stands.
Outcome WriteCurvesAndGrid(RunFiles& files, const RunSettings& s, std::int32_t header_point_count) {
  runtime::StartProgress("rondelay", files.in, files.out, "curve", s.curve_count);
  if (const Outcome curves = ConvertCurves(files.in, files.out, s, header_point_count); curves.ends()) return curves;
  if (const Outcome grid = WritePolarGrid(files.out, s); grid.ends()) return grid;
  runtime::EndProgress();
  return Outcome::Done();
}

// The last buffer reaches the disk only at the close: a failure there (or
// in the replacement) is a run-time error too, not a quiet exit code 0.
Outcome CloseFiles(RunFiles& files) {
  runtime::CloseFile(files.in);
  if (files.atomic) {
    runtime::CloseAndReplace(files.out, files.replacement);
  } else {
    runtime::CloseFile(files.out);
  }
  return runtime::IoErrorOutcome(*files.out.io);
}

}  // namespace

Outcome RunConverter(runtime::IoState& io) {
  if (const Outcome shown = ShowInformation(); shown.ends()) return shown;
  RunSettings s;
  if (const Outcome gathered = GatherSettings(s); gathered.ends()) return gathered;
  if (const Outcome checked = CheckFiles(s); checked.ends()) return checked;
  static RunFiles files(io);
  OpenFiles(s, files);
  static plotfile::PlotHeader header;
  if (const Outcome copied = CopyHeader(files, header, s); copied.ends()) return copied;
  if (const Outcome converted = WriteCurvesAndGrid(files, s, header.point_count); converted.ends()) return converted;
  return CloseFiles(files);
}

}  // namespace rondelay
