// Whole runs of plotsvg (and of the tools the tests check its output with)
// in a temporary folder: standard input from /dev/null, standard output and
// standard error captured in files, the exit code returned. A run that does
// not end within the time limit is killed and reported (a hang fails).
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace plotsvg_test {

// Each test's folder: plotsvg-XXXXXX under the temporary directory.
struct TempFolder : testsupport::TempFolder {
  TempFolder() : testsupport::TempFolder("plotsvg") {}
};

struct RunResult {
  int exit_code = -1;   // -1: ended by a signal (signal_number tells which)
  int signal_number = 0;
  bool timed_out = false;
  std::string output;   // standard output
  std::string errors;   // standard error
};

struct RunOptions {
  long long file_size_limit = -1;  // RLIMIT_FSIZE for the child, SIGXFSZ ignored
  int time_limit_seconds = 60;
};

// A run started in the background: its process and where its output goes.
struct StartedRun {
  pid_t pid = -1;
  std::string out_name, err_name;
};

// Starts program with arguments in folder (the working directory). Core
// dumps are off in the child, so that a run ended by SIGQUIT leaves no core
// file in the folder.
inline StartedRun StartTool(const TempFolder& folder, const std::string& program,
                            const std::vector<std::string>& arguments, const RunOptions& options = {}) {
  StartedRun run;
  run.out_name = (folder.path.parent_path() / (folder.path.filename().string() + ".out")).string();
  run.err_name = (folder.path.parent_path() / (folder.path.filename().string() + ".err")).string();
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (chdir(folder.path.c_str()) != 0) _exit(126);
    if (!freopen("/dev/null", "r", stdin) || !freopen(run.out_name.c_str(), "w", stdout) ||
        !freopen(run.err_name.c_str(), "w", stderr)) {
      _exit(126);
    }
    if (options.file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit;
      limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(options.file_size_limit);
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    struct rlimit no_core {};
    setrlimit(RLIMIT_CORE, &no_core);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  run.pid = pid;
  return run;
}

// Waits for a started run (killing it after the time limit) and collects it.
inline RunResult FinishTool(const StartedRun& run, const RunOptions& options = {}) {
  RunResult result;
  int status = 0;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    pid_t done = waitpid(run.pid, &status, WNOHANG);
    if (done == run.pid) break;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > options.time_limit_seconds) {
      kill(run.pid, SIGKILL);
      waitpid(run.pid, &status, 0);
      result.timed_out = true;
      break;
    }
    usleep(2000);
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal_number = WTERMSIG(status);
  }
  auto slurp = [](const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(name);
    return text;
  };
  result.output = slurp(run.out_name);
  result.errors = slurp(run.err_name);
  return result;
}

// Runs program with arguments in folder (the working directory).
inline RunResult RunTool(const TempFolder& folder, const std::string& program,
                     const std::vector<std::string>& arguments, const RunOptions& options = {}) {
  return FinishTool(StartTool(folder, program, arguments, options), options);
}

inline RunResult RunPlotsvg(const TempFolder& folder, const std::vector<std::string>& arguments,
                            const RunOptions& options = {}) {
  return RunTool(folder, PLOTSVG_PATH, arguments, options);
}

// True when an executable of that name is on the PATH.
inline bool OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace plotsvg_test
