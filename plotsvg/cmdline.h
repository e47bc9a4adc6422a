// plotsvg's command line: the options, the file names, the kind of picture
// and the default output name.
//
//   plotsvg [--format=svg|png|html] [--width=PIXELS] [--names=LIST]
//           [--exact] [--no-legend] [--progress | --no-progress]
//           INFILE [OUTFILE]
//
// GNU options: anywhere among the names, "--format png" or "--format=png",
// format names in any case, "--" ends them; -h/--help and --version
// anywhere (they win over every other word). OUTFILE defaults to INFILE
// with its extension replaced by that of the format (.svg without
// --format; standard output for INFILE "-"). Without --format the kind
// comes from OUTFILE's name: ".png" a PNG picture, ".html" the HTML page
// (in any case), anything else SVG.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "plotsvg/layout.h"

namespace plotsvg {

enum class Format : std::uint8_t { kSvg, kPng, kHtml };

inline constexpr std::size_t kMaxName = 255;

struct CommandLine {
  enum class Ask : std::uint8_t { kRun, kHelp, kVersion };
  Ask ask = Ask::kRun;
  DrawOptions draw;
  Format format = Format::kSvg;
  // The progress line: by standard error being a terminal, or the later of
  // --progress (on) and --no-progress (off).
  enum class Progress : std::uint8_t { kAuto, kOn, kOff };
  Progress progress = Progress::kAuto;
  const char* input = nullptr;
  const char* output = nullptr;  // points into argv or default_output
  char default_output[kMaxName + 1] = "";
  // What was refused, a message without the program's name:
  //   "unknown format 'jpg' (svg, png, html)"; empty when all is well. name:
  //   the file it concerns ("" for none).
  char error[320] = "";
  const char* error_name = "";
};

// Reads argv into line (nothing else is touched: no file, no output).
void ReadCommandLine(int argc, char** argv, CommandLine& line);

}  // namespace plotsvg
