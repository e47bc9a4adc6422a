// Child processes for the tests: one runner for every program the tests
// start (the programs under test, probes, outside tools) and for a piece of
// test code run in a process of its own.
//
//   RunChild({.argv = {NUMFIX_PATH, "in.dat"}, .folder = dir})
//     -> {exit_code 0, output "...", errors ""}
//   a run still going after time_limit_seconds -> killed: {timed_out, signal_number 9}
//
// The child starts with default signal dispositions and nothing blocked (as
// from a shell), in `folder`, with standard input from /dev/null, from the
// bytes of `input` (a pipe fed while the child runs, then closed) or from
// `input_file`. Standard output and standard error are captured whole; once
// the child has ended, what its own children still hold open is not waited
// for. Only this folder (tests/support) talks to the OS.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

struct ChildRequest {
  std::vector<std::string> argv;  // argv[0]: a path, or a name looked up on PATH
  std::string folder;             // the working directory; empty: the test's own
  std::optional<std::string> input;  // standard input: these bytes through a pipe
  std::string input_file;            // or this file; neither: /dev/null
  bool keep_input_open = false;      // the pipe stays open until the child ends
  std::vector<std::pair<std::string, std::string>> set_env;
  std::vector<std::string> unset_env;
  long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  bool file_size_signal = false;   // true: SIGXFSZ keeps its default action (as after ulimit -f)
  long long memory_limit = -1;     // RLIMIT_AS in bytes
  bool core_files = true;          // false: RLIMIT_CORE 0 (a SIGQUIT leaves no core)
  int time_limit_seconds = 60;     // then SIGKILL, and timed_out is set
  // Sees the standard output gathered so far and the child's pid after each read.
  std::function<void(const std::string& output, int pid)> watch;
};

struct ChildResult {
  int exit_code = -1;     // -1: did not exit (ended by a signal, or never started)
  int signal_number = 0;  // the signal that ended it, 0 if none
  bool timed_out = false;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// A child started and not yet collected.
class RunningChild {
 public:
  RunningChild() = default;
  RunningChild(RunningChild&& other) noexcept;
  RunningChild& operator=(RunningChild&&) = delete;
  ~RunningChild();  // kills (SIGKILL) and reaps a child never collected
  int pid() const { return pid_; }

 private:
  friend RunningChild StartChild(const ChildRequest& request);
  friend ChildResult FinishChild(RunningChild& child);
  friend bool StopAndWait(RunningChild& child);
  friend RunningChild StartInChild(const std::function<void()>& body, int time_limit_seconds);
  friend struct Gatherer;
  struct Pipes {
    int in = -1, out = -1, err = -1;
  };
  int pid_ = -1;
  Pipes pipes_;
  ChildRequest request_;
  std::size_t fed_ = 0;  // bytes of the input written so far
  std::optional<int> ended_;  // the wait status, once reaped
};

ChildResult RunChild(const ChildRequest& request);
RunningChild StartChild(const ChildRequest& request);
// Feeds, gathers and waits (killing after the time limit), then reaps.
ChildResult FinishChild(RunningChild& child);

// Runs body in a child process (a fork of the test, no new program) with its
// standard output and standard error captured; a body that returns ends with
// exit code 0. For code that ends the process on purpose.
ChildResult RunInChild(const std::function<void()>& body, int time_limit_seconds = 60);
// The same, started in the background (a feeder, say); FinishChild collects
// it, and a child never collected is killed when the object goes.
RunningChild StartInChild(const std::function<void()>& body, int time_limit_seconds = 60);

// The full path of an executable on the PATH; empty when there is none.
std::string FindOnPath(const std::string& name);

// Signals to a child the test started (SIGINT, SIGCONT, ...); false when it
// is gone.
bool SendSignal(int pid, int signal_number);
// Sends the signal and waits until the process has taken it (it is no
// longer pending: its handler ran, or the process ended), so that a signal
// sent next arrives after it and not together with it (the kernel delivers
// signals pending together lowest number first). False when it could not
// be sent or was still pending after timeout_ms.
bool SendSignalAndWaitTaken(int pid, int signal_number, int timeout_ms = 5000);
// Stops the child and waits until it has stopped; false when it ended
// instead (FinishChild still reports how).
bool StopAndWait(RunningChild& child);

void SleepMilliseconds(int ms);

// Writes text to standard error and ends the process at once with code,
// running nothing more (both steps are safe inside a signal handler).
[[noreturn]] void WriteAndExit(std::string_view text, int code);

// The test's own environment (for code under test run in this process).
void SetEnvironment(const std::string& name, const std::string& value);
void UnsetEnvironment(const std::string& name);

}  // namespace testsupport
