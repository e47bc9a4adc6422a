// Whole runs of the numfix program in a temporary folder, with standard
// input from /dev/null or a pipe and standard output captured.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace numfix_test {

// Each test's folder: numfix-XXXXXX under the temporary directory.
struct TempFolder : testsupport::TempFolder {
  TempFolder() : testsupport::TempFolder("numfix") {}
};

struct RunResult {
  int exit_code = -1;  // -1: ended by a signal
  std::string output;  // standard output
  std::string errors;  // standard error
};

inline std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

// Runs numfix in folder with the given parameters. Standard input is
// /dev/null, or a pipe holding typed (closed after it) when typed is given.
// A memory limit (bytes of address space, RLIMIT_AS) is set in the child
// when given.
inline RunResult RunNumfix(const TempFolder& folder, const std::vector<std::string>& parameters,
                           const std::string* typed = nullptr, long long memory_limit = -1) {
  int in_pipe[2] = {-1, -1};
  if (typed != nullptr) {
    if (pipe(in_pipe) != 0) std::abort();
    // The answers are short: they fit in the pipe before the child starts.
    if (write(in_pipe[1], typed->data(), typed->size()) != static_cast<ssize_t>(typed->size()))
      std::abort();
    close(in_pipe[1]);
  }
  int out_pipe[2];
  int err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) std::abort();

  std::vector<std::string> words{NUMFIX_PATH};
  words.insert(words.end(), parameters.begin(), parameters.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t child = fork();
  if (child == 0) {
    int in = typed != nullptr ? in_pipe[0] : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    close(out_pipe[0]);
    close(err_pipe[0]);
    if (chdir(folder.path.c_str()) != 0) _exit(126);
    if (memory_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(memory_limit), static_cast<rlim_t>(memory_limit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (typed != nullptr) close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  RunResult result;
  result.output = ReadAll(out_pipe[0]);  // numfix writes little to the console
  result.errors = ReadAll(err_pipe[0]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

inline RunResult RunNumfixTyping(const TempFolder& folder, const std::vector<std::string>& parameters,
                                 const std::string& typed) {
  return RunNumfix(folder, parameters, &typed);
}

}  // namespace numfix_test
