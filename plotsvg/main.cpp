// plotsvg: draws a scatter plot file (as rondelay writes it) or a plot file
// (rondelay's input) as a standalone SVG picture, as a PNG picture or as an
// interactive HTML page.
//
//   plotsvg [--format=svg|png|html] [--exact] [--no-legend] INFILE [OUTFILE]
//
// OUTFILE defaults to INFILE with its extension replaced by .svg (.svg
// appended when it has none; .png with --format=png, .html with
// --format=html). The picture is a PNG file with --format=png, or without
// --format when OUTFILE ends in ".png" (in any case); the page likewise with
// --format=html or ".html"; an SVG file otherwise. The picture is written to a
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
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "conkit/information.h"
#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/outfile.h"
#include "plotsvg/html.h"
#include "plotsvg/model.h"
#include "plotsvg/png.h"
#include "plotsvg/reader.h"
#include "plotsvg/svg.h"
#include "runtime/startup.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace {

// The --help text, also shown (with exit code 1) without parameters.
constexpr std::string_view kHelpText =
    "Usage: plotsvg [OPTIONS] INFILE [OUTFILE]\n"
    "Draws a scatter plot file, as rondelay writes it, or a plot file as an SVG\n"
    "or a PNG picture, or as an HTML page that reads, zooms and pans it.\n"
    "\n"
    "  INFILE   a scatter plot file or a plot file; - is standard input\n"
    "  OUTFILE  the picture to write; by default INFILE with its extension\n"
    "           replaced by .svg (by .png or .html with --format; standard\n"
    "           output for INFILE -); a name ending in .png gives a PNG\n"
    "           picture, one ending in .html the page; - is standard output\n"
    "\n"
    "Data curves are drawn in colour, the polar grid in grey; a plot file's curves\n"
    "are drawn against the index of their values. Two data curves or more get a\n"
    "legend. A curve's points that move its line by less than a tenth of a pixel\n"
    "are left out. Nothing is asked for: without\n"
    "parameters this help is shown. Nothing is printed on success.\n"
    "\n"
    "      --format=svg|png|html  the kind of picture, whatever OUTFILE's name\n"
    "      --exact           keep every point of every curve\n"
    "      --no-legend       leave the legend out\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Example: plotsvg antenna_polar.dat antenna_polar.png\n"
    "\n"
    "Exit status: 0 the picture was written; 1 the input could not be read or\n"
    "drawn, or the picture not written (one line on standard error says why);\n"
    "255 Ctrl-C.\n"
    "\n"
    "See plotsvg(1).\n";

constexpr std::size_t kMaxName = 255;
constexpr std::uint32_t kWriteBufferSize = 1u << 18;
char write_buffer[kWriteBufferSize];

// The temporary file, once created; fatal signals remove it as well.
char temp_name[kMaxName + 1];
bool temp_created = false;
platform::OutputTarget target;

plotsvg::Plot plot;
runtime::TextFile output;

// kByName: PNG when OUTFILE ends in ".png", the page when it ends in ".html"
// (in any case), else SVG.
enum class Format : std::uint8_t { kByName, kSvg, kPng, kHtml };
Format format = Format::kByName;
plotsvg::DrawOptions options;

void RemoveTemp() {
  if (!temp_created) return;
  platform::RemoveFile(temp_name);
  platform::RemoveOnFatalSignal(nullptr);
  temp_created = false;
}

// The break key: the temporary file goes before the program ends with 255.
void PollBreak() {
  if (platform::BreakPending()) {
    RemoveTemp();
    runtime::CheckBreakKey();
  }
}

void WriteConsole(std::string_view text) {
  runtime::WriteText(runtime::ConsoleOutput(), text);
}

[[noreturn]] void Fail(std::string_view name, std::int64_t line, std::string_view message) {
  RemoveTemp();
  if (name.empty()) {
    std::fprintf(stderr, "plotsvg: %.*s\n", static_cast<int>(message.size()), message.data());
  } else if (line > 0) {
    std::fprintf(stderr, "plotsvg: %.*s: line %lld: %.*s\n", static_cast<int>(name.size()), name.data(),
                 static_cast<long long>(line), static_cast<int>(message.size()), message.data());
  } else {
    std::fprintf(stderr, "plotsvg: %.*s: %.*s\n", static_cast<int>(name.size()), name.data(),
                 static_cast<int>(message.size()), message.data());
  }
  runtime::HaltProgram(1);
}

