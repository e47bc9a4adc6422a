// plotsvg: draws a scatter plot file (as rondelay writes it) or a plot file
// (rondelay's input) as a standalone SVG picture, a PNG picture or an HTML
// page. The command line is cmdline.h's; the picture is read (reader.h),
// laid out once (layout.h) and rendered (svg.h, png.h, html.h). The picture is written to a
// temporary file in OUTFILE's directory and renamed to OUTFILE only when it
// is complete; on any failure, the break key, SIGTERM, SIGHUP, SIGQUIT or
// SIGPIPE the temporary file is removed and OUTFILE is left as it was. What
// OUTFILE is decides the rest:
//   a symbolic link      its target is replaced (the temporary file beside
//                        the target), the link stays; a link to nothing
//                        creates its target
//   a regular file       replaced, keeping its permissions and (where the
//                        user may give it) its owner; one with other hard
//                        links is written in place once the picture is
//                        complete, so that every name shows it
//   a device, a FIFO     written straight into, never replaced; a socket
//   or a socket          cannot be opened as a file ("device not ready");
//                        a FIFO is opened once it has a reader (the break
//                        key ends the wait)
// A regular file with hard links is written in place in one go: the break
// key pressed meanwhile ends the program (^C, 255) once it is complete. The
// input is read once, so it may be a FIFO (opened once a writer has given it
// data; the break key ends the wait).
// Success prints nothing and ends with 0; a failure prints one line,
// "plotsvg: NAME: line N: MESSAGE" (or without the line part when no line is
// involved), on standard error and ends with 1; the break key ends with 255.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>

#include "conkit/information.h"
#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/outfile.h"
#include "plotsvg/cmdline.h"
#include "plotsvg/html.h"
#include "plotsvg/model.h"
#include "plotsvg/png.h"
#include "plotsvg/reader.h"
#include "plotsvg/svg.h"
#include "runtime/outputfile.h"
#include "runtime/params.h"
#include "runtime/progress.h"
#include "runtime/startup.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace {

// The --help text, also shown (with exit code 1) without parameters.
constexpr std::string_view kHelpText =
    "Usage: plotsvg [OPTIONS] INFILE [OUTFILE]\n"
    "Draws a scatter plot file, as rondelay writes it, or a plot file as an SVG\n"
    "or a PNG picture, or as an HTML page.\n"
    "\n"
    "  INFILE   a scatter plot file or a plot file; - is standard input\n"
    "  OUTFILE  the picture to write; by default INFILE with its extension\n"
    "           replaced by .svg (by .png or .html with --format; standard\n"
    "           output for INFILE -); a name ending in .png gives a PNG\n"
    "           picture, one ending in .html the page; - is standard output\n"
    "\n"
    "Data curves are drawn in colour, the polar grid in grey; a plot file's curves\n"
    "are drawn against the index of their values. Two data curves or more get a\n"
    "legend beside the plot. A curve's points that move its line by less than a\n"
    "tenth of a pixel are left out. Nothing is asked for: without parameters this\n"
    "help is shown. Nothing is printed on success.\n"
    "\n"
    "      --format=svg|png|html  the kind of picture, whatever OUTFILE's name\n"
    "      --width=PIXELS    the picture's width (the height follows); a PNG\n"
    "                        picture is by default twice the SVG's size\n"
    "      --names=LIST      the legend's names of the data curves, separated\n"
    "                        by commas (E-plane,H-plane); the rest are curve N\n"
    "      --exact           keep every point of every curve\n"
    "      --no-legend       leave the legend out\n"
    "      --progress        show the progress line on standard error even when\n"
    "                        it is not a terminal\n"
    "      --no-progress     never show it (by default a read that lasts more\n"
    "                        than about a second shows it on a terminal)\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "Options may stand anywhere; -- ends them.\n"
    "\n"
    "Example: plotsvg antenna_polar.dat antenna_polar.png\n"
    "\n"
    "Exit status: 0 the picture was written; 1 the input could not be read or\n"
    "drawn, or the picture not written (one line on standard error says why);\n"
    "255 Ctrl-C.\n"
    "\n"
    "See plotsvg(1).\n";

using plotsvg::Format;
using plotsvg::kMaxName;
using runtime::Outcome;

constexpr std::uint32_t kWriteBufferSize = 1u << 18;

