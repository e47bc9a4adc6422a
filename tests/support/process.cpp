// The child runner (process.h) and the start of a program shared with the
// pseudo-terminal driver (exec_image.h).
//
// Map:
//   1. ExecImage and ExecChild: argv, environment and the child's setup
//   2. Starting: pipes, standard input, fork
//   3. Gathering: feeding the input, reading the output, the time limit
//   4. Code run in a child, and small process helpers
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/exec_image.h"

extern char** environ;

namespace testsupport {

// 1. ExecImage and ExecChild ------------------------------------------------

ExecImage::ExecImage(const std::string& program, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& set_env,
                     const std::vector<std::string>& unset_env) {
  strings_argv.push_back(program);
  for (const auto& a : args) strings_argv.push_back(a);
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    bool drop = false;
    for (const auto& u : unset_env) drop = drop || u == name;
    for (const auto& s : set_env) drop = drop || s.first == name;
    if (!drop) strings_env.push_back(entry);
  }
  for (const auto& s : set_env) strings_env.push_back(s.first + "=" + s.second);
  for (auto& s : strings_argv) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : strings_env) envp.push_back(s.data());
  envp.push_back(nullptr);
}

namespace {

void SetLimit(int resource, long long bytes) {
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  setrlimit(resource, &limit);
}

}  // namespace

void ExecChild(const ExecImage& image, const ChildSetup& setup) {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    signal(sig, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0) _exit(126);
  if (setup.file_size_limit >= 0) {
    // A write beyond the limit fails with EFBIG instead, unless the child
    // is to meet the limit as a shell's ulimit -f leaves it.
    if (!setup.file_size_signal) signal(SIGXFSZ, SIG_IGN);
    SetLimit(RLIMIT_FSIZE, setup.file_size_limit);
  }
  if (setup.memory_limit >= 0) SetLimit(RLIMIT_AS, setup.memory_limit);
  if (!setup.core_files) SetLimit(RLIMIT_CORE, 0);
  execve(image.argv[0], image.argv.data(), image.envp.data());
  _exit(127);
}

// 2. Starting ----------------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;

void SetNonBlocking(int fd) {
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The descriptor the child reads as standard input; -1 when it cannot be had.
int InputSource(const ChildRequest& request, int pipe_end) {
  if (request.input.has_value()) return pipe_end;
  const char* name = request.input_file.empty() ? "/dev/null" : request.input_file.c_str();
  return open(name, O_RDONLY | O_CLOEXEC);
}

std::string ResolveProgram(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  std::string found = FindOnPath(program);
  return found.empty() ? program : found;
}

}  // namespace

RunningChild::RunningChild(RunningChild&& other) noexcept
    : pid_(other.pid_), pipes_(other.pipes_), request_(std::move(other.request_)),
      fed_(other.fed_), ended_(other.ended_) {
  other.pid_ = -1;
  other.pipes_ = Pipes{};
}

RunningChild::~RunningChild() {
  if (pid_ > 0 && !ended_) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  CloseFd(pipes_.in);
  CloseFd(pipes_.out);
  CloseFd(pipes_.err);
}

RunningChild StartChild(const ChildRequest& request) {
  RunningChild child;
  child.request_ = request;
  if (request.argv.empty()) std::abort();
  const std::vector<std::string> args(request.argv.begin() + 1, request.argv.end());
  const ExecImage image(ResolveProgram(request.argv[0]), args, request.set_env, request.unset_env);
  const ChildSetup setup{request.folder, request.file_size_limit, request.memory_limit, request.core_files,
                         request.file_size_signal};
  int in[2] = {-1, -1}, out[2], err[2];
  if (request.input.has_value() && pipe2(in, O_CLOEXEC) != 0) std::abort();
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) std::abort();
  const int source = InputSource(request, in[0]);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (source < 0) _exit(126);
    dup2(source, 0);  // dup2 clears close-on-exec on the copies
    dup2(out[1], 1);
    dup2(err[1], 2);
    ExecChild(image, setup);
  }
  if (source >= 0) close(source);
  close(out[1]);
  close(err[1]);
  child.pid_ = pid;
  child.pipes_ = {in[1], out[0], err[0]};
  SetNonBlocking(in[1]);
  SetNonBlocking(out[0]);
  SetNonBlocking(err[0]);
  return child;
}

// 3. Gathering ---------------------------------------------------------------

namespace {

// One read; false at the end of the stream.
bool ReadSome(int fd, std::string& into) {
  char chunk[8192];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n > 0) {
      into.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

void Decode(int status, ChildResult& result) {
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal_number = WTERMSIG(status);
}

}  // namespace

// The steps of FinishChild, with access to the child's state.
struct Gatherer {
  RunningChild::Pipes& pipes;
  const ChildRequest& request;
  std::size_t& fed;
  std::optional<int>& ended;
  int pid;
  ChildResult& result;