// "antenna.dat" -> "antenna.svg"; "data/run.1/curve" -> "data/run.1/curve.svg";
// ".profile" -> ".profile.svg" (extension ".svg"; ".png", ".html" alike). Returns
// false when the name would be too long.
bool DefaultOutputName(std::string_view input, const char* extension, char* out) {
  std::size_t base = input.rfind('/');
  base = base == std::string_view::npos ? 0 : base + 1;
  std::size_t dot = input.rfind('.');
  std::string_view stem = dot != std::string_view::npos && dot > base ? input.substr(0, dot) : input;
  if (stem.size() + std::strlen(extension) > kMaxName) return false;
  std::snprintf(out, kMaxName + 1, "%.*s%s", static_cast<int>(stem.size()), stem.data(), extension);
  return true;
}

// Whether name ends in extension (".png", lower case) in any case:
// "pic.png", "PIC.PNG", "a/b.Png" -> true; "pic.svg", "png", ".png/x" -> false.
bool EndsWith(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  std::string_view end = name.substr(name.size() - extension.size());
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < end.size(); ++i) {
    if (lower(end[i]) != extension[i]) return false;
  }
  return true;
}

// The parameters: the options below anywhere up to a parameter "--", which
// ends them; every other parameter names a file (as in the other programs,
// "--help" beside another parameter is a file name, and so is any word that
// is none of these options). A third name is reported and ends the program.
struct CommandLine {
  plotsvg::DrawOptions draw;
  Format format = Format::kByName;
  const char* names[2] = {};
  int name_count = 0;
};

CommandLine TakeOptions(int argc, char** argv) {
  CommandLine line;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (!options_end && word.size() > 2 && word.substr(0, 2) == "--") {
      if (word == "--exact") {
        line.draw.exact = true;
      } else if (word == "--no-legend") {
        line.draw.legend = false;
      } else if (word == "--format=svg") {
        line.format = Format::kSvg;
      } else if (word == "--format=png") {
        line.format = Format::kPng;
      } else if (word == "--format=html") {
        line.format = Format::kHtml;
      } else {
        word = {};
      }
      if (!word.empty()) continue;
    }
    if (!options_end && word == "--") {
      options_end = true;
      continue;
    }
    if (line.name_count == 2) Fail("", 0, "too many parameters (usage: plotsvg [OPTIONS] INFILE [OUTFILE])");
    line.names[line.name_count++] = argv[i];
  }
  return line;
}

// Creates the temporary file beside path (in its directory), under a name
// no entry has yet: ".NAME.XXXXXX.tmp", or ".plotsvg.XXXXXX.tmp" when that
// would pass 255 characters. Returns 0, or a DOS error number; 0 with an
// empty temp_name when no name fits.
int CreateTemp(std::string_view path) {
  std::size_t base = path.rfind('/');
  base = base == std::string_view::npos ? 0 : base + 1;
  std::string_view dir = path.substr(0, base);
  std::string_view file = path.substr(base);
  std::uint64_t seed = static_cast<std::uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  seed ^= reinterpret_cast<std::uintptr_t>(&seed);
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    unsigned tag = static_cast<unsigned>(seed >> 40) & 0xFFFFFF;
    int n = std::snprintf(temp_name, sizeof temp_name, "%.*s.%.*s.%06x.tmp", static_cast<int>(dir.size()),
                          dir.data(), static_cast<int>(file.size()), file.data(), tag);
    if (n < 0 || static_cast<std::size_t>(n) > kMaxName) {
      n = std::snprintf(temp_name, sizeof temp_name, "%.*s.plotsvg.%06x.tmp", static_cast<int>(dir.size()),
                        dir.data(), tag);
      if (n < 0 || static_cast<std::size_t>(n) > kMaxName) {
        temp_name[0] = '\0';
        return 0;
      }
    }
    int code = platform::CreateRemovableFile(temp_name);
    if (code == 0) {
      temp_created = true;
      return 0;
    }
    if (code != 80) return code;  // 80: the name is taken, try another
  }
  return 80;
}