// One run: the command line, the plot as read, its layout, a PNG file's
// bytes or the page's SVG picture (made whole in memory before any output
// file exists, so that a failure leaves nothing behind), and the output
// file with its buffer and its safe replacement (runtime/outputfile.h; its
// temporary file is one that every stop removes).
struct Run {
  explicit Run(runtime::IoState& state) : io(state), output(state) {}
  runtime::IoState& io;  // the run's, which the console and both files share
  plotsvg::CommandLine line;
  Format format = Format::kSvg;
  plotsvg::DrawOptions options;
  const char* input_name = nullptr;
  const char* output_name = nullptr;
  const char* read_name = nullptr;  // the input itself, or standard input's copy
  char spool_name[32] = "";
  bool standard_out = false;
  plotsvg::Plot plot;
  plotsvg::Layout layout;
  plotsvg::PodArray<char> bytes;
  runtime::ReplacedOutput replacement;
  runtime::TextFile output;
  char write_buffer[kWriteBufferSize];
};

// The break key: asked all along the read and the writes (so the progress
// line ticks here too). Once it is pressed the call that asked stops,
// writing nothing more, and its break comes back to main, which ends the
// run with 255 (the temporary file goes with every end).
bool BreakKeyPressed() {
  runtime::TickProgress();
  return runtime::TakeStop(runtime::ConsoleIo()).ends();
}

void WriteConsole(std::string_view text) {
  runtime::WriteText(runtime::ConsoleOutput(), text);
}

// The input is open: on a terminal (or with --progress) a read that lasts
// shows the share of it read and the rate.
void StartReadProgress(int handle) { runtime::StartProgressOfHandles("plotsvg", handle, -1); }

// Writes "plotsvg: NAME: line N: MESSAGE" (without the parts that are
// empty or 0) to standard error; the run ends with exit code 1.
Outcome Fail(std::string_view name, std::int64_t line, std::string_view message) {
  runtime::EndProgress();  // the message never lands behind the line
  if (name.empty()) {
    std::fprintf(stderr, "plotsvg: %.*s\n", static_cast<int>(message.size()), message.data());
  } else if (line > 0) {
    std::fprintf(stderr, "plotsvg: %.*s: line %lld: %.*s\n", static_cast<int>(name.size()), name.data(),
                 static_cast<long long>(line), static_cast<int>(message.size()), message.data());
  } else {
    std::fprintf(stderr, "plotsvg: %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
                 static_cast<int>(message.size()), message.data());
  }
  return Outcome::Refused(1, {});  // the end removes the temporary file
}

// The message part for an errno of the output's inspection or replacement.
const char* ErrnoText(int err) {
  if (err == ENAMETOOLONG) return "name too long";
  if (err == ELOOP) return "too many levels of links";
  return plotsvg::DosErrorText(static_cast<std::uint16_t>(platform::DosErrorFromErrno(err, false)));
}

// The message part for the DOS error number of a run-time error outcome.
const char* DosText(const Outcome& failed) { return plotsvg::DosErrorText(static_cast<std::uint16_t>(failed.code)); }

Outcome FailWithCode(std::string_view name, const char* what, std::string_view text) {
  char message[224];
  std::snprintf(message, sizeof message, "%s: %.*s", what, static_cast<int>(text.size()), text.data());
  return Fail(name, 0, message);
}

// A picture that could not be drawn: the refusal's message says why; a
// stop ends as it came.
Outcome FailToDraw(std::string_view name, const Outcome& drawn) {
  if (drawn.kind != Outcome::Kind::kRefused) return drawn;
  return FailWithCode(name, "cannot draw", drawn.message);
}

// The command line: --help and --version answered, a refused line ended,
// the progress option noted, the picture's options taken.
Outcome TakeCommandLine(int argc, char** argv, Run& run) {
  const plotsvg::CommandLine& line = run.line;
  plotsvg::ReadCommandLine(argc, argv, run.line);
  if (line.ask == plotsvg::CommandLine::Ask::kHelp) return Outcome::Refused(conkit::ShowHelp("plotsvg", kHelpText), {});
  if (line.ask == plotsvg::CommandLine::Ask::kVersion) return Outcome::Refused(conkit::ShowVersion("plotsvg"), {});
  if (line.error[0] != '\0') return Fail(line.error_name, 0, line.error);
  if (line.progress == plotsvg::CommandLine::Progress::kOn) runtime::NoteOption(runtime::Option::kProgress, 1);
  if (line.progress == plotsvg::CommandLine::Progress::kOff) runtime::NoteOption(runtime::Option::kNoProgress, 1);
  run.format = line.format;
  run.options = line.draw;
  if (run.format == Format::kPng) run.options.default_width = plotsvg::kPngWidth;
  run.input_name = line.input;
  run.output_name = line.output;
  return Outcome::Done();
}