  // Writes what the pipe takes; closes it when all is written (or the
  // child stopped reading), unless it is to stay open.
  void Feed() {
    if (pipes.in < 0 || !request.input.has_value()) return;
    const std::string& bytes = *request.input;
    while (fed < bytes.size()) {
      const ssize_t n = write(pipes.in, bytes.data() + fed, bytes.size() - fed);
      if (n > 0) {
        fed += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      fed = bytes.size();  // EPIPE: the child no longer reads
    }
    if (!request.keep_input_open) CloseFd(pipes.in);
  }

  bool Feeding() const { return pipes.in >= 0 && request.input.has_value() && fed < request.input->size(); }

  void CheckEnded() {
    int status = 0;
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = status;
  }

  // One round: waits up to 20 ms for output or room for input.
  void Round() {
    pollfd fds[3] = {{pipes.out, POLLIN, 0}, {pipes.err, POLLIN, 0}, {Feeding() ? pipes.in : -1, POLLOUT, 0}};
    if (poll(fds, 3, 20) <= 0) return;
    if (fds[2].revents != 0) Feed();
    if (fds[0].revents != 0) {
      if (!ReadSome(pipes.out, result.output)) CloseFd(pipes.out);
      else if (request.watch) request.watch(result.output, pid);
    }
    if (fds[1].revents != 0 && !ReadSome(pipes.err, result.errors)) CloseFd(pipes.err);
  }

  // After the end: what is left in the pipes (what the child's own children
  // may still write is not waited for beyond a second).
  void Drain() {
    const auto stop = Clock::now() + std::chrono::seconds(1);
    for (int* fd : {&pipes.out, &pipes.err}) {
      std::string& into = fd == &pipes.out ? result.output : result.errors;
      while (*fd >= 0 && Clock::now() < stop) {
        const std::size_t before = into.size();
        if (!ReadSome(*fd, into)) CloseFd(*fd);
        if (into.size() == before) break;
      }
    }
  }

  void Reap(Clock::time_point deadline) {
    while (!ended) {
      CheckEnded();
      if (ended) break;
      if (Clock::now() >= deadline) Kill();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  void Kill() {
    kill(pid, SIGKILL);
    result.timed_out = true;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ended = status;
  }

  void Run() {
    const auto deadline = Clock::now() + std::chrono::seconds(request.time_limit_seconds);
    Feed();
    while (pipes.out >= 0 || pipes.err >= 0) {
      CheckEnded();
      if (ended) break;
      if (Clock::now() >= deadline) {
        Kill();
        break;
      }
      Round();
    }
    Drain();
    Reap(deadline);
    Decode(*ended, result);
  }
};

ChildResult FinishChild(RunningChild& child) {
  ChildResult result;
  if (child.pid_ < 0) return result;
  struct sigaction ignore {}, saved {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &saved);  // a child that stops reading must not end the test
  Gatherer{child.pipes_, child.request_, child.fed_, child.ended_, child.pid_, result}.Run();
  sigaction(SIGPIPE, &saved, nullptr);
  CloseFd(child.pipes_.in);
  CloseFd(child.pipes_.out);
  CloseFd(child.pipes_.err);
  return result;
}

ChildResult RunChild(const ChildRequest& request) {
  RunningChild child = StartChild(request);
  return FinishChild(child);
}

// 4. Code run in a child, and small helpers ----------------------------------

RunningChild StartInChild(const std::function<void()>& body, int time_limit_seconds) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) std::abort();
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    body();
    _exit(0);
  }
  close(out[1]);
  close(err[1]);
  RunningChild child;
  child.pid_ = pid;
  child.pipes_ = {-1, out[0], err[0]};
  child.request_.time_limit_seconds = time_limit_seconds;
  SetNonBlocking(out[0]);
  SetNonBlocking(err[0]);
  return child;
}

ChildResult RunInChild(const std::function<void()>& body, int time_limit_seconds) {
  RunningChild child = StartInChild(body, time_limit_seconds);
  return FinishChild(child);
}

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || name.empty()) return "";
  const std::string dirs = path;
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

bool SendSignal(int pid, int signal_number) { return kill(pid, signal_number) == 0; }

namespace {

// Whether the signal is pending for the process (its own or its thread
// group's set in /proc/PID/status); false when the process is gone.
bool SignalPending(int pid, int signal_number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  bool pending = false;
  while (std::getline(status, line)) {
    if (line.rfind("SigPnd:", 0) != 0 && line.rfind("ShdPnd:", 0) != 0) continue;
    const unsigned long long mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    if ((mask >> (signal_number - 1)) & 1ULL) pending = true;
  }
  return pending;
}

}  // namespace

bool SendSignalAndWaitTaken(int pid, int signal_number, int timeout_ms) {
  if (kill(pid, signal_number) != 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (SignalPending(pid, signal_number)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool StopAndWait(RunningChild& child) {
  if (child.ended_ || kill(child.pid_, SIGSTOP) != 0) return false;
  int status = 0;
  if (waitpid(child.pid_, &status, WUNTRACED) != child.pid_) return false;
  if (WIFSTOPPED(status)) return true;
  child.ended_ = status;
  return false;
}

void WriteAndExit(std::string_view text, int code) {
  if (write(2, text.data(), text.size()) < 0) {
  }
  _exit(code);
}

void SleepMilliseconds(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void SetEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

void UnsetEnvironment(const std::string& name) { unsetenv(name.c_str()); }

}  // namespace testsupport
