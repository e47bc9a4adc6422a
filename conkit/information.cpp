// --help and --version, shared by the programs (see information.h).
#include "conkit/information.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/process.h"
#include "runtime/params.h"
#include "textnum/shorttext.h"

#ifndef POLAR_VERSION
#error "POLAR_VERSION (the project's version) is set by the build"
#endif

namespace conkit {
namespace {

constexpr std::string_view kVersion = POLAR_VERSION;
constexpr std::string_view kLicenceLine =
    "Copyright (c) 2026 The rondelay and numfix authors. MIT License.\n";

// Writes the text in one write (so that a reader which stops at its first
// line, as grep -q does, still gets all of it). Returns the exit code: 0
// when it reached standard output, else 1 after the reason on standard
// error.
int WriteInformation(std::string_view program_name, std::string_view text) {
  // A reader that has gone away must give an error to report, not SIGPIPE.
  platform::IgnoreBrokenPipe();
  if (const int error = platform::ConsoleWrite(text.data(), text.size()); error != 0) {
    std::fprintf(stderr, "%.*s: write error: %s\n", static_cast<int>(program_name.size()),
                 program_name.data(), std::strerror(error));
    std::fflush(stderr);
    return 1;
  }
  return 0;
}

// Writes the text; the outcome that ends the run with the write's exit code.
runtime::Outcome ShownInformation(std::string_view program_name, std::string_view text) {
  return runtime::Outcome::Refused(WriteInformation(program_name, text), {});
}

// "rondelay 1.0.0\n" and the licence line; a name is cut to fit.
std::string_view VersionText(std::string_view program_name, char (&out)[160]) {
  const int length = std::snprintf(out, sizeof out, "%.*s %.*s\n%.*s", static_cast<int>(program_name.size()),
                                   program_name.data(), static_cast<int>(kVersion.size()), kVersion.data(),
                                   static_cast<int>(kLicenceLine.size()), kLicenceLine.data());
  return std::string_view(out, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof out - 1));
}

}  // namespace

runtime::Outcome HandleInformationOptions(std::string_view program_name, std::string_view help_text) {
  bool help = false;
  bool version = false;
  if (runtime::OptionsRecognised()) {
    // Anywhere on the command line; of the two, the first given is done.
    const int help_place = runtime::OptionPlace(runtime::Option::kHelp);
    const int version_place = runtime::OptionPlace(runtime::Option::kVersion);
    help = help_place != 0 && (version_place == 0 || help_place < version_place);
    version = version_place != 0 && !help;
  } else if (runtime::ParameterCount() == 1) {
    const textnum::ShortText parameter = runtime::ParameterText(1);
    help = parameter == "--help" || parameter == "-h";
    version = parameter == "--version";
  }
  if (help) return ShownInformation(program_name, help_text);
  if (version) {
    char buffer[160];
    return ShownInformation(program_name, VersionText(program_name, buffer));
  }
  return runtime::Outcome::Done();
}

int ShowHelp(std::string_view program_name, std::string_view help_text) {
  return WriteInformation(program_name, help_text);
}

int ShowVersion(std::string_view program_name) {
  char buffer[160];
  return WriteInformation(program_name, VersionText(program_name, buffer));
}

}  // namespace conkit