// "-" is standard input or output: standard input is first copied whole
// into an unnamed temporary file (the reader may read it twice), standard
// output is written straight into, and the console's lines go to standard
// error. The output may not be the input.
Outcome OpenStreams(Run& run) {
  if (std::strlen(run.input_name) > kMaxName) return Fail(run.input_name, 0, "name too long");
  if (std::strlen(run.output_name) > kMaxName) return Fail(run.output_name, 0, "name too long");
  const bool standard_in = platform::IsStandardStreamName(run.input_name);
  run.standard_out = platform::IsStandardStreamName(run.output_name);
  if (run.standard_out) platform::ConsoleOutputToError();
  if (!standard_in && !run.standard_out && platform::SameFile(run.input_name, run.output_name)) {
    return Fail(run.output_name, 0, "is the input file; give another output name");
  }
  run.read_name = run.input_name;
  if (!standard_in) return Outcome::Done();
  int spool = -1;
  if (int code = platform::SpoolStandardInput(&spool); code != 0) {
    return FailWithCode(run.input_name, "cannot read", plotsvg::DosErrorText(static_cast<std::uint16_t>(code)));
  }
  if (BreakKeyPressed()) return Outcome::Break();
  std::snprintf(run.spool_name, sizeof run.spool_name, "/proc/self/fd/%d", spool);
  run.read_name = run.spool_name;
  return Outcome::Done();
}

// The input is read whole before any output file exists: a break key that
// ends the program inside a read (an endless input) leaves no file behind.
Outcome ReadInput(Run& run) {
  plotsvg::ReadError error;
  const Outcome read = plotsvg::ReadPlotFile(run.io, run.read_name, run.plot, error, BreakKeyPressed, StartReadProgress);
  // The line measures the read: the input's handle is closed now (and its
  // number may come back for the output file), so it ends here.
  runtime::EndProgress();
  // The break key seen by a refill (a FIFO waiting for data) ends the read
  // as its text's end: the stop is the outcome, not what the read made of it.
  if (const Outcome stop = runtime::PendingStop(run.io); stop.ends()) return stop;
  if (read.kind == Outcome::Kind::kRefused) return Fail(run.input_name, error.line, error.message);
  return read;
}

// Lays the picture out and, for a PNG file, paints it; for the page, draws
// its SVG picture into memory.
Outcome MakePicture(Run& run) {
  if (!plotsvg::LayOut(run.plot, run.options, run.layout)) return Fail(run.output_name, 0, "cannot draw: out of memory");
  Outcome drawn = Outcome::Done();
  if (run.format == Format::kHtml) {
    drawn = plotsvg::WriteSvgToMemory(run.plot, run.layout, run.input_name, run.bytes, BreakKeyPressed);
  } else if (run.format == Format::kPng) {
    drawn = plotsvg::WritePng(run.plot, run.layout, run.bytes, BreakKeyPressed);
  } else {
    return Outcome::Done();
  }
  // A break key pressed after the last curve still ends the run here.
  if (drawn.kind != Outcome::Kind::kBreak && BreakKeyPressed()) return Outcome::Break();
  return FailToDraw(run.output_name, drawn);
}

// The picture's bytes into the open output file: done, or the break that
// stopped the SVG writer.
Outcome PutPicture(Run& run) {
  const std::string_view bytes(run.bytes.data, run.bytes.size);
  if (run.format == Format::kPng) {
    runtime::WriteText(run.output, bytes);
  } else if (run.format == Format::kHtml) {
    plotsvg::WriteHtml(run.plot, run.layout, run.input_name, bytes, run.output);
  } else {
    return plotsvg::WriteSvg(run.plot, run.layout, run.input_name, run.output, BreakKeyPressed);
  }
  return Outcome::Done();
}

