// Whole runs of the rondelay program in a temporary folder: standard input
// from /dev/null or a pipe of typed answers, standard output and standard
// error captured, the exit code returned. A run that does not end within
// the time limit is killed and reported as such (a hang fails the test).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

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

struct RunResult {
  int exit_code = -1;       // -1: ended by a signal
  bool timed_out = false;
  std::string output;       // standard output: the console and the run-time error line
  std::string errors;       // standard error
};

inline RunResult RunRondelay(const TempFolder& folder, const std::vector<std::string>& parameters,
                             const RunOptions& options = {}) {
  int in_pipe[2] = {-1, -1};
  if (options.pipe_input && pipe(in_pipe) != 0) std::abort();
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();

  std::vector<std::string> words{RONDELAY_PATH};
  words.insert(words.end(), parameters.begin(), parameters.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    int in = options.pipe_input ? in_pipe[0] : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    if (options.pipe_input) close(in_pipe[1]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (chdir(folder.path.c_str()) != 0) _exit(126);
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    for (const auto& name : options.unset_environment) unsetenv(name.c_str());
    if (options.file_size_limit >= 0) {
      signal(SIGXFSZ, SIG_IGN);  // a write beyond the limit fails with EFBIG instead
      rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                   static_cast<rlim_t>(options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }

  close(out_pipe[1]);
  close(err_pipe[1]);
  if (options.pipe_input) {
    close(in_pipe[0]);
    // Answers are short; a program that ends early must not kill us by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    ssize_t ignored = write(in_pipe[1], options.typed.data(), options.typed.size());
    (void)ignored;
    close(in_pipe[1]);
  }

  RunResult result;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    int ready = poll(fds, 2, 200);
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > options.time_limit_seconds) {
      kill(child, SIGKILL);
      result.timed_out = true;
      break;
    }
    if (ready <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char chunk[8192];
      ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
      if (got > 0) {
        (i == 0 ? result.output : result.errors).append(chunk, static_cast<std::size_t>(got));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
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