// The message part for an errno of the output's inspection or replacement.
const char* ErrnoText(int err) {
  if (err == ENAMETOOLONG) return "name too long";
  if (err == ELOOP) return "too many levels of links";
  return plotsvg::DosErrorText(static_cast<std::uint16_t>(platform::DosErrorFromErrno(err, false)));
}

[[noreturn]] void FailWithCode(std::string_view name, const char* what, const char* text) {
  char message[224];
  std::snprintf(message, sizeof message, "%s: %s", what, text);
  Fail(name, 0, message);
}

// A PNG picture is made whole in memory before any output file exists (a
// failure leaves nothing behind): the SVG bytes, then the PNG drawn from
// them.
plotsvg::PodArray<char> svg_bytes;
plotsvg::PodArray<char> png_bytes;

void MakePng(std::string_view input_name, std::string_view output_name) {
  plotsvg::PictureSize size;
  if (!plotsvg::WriteSvgToMemory(plot, input_name, svg_bytes, PollBreak, options, &size)) {
    Fail(output_name, 0, "cannot draw: out of memory");
  }
  PollBreak();
  const char* problem = plotsvg::RenderPng(svg_bytes.data, svg_bytes.size, size, png_bytes);
  PollBreak();
  if (problem != nullptr) FailWithCode(output_name, "cannot draw", problem);
}

// Writes the picture into the file name (the temporary file, or a device,
// FIFO or socket). Errors are reported under output_name. A FIFO is opened
// only once it has a reader: the wait for one polls the break key.
void WritePicture(const char* name, std::string_view input_name, std::string_view output_name) {
  runtime::FetchIoError();
  runtime::AssignFile(output, name);
  runtime::SetTextBuffer(output, write_buffer, kWriteBufferSize);
  int fifo_hold = -1;
  if (int code = platform::WaitForFifoReader(name, &fifo_hold, PollBreak); code != 0) {
    FailWithCode(output_name, "cannot create", plotsvg::DosErrorText(static_cast<std::uint16_t>(code)));
  }
  runtime::OpenForWriting(output);
  platform::ReleaseFifoHold(fifo_hold);
  if (std::uint16_t code = runtime::FetchIoError(); code != 0) {
    FailWithCode(output_name, "cannot create", plotsvg::DosErrorText(code));
  }
  if (format == Format::kPng) {
    runtime::WriteText(output, std::string_view(png_bytes.data, png_bytes.size));
  } else if (format == Format::kHtml) {
    if (!plotsvg::WriteHtml(plot, input_name, output, PollBreak, options)) {
      Fail(output_name, 0, "cannot draw: out of memory");
    }
  } else {
    plotsvg::WriteSvg(plot, input_name, output, PollBreak, options);
  }
  // Every write error stays pending until here; the close writes out the
  // last block.
  std::uint16_t code = runtime::FetchIoError();
  runtime::CloseFile(output);
  std::uint16_t close_code = runtime::FetchIoError();
  if (code == 0) code = close_code;
  if (code != 0) FailWithCode(output_name, "cannot write", plotsvg::DosErrorText(code));
}

// The complete picture in the temporary file takes the place of the old
// contents: a file with other names (hard links) is written in place, so
// that they all show it; any other entry is replaced by a rename, a regular
// file's owner and permissions first given to the new one.
void PutInPlace(std::string_view output_name) {
  PollBreak();
  if (target.kind == platform::OutputKind::kShared) {
    // The write in place is never cut short (every name would show a part):
    // a break key pressed during it ends the program once it is complete.
    if (int code = platform::WriteInPlace(temp_name, target.path); code != 0) {
      FailWithCode(output_name, "cannot write", plotsvg::DosErrorText(static_cast<std::uint16_t>(code)));
    }
    RemoveTemp();
    runtime::CheckBreakKey();
    return;
  }
  if (target.kind == platform::OutputKind::kRegular) {
    if (int err = platform::CopyOwnerAndMode(temp_name, target); err != 0) {
      FailWithCode(output_name, "cannot replace", std::strerror(err));
    }
  }
  if (int err = platform::ReplaceEntry(temp_name, target.path); err != 0) {
    FailWithCode(output_name, "cannot replace", std::strerror(err));
  }
  platform::RemoveOnFatalSignal(nullptr);
  temp_created = false;
}

