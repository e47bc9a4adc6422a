// Whole runs of the rondelay program in a temporary folder: standard input
// from /dev/null or a pipe of typed answers, standard output and standard
// error captured, the exit code returned. A run that does not end within
// the time limit is killed and reported as such (a hang fails the test).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace rondelay_test {

// Each test's folder: rondelay-XXXXXX under the temporary directory.
struct TempFolder : testsupport::TempFolder {
  TempFolder() : testsupport::TempFolder("rondelay") {}
};

struct RunOptions {
  bool pipe_input = false;     // standard input: a pipe holding typed (else /dev/null)
  std::string typed;
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes for the child, SIGXFSZ ignored
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child
  std::vector<std::string> unset_environment;
  int time_limit_seconds = 60;
};

// exit_code -1: ended by a signal; output: standard output (the console and
// the run-time error line); errors: standard error.
using RunResult = testsupport::ChildResult;

inline RunResult RunRondelay(const TempFolder& folder, const std::vector<std::string>& parameters,
                             const RunOptions& options = {}) {
  testsupport::ChildRequest request;
  request.argv = {RONDELAY_PATH};
  request.argv.insert(request.argv.end(), parameters.begin(), parameters.end());
  request.folder = folder.path.string();
  if (options.pipe_input) request.input = options.typed;
  request.file_size_limit = options.file_size_limit;
  request.set_env = options.environment;
  request.unset_env = options.unset_environment;
  request.time_limit_seconds = options.time_limit_seconds;
  return testsupport::RunChild(request);
}

inline RunResult RunRondelayTyping(const TempFolder& folder,
                                   const std::vector<std::string>& parameters,
                                   const std::string& typed) {
  RunOptions options;
  options.pipe_input = true;
  options.typed = typed;
  return RunRondelay(folder, parameters, options);
}

// The lines of a file written with CR LF line ends. A last line without its
// CR LF, or a bare LF anywhere, shows up as a line holding "<no CR LF>".
inline std::vector<std::string> FileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back("<no CR LF>" + bytes.substr(start));
      break;
    }
    std::string line = bytes.substr(start, end - start);
    if (line.find('\n') != std::string::npos) line = "<no CR LF>" + line;
    lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

// The lines of console text (line ends are "\n" on the console).
inline std::vector<std::string> ConsoleLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Joins lines with CR LF after each: the bytes of a plot file.
inline std::string PlotFile(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

}  // namespace rondelay_test
