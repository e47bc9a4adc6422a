// What a child needs to start a program, built before the fork so that the
// child only calls what is safe between fork and exec. Shared by the child
// runner (process.h) and the pseudo-terminal driver (ptydriver.h).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ExecImage {
  std::vector<std::string> strings_argv, strings_env;
  std::vector<char*> argv, envp;

  // The environment is the test's own, less unset_env, with set_env added.
  ExecImage(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::pair<std::string, std::string>>& set_env,
            const std::vector<std::string>& unset_env);
  ExecImage(const ExecImage&) = delete;
  ExecImage& operator=(const ExecImage&) = delete;
};

struct ChildSetup {
  std::string folder;              // the working directory; empty: unchanged
  long long file_size_limit = -1;  // RLIMIT_FSIZE, SIGXFSZ ignored
  long long memory_limit = -1;     // RLIMIT_AS
  bool core_files = true;          // false: RLIMIT_CORE 0
  bool file_size_signal = false;   // true: SIGXFSZ keeps its default action
};

// In the child: default signal dispositions, nothing blocked, the setup,
// then the program (exit code 126 when the folder cannot be entered, 127
// when the program cannot be started).
[[noreturn]] void ExecChild(const ExecImage& image, const ChildSetup& setup);

}  // namespace testsupport