// OUTFILE as found: a device, FIFO or socket is written straight into (a
// link to one included); for anything else the picture goes first into a
// temporary file beside the entry that receives it (a link's target).
// "-" is standard input or output: standard input is first copied whole
// into an unnamed temporary file (the reader may read it twice), standard
// output is written straight into, and the console's lines go to standard
// error.
[[noreturn]] void Run(const char* input_name, const char* output_name) {
  if (std::strlen(input_name) > kMaxName) Fail(input_name, 0, "name too long");
  if (std::strlen(output_name) > kMaxName) Fail(output_name, 0, "name too long");
  const bool standard_in = platform::IsStandardStreamName(input_name);
  const bool standard_out = platform::IsStandardStreamName(output_name);
  if (standard_out) platform::ConsoleOutputToError();
  if (!standard_in && !standard_out && platform::SameFile(input_name, output_name)) {
    Fail(output_name, 0, "is the input file; give another output name");
  }

  char spool_name[32];
  const char* read_name = input_name;
  if (standard_in) {
    int spool = -1;
    if (int code = platform::SpoolStandardInput(&spool); code != 0) {
      FailWithCode(input_name, "cannot read", plotsvg::DosErrorText(static_cast<std::uint16_t>(code)));
    }
    PollBreak();
    std::snprintf(spool_name, sizeof spool_name, "/proc/self/fd/%d", spool);
    read_name = spool_name;
  }

  // The input is read whole before any output file exists: a break key that
  // ends the program inside a read (an endless input) leaves no file behind.
  plotsvg::ReadError error;
  if (!plotsvg::ReadPlotFile(read_name, plot, error, PollBreak)) {
    Fail(input_name, error.line, error.message);
  }
  if (format == Format::kPng) MakePng(input_name, output_name);
  if (standard_out) {
    WritePicture(output_name, input_name, output_name);
    runtime::HaltProgram(0);
  }

  if (int err = platform::InspectOutput(output_name, &target); err != 0) {
    FailWithCode(output_name, "cannot create", ErrnoText(err));
  }
  if (target.kind == platform::OutputKind::kStream) {
    WritePicture(output_name, input_name, output_name);
    runtime::HaltProgram(0);
  }
  if (int code = CreateTemp(target.path); code != 0) {
    FailWithCode(output_name, "cannot create", plotsvg::DosErrorText(static_cast<std::uint16_t>(code)));
  }
  if (temp_name[0] == '\0') Fail(output_name, 0, "cannot create: name too long");
  WritePicture(temp_name, input_name, output_name);
  PutInPlace(output_name);
  runtime::HaltProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
  runtime::StartProgram(argc, argv, false, false);  // reads no key: the terminal is left alone
  // As in the other programs, --help (or -h) and --version are options only
  // as the lone parameter; elsewhere they name files (./--help always does).
  conkit::HandleInformationOptions("plotsvg", kHelpText);
  if (argc == 1) {
    // Like rondelay: no parameters show the help, with exit code 1.
    WriteConsole(kHelpText);
    runtime::HaltProgram(1);
  }
  CommandLine line = TakeOptions(argc, argv);
  if (line.name_count == 0) Fail("", 0, "no input file (usage: plotsvg [OPTIONS] INFILE [OUTFILE])");
  const char* input_name = line.names[0];
  const char* output_name;
  char default_output[kMaxName + 1];
  if (line.name_count == 2) {
    output_name = line.names[1];
  } else if (platform::IsStandardStreamName(input_name)) {
    output_name = "-";  // a filter: standard input to standard output
  } else {
    const char* extension = line.format == Format::kPng ? ".png" : line.format == Format::kHtml ? ".html" : ".svg";
    if (!DefaultOutputName(input_name, extension, default_output)) Fail(input_name, 0, "name too long");
    output_name = default_output;
  }
  if (line.format == Format::kByName) {
    line.format = EndsWith(output_name, ".png")    ? Format::kPng
                  : EndsWith(output_name, ".html") ? Format::kHtml
                                                   : Format::kSvg;
  }
  options = line.draw;
  format = line.format;
  Run(input_name, output_name);
}