// Writes the picture into the file name (the temporary file, or a device,
// FIFO or socket). Errors are reported under the output's name. A FIFO is
// opened only once it has a reader: the wait for one polls the break key.
Outcome WritePicture(Run& run, const char* name) {
  runtime::FetchIoError(run.io);
  runtime::AssignFile(run.output, name);
  runtime::SetTextBuffer(run.output, run.write_buffer, kWriteBufferSize);
  int fifo_hold = -1;
  const int waited = platform::WaitForFifoReader(name, &fifo_hold, BreakKeyPressed);
  if (waited == platform::kCutByStop) return Outcome::Break();
  if (int code = waited; code != 0) {
    return FailWithCode(run.output_name, "cannot create", plotsvg::DosErrorText(static_cast<std::uint16_t>(code)));
  }
  runtime::OpenForWriting(run.output);
  platform::ReleaseFifoHold(fifo_hold);
  if (std::uint16_t code = runtime::FetchIoError(run.io); code != 0) {
    return FailWithCode(run.output_name, "cannot create", plotsvg::DosErrorText(code));
  }
  if (const Outcome put = PutPicture(run); put.ends()) return put;
  // The break key seen by a write (a FIFO's reader slow to take a block):
  // nothing more was written, and nothing replaces the old file. One
  // pressed after the last curve ends the run here, before the last block
  // goes out.
  if (const Outcome stop = runtime::PendingStop(run.io); stop.ends()) return stop;
  if (BreakKeyPressed()) return Outcome::Break();
  // Every write error stays pending until here; the close writes out the
  // last block.
  std::uint16_t code = runtime::FetchIoError(run.io);
  runtime::CloseFile(run.output);
  std::uint16_t close_code = runtime::FetchIoError(run.io);
  if (code == 0) code = close_code;
  if (code != 0) return FailWithCode(run.output_name, "cannot write", plotsvg::DosErrorText(code));
  return Outcome::Done();
}

// The complete picture in the temporary file takes the place of the old
// contents: a file with other names (hard links) is written in place, so
// that they all show it; any other entry is replaced by a rename, a regular
// file's owner and permissions first given to the new one.
Outcome PutInPlace(Run& run) {
  if (BreakKeyPressed()) return Outcome::Break();
  // The write in place is never cut short (every name would show a part):
  // a break key pressed during it ends the program once it is complete.
  const bool in_place = run.replacement.target.kind == platform::OutputKind::kShared;
  const runtime::ReplaceResult finished = runtime::FinishReplacement(run.replacement);
  if (finished.outcome.ends()) {
    if (finished.step == runtime::ReplaceStep::kWriteInPlace) {
      return FailWithCode(run.output_name, "cannot write", DosText(finished.outcome));
    }
    return FailWithCode(run.output_name, "cannot replace", std::strerror(finished.err));
  }
  if (in_place) return runtime::TakeBreakKey();
  return Outcome::Done();
}

// OUTFILE as found: standard output, a device, FIFO or socket is written
// straight into (a link to one included); for anything else the picture
// goes first into a temporary file beside the entry that receives it (a
// link's target).
Outcome WriteOutput(Run& run) {
  if (run.standard_out) return WritePicture(run, run.output_name);
  const runtime::ReplaceResult prepared = runtime::PrepareReplacement(run.replacement, run.output_name, "plotsvg");
  if (prepared.outcome.ends()) {
    if (prepared.step == runtime::ReplaceStep::kInspect) {
      return FailWithCode(run.output_name, "cannot create", ErrnoText(prepared.err));
    }
    if (prepared.err == ENAMETOOLONG) return Fail(run.output_name, 0, "cannot create: name too long");
    return FailWithCode(run.output_name, "cannot create", DosText(prepared.outcome));
  }
  if (const Outcome written = WritePicture(run, runtime::WriteName(run.replacement)); written.ends()) return written;
  if (run.replacement.in_temp) return PutInPlace(run);  // a device, FIFO or socket has it already
  return Outcome::Done();
}

// The whole run after start-up: how it ended, for main to end it with.
Outcome DrawPicture(int argc, char** argv, runtime::IoState& io) {
  if (argc == 1) {
    WriteConsole(kHelpText);
    return Outcome::Refused(1, {});  // as rondelay does
  }
  auto* run = new (std::nothrow) Run(io);  // lives until the program ends
  if (run == nullptr) return Fail("", 0, "out of memory");
  if (const Outcome taken = TakeCommandLine(argc, argv, *run); taken.ends()) return taken;
  if (const Outcome opened = OpenStreams(*run); opened.ends()) return opened;
  if (const Outcome read = ReadInput(*run); read.ends()) return read;
  if (const Outcome made = MakePicture(*run); made.ends()) return made;
  return WriteOutput(*run);
}

}  // namespace

int main(int argc, char** argv) {
  static runtime::IoState io;  // the run's pending I/O error and stop
  runtime::StartProgram(argc, argv, io, false, false);  // reads no key: the terminal is left alone
  runtime::EndRun(DrawPicture(argc, argv, io));
}
