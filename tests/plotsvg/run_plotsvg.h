// Whole runs of plotsvg (and of the tools the tests check its output with)
// in a temporary folder: standard input from /dev/null, standard output and
// standard error captured in files, the exit code returned. A run that does
// not end within the time limit is killed and reported (a hang fails).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace plotsvg_test {

// Each test's folder: plotsvg-XXXXXX under the temporary directory.
struct TempFolder : testsupport::TempFolder {
  TempFolder() : testsupport::TempFolder("plotsvg") {}
};

// exit_code -1: ended by a signal (signal_number tells which); output:
// standard output; errors: standard error.
using RunResult = testsupport::ChildResult;

struct RunOptions {
  long long file_size_limit = -1;  // RLIMIT_FSIZE for the child, SIGXFSZ ignored
  int time_limit_seconds = 60;
  long long memory_limit = -1;     // RLIMIT_AS for the child (ulimit -v)
};

// A run started in the background (pid() is its process).
using StartedRun = testsupport::RunningChild;

// Starts program (a path, or a name on the PATH) with arguments in folder
// (the working directory). Core dumps are off in the child, so that a run
// ended by SIGQUIT leaves no core file in the folder.
inline StartedRun StartTool(const TempFolder& folder, const std::string& program,
                            const std::vector<std::string>& arguments, const RunOptions& options = {}) {
  testsupport::ChildRequest request;
  request.argv = {program};
  request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
  request.folder = folder.path.string();
  request.file_size_limit = options.file_size_limit;
  request.core_files = false;
  request.time_limit_seconds = options.time_limit_seconds;
  request.memory_limit = options.memory_limit;
  return testsupport::StartChild(request);
}

// Waits for a started run (killing it after the time limit) and collects it.
inline RunResult FinishTool(StartedRun& run) { return testsupport::FinishChild(run); }

// Runs program with arguments in folder (the working directory).
inline RunResult RunTool(const TempFolder& folder, const std::string& program,
                         const std::vector<std::string>& arguments, const RunOptions& options = {}) {
  StartedRun run = StartTool(folder, program, arguments, options);
  return FinishTool(run);
}

inline RunResult RunPlotsvg(const TempFolder& folder, const std::vector<std::string>& arguments,
                            const RunOptions& options = {}) {
  return RunTool(folder, PLOTSVG_PATH, arguments, options);
}

// True when an executable of that name is on the PATH.
inline bool OnPath(const std::string& name) { return !testsupport::FindOnPath(name).empty(); }

}  // namespace plotsvg_test
