// plotsvg's command line (see cmdline.h).
#include "plotsvg/cmdline.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/longopts.h"
#include "textnum/shorttext.h"
#include "platform/fileio.h"

namespace plotsvg {
namespace {

constexpr const char* kUsage = "(usage: plotsvg [OPTIONS] INFILE [OUTFILE])";
constexpr long long kMostPixels = 32767;  // the largest side of a PNG picture

enum Code : int { kFormat = 1, kWidth, kNames, kExact, kNoLegend, kHelp, kVersion, kProgress, kNoProgress };

constexpr platform::LongOption kOptions[] = {
    {"format", true, kFormat}, {"width", true, kWidth},   {"names", true, kNames},     {"exact", false, kExact},
    {"no-legend", false, kNoLegend}, {"help", false, kHelp}, {"version", false, kVersion},
    {"progress", false, kProgress}, {"no-progress", false, kNoProgress},
};

using textnum::EqualsIgnoreCase;

// "pic.png", "PIC.PNG", "a/b.Png" -> true for ".png"; "png", ".png/x" -> false.
bool EndsWith(std::string_view name, std::string_view extension) {
  return name.size() >= extension.size() && EqualsIgnoreCase(name.substr(name.size() - extension.size()), extension);
}

// "antenna.dat" -> "antenna.svg"; "data/run.1/curve" -> "data/run.1/curve.svg";
// ".profile" -> ".profile.svg" (extension ".svg"; ".png", ".html" alike).
// Returns false when the name would be too long.
bool DefaultOutputName(std::string_view input, std::string_view extension, char* out) {
  std::size_t base = input.rfind('/');
  base = base == std::string_view::npos ? 0 : base + 1;
  std::size_t dot = input.rfind('.');
  std::string_view stem = dot != std::string_view::npos && dot > base ? input.substr(0, dot) : input;
  if (stem.size() + extension.size() > kMaxName) return false;
  std::snprintf(out, kMaxName + 1, "%.*s%.*s", static_cast<int>(stem.size()), stem.data(),
                static_cast<int>(extension.size()), extension.data());
  return true;
}

// "1600" -> 1600; "0", "-5", "12px", "99999", "" -> false.
bool ReadPixels(std::string_view text, long long* pixels) {
  if (text.empty() || text.size() > 6) return false;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > kMostPixels) return false;
  *pixels = value;
  return true;
}

[[gnu::format(printf, 2, 3)]] void Refuse(CommandLine& line, const char* format, ...) {
  if (line.error[0] != '\0') return;  // the first refusal is the one told
  va_list args;
  va_start(args, format);
  std::vsnprintf(line.error, sizeof line.error, format, args);
  va_end(args);
}

// What the options leave for the names: the names given (the first two
// kept) and whether a format was asked for.
struct Operands {
  const char* names[2] = {};
  int count = 0;
  bool format_given = false;
};

void TakeName(CommandLine& line, Operands& operands, const char* name) {
  if (operands.count == 2) Refuse(line, "too many parameters %s", kUsage);
  if (operands.count < 2) operands.names[operands.count] = name;
  ++operands.count;
}

void TakeFormat(CommandLine& line, const char* raw) {
  const std::string_view text = raw != nullptr ? raw : "";
  if (EqualsIgnoreCase(text, "svg")) {
    line.format = Format::kSvg;
  } else if (EqualsIgnoreCase(text, "png")) {
    line.format = Format::kPng;
  } else if (EqualsIgnoreCase(text, "html")) {
    line.format = Format::kHtml;
  } else {
    Refuse(line, "unknown format '%.64s' (svg, png, html)", raw);
  }
}

// One step of the long-option parser: a name, an option, or a refusal.
void TakeStep(CommandLine& line, Operands& operands, const platform::OptionStep& step) {
  const std::string_view text = step.text != nullptr ? step.text : "";
  switch (step.code) {
    case platform::kOperand: TakeName(line, operands, step.text); break;
    case kFormat:
      operands.format_given = true;
      TakeFormat(line, step.text);
      break;
    case kWidth:
      if (!ReadPixels(text, &line.draw.width)) {
        Refuse(line, "invalid width '%.64s' (a whole number of pixels from 1 to %lld)", step.text, kMostPixels);
      }
      break;
    case kNames: line.draw.names = text; break;
    case kExact: line.draw.exact = true; break;
    case kNoLegend: line.draw.legend = false; break;
    case kProgress: line.progress = CommandLine::Progress::kOn; break;
    case kNoProgress: line.progress = CommandLine::Progress::kOff; break;
    case 'h':
    case kHelp:
      if (line.ask == CommandLine::Ask::kRun) line.ask = CommandLine::Ask::kHelp;
      break;
    case kVersion:
      if (line.ask == CommandLine::Ask::kRun) line.ask = CommandLine::Ask::kVersion;
      break;
    case platform::kMissingValue: Refuse(line, "option '%.64s' needs a value %s", step.text, kUsage); break;
    default:
      if (step.text != nullptr) {
        Refuse(line, "unknown option '%.64s' %s", step.text, kUsage);
      } else {
        Refuse(line, "unknown option '-%c' %s", step.letter, kUsage);
      }
      break;
  }
}

// The output: OUTFILE (its name choosing the format unless --format did),
// standard output for a filter, or INFILE with the format's extension.
void ChooseOutput(CommandLine& line, const Operands& operands) {
  if (operands.count == 2) {
    line.output = operands.names[1];
    if (!operands.format_given) {
      line.format = EndsWith(line.output, ".png") ? Format::kPng : EndsWith(line.output, ".html") ? Format::kHtml
                                                                                                 : Format::kSvg;
    }
  } else if (platform::IsStandardStreamName(line.input)) {
    line.output = "-";  // a filter: standard input to standard output
  } else {
    const std::string_view extension = line.format == Format::kPng    ? ".png"
                                       : line.format == Format::kHtml ? ".html"
                                                                      : ".svg";
    if (!DefaultOutputName(line.input, extension, line.default_output)) {
      line.error_name = line.input;
      Refuse(line, "name too long");
      return;
    }
    line.output = line.default_output;
  }
}

}  // namespace

// Steps: 1. the options and the names in the order given, the first
// refusal kept; 2. --help or --version, whatever else was given; 3. the
// names; 4. the format, by option or by OUTFILE's name, and the default
// OUTFILE.
void ReadCommandLine(int argc, char** argv, CommandLine& line) {
  Operands operands;
  // Step 1.
  platform::StartOptions();
  int rest = argc;
  for (;;) {
    const platform::OptionStep step =
        platform::NextOption(argc, argv, "h", kOptions, static_cast<int>(std::size(kOptions)), &rest);
    if (step.code == platform::kOptionsEnd) break;
    TakeStep(line, operands, step);
  }
  for (int i = rest; i < argc; ++i) TakeName(line, operands, argv[i]);
  // Step 2.
  if (line.ask != CommandLine::Ask::kRun || line.error[0] != '\0') return;
  // Step 3.
  if (operands.count == 0) {
    Refuse(line, "no input file %s", kUsage);
    return;
  }
  line.input = operands.names[0];
  // Step 4.
  ChooseOutput(line, operands);
}

}  // namespace plotsvg
