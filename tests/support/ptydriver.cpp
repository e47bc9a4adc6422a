/*
 * Runs a program on a pseudo-terminal, or on pipes, and lets a test drive it. Start opens the
 * terminal pair and forks; the child makes the slave side its controlling terminal and its
 * standard streams before exec, or, with as_job, first runs RunLeader, which reports the job's pid
 * and each stop and continue over a pipe. Type, WaitFor, ReadFor, WaitReport and Wait all read the
 * non-blocking master into output_ through ReadSome, so a child blocked on a full terminal keeps
 * moving. WaitChild is the shared bounded wait, and RunPiped reuses it with a pump that feeds
 * standard input and gathers output.
 */
#include "ptydriver.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/support/exec_image.h"
#include "tests/support/files.h"

namespace ptydriver {
namespace {

long long NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Monotonic milliseconds; only differences are used, as deadlines.
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Clamped at 0, so callers test expiry with == 0 and never hand poll a negative (endless) timeout.
int Remaining(long long deadline) {
  long long left = deadline - NowMs();
  return left < 0 ? 0 : static_cast<int>(left);
}

using testsupport::ExecImage;

// The shared start of a program (exec_image.h), in the working directory
// asked for.
[[noreturn]] void ExecChild(const ExecImage& image, const LaunchOptions& options) {
  testsupport::ChildSetup setup;
  setup.folder = options.cwd;
  // testsupport::ExecChild resets and unblocks signals, then ends with 126 if the chdir fails or
  // 127 if the exec fails.
  testsupport::ExecChild(image, setup);
}

// The session leader of a job (LaunchOptions::as_job), a shell in small:
// it forks the program into a process group of its own, makes that the
// terminal's foreground (the program does so too, so that neither waits for
// the other), sends the program's pid on report and then 'S' for each stop
// and 'C' for each continue, and ends as the program ended.
[[noreturn]] void RunLeader(const ExecImage& image, const LaunchOptions& options, int report) {
  // These stay ignored in the forked job until ExecChild resets them, so Ctrl-C or Ctrl-Z typed at
  // the terminal ends or stops only the program, not its leader.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU}) signal(sig, SIG_IGN);
  rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);  // it may end by SIGQUIT as the program did
  pid_t job = fork();
  if (job < 0) _exit(125);
  if (job == 0) {
    close(report);
    setpgid(0, 0);
    tcsetpgrp(0, getpid());  // SIGTTOU is still ignored here
    ExecChild(image, options);
  }
  setpgid(job, job);
  tcsetpgrp(0, job);
  ssize_t ignored = write(report, &job, sizeof job);
  for (;;) {
    int status = 0;
    // WUNTRACED and WCONTINUED make stops and continues come back as statuses to report; the loop
    // leaves only through _exit or the leader's own death.
    if (waitpid(job, &status, WUNTRACED | WCONTINUED) < 0) {
      if (errno == EINTR) continue;
      _exit(125);
    }
    if (WIFSTOPPED(status)) ignored = write(report, "S", 1);
    if (WIFCONTINUED(status)) ignored = write(report, "C", 1);
    if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
      // Dies by the same signal, with its default action restored, so the test's waitpid on the
      // leader sees the program's signal; _exit(125) runs only if that signal did not end it.
      signal(WTERMSIG(status), SIG_DFL);
      kill(getpid(), WTERMSIG(status));
      _exit(125);
    }
  }
  (void)ignored;
}

// A status that is neither an exit nor a signal keeps the defaults: exited false, code -1, signal
// 0.
ExitStatus Decode(int status) {
  ExitStatus s;
  if (WIFEXITED(status)) {
    s.exited = true;
    s.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    s.signal = WTERMSIG(status);
  }
  return s;
}

// Waits for pid until the deadline, calling pump(ms) while it runs; kills
// it when the time is out.
template <typename Pump>
ExitStatus WaitChild(pid_t pid, long long deadline, Pump pump) {
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return Decode(status);
    // Any other waitpid error, such as a child already reaped, returns the default status without
    // timed_out.
    if (r < 0 && errno != EINTR) return ExitStatus{};
    if (Remaining(deadline) == 0) {
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      ExitStatus s = Decode(status);
      s.timed_out = true;
      return s;
    }
    // The pump gets at most 10 ms, less near the deadline: 4 ms left gives pump(4).
    pump(Remaining(deadline) < 10 ? Remaining(deadline) : 10);
  }
}

}  // namespace

PtyProcess::~PtyProcess() {
  // With as_job the program is killed as well as the leader, but only while the leader has not yet
  // been waited for.
  if (job_ > 0 && pid_ > 0) kill(job_, SIGKILL);
  if (reports_ >= 0) close(reports_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
}

bool PtyProcess::Start(const std::string& program, const LaunchOptions& options) {
  winsize size{};
  size.ws_row = options.rows;
  size.ws_col = options.cols;
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return false;
  // The child's dup2 copies on 0, 1 and 2 stay open across exec; these two originals do not.
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  // Read before the fork, so it holds the settings from before the program changed any.
  tcgetattr(slave_, &initial_);
  const ExecImage image(program, options.args, options.set_env, options.unset_env);
  int report[2] = {-1, -1};
  if (options.as_job && pipe2(report, O_CLOEXEC) != 0) return false;
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // setsid leaves the child without a controlling terminal; TIOCSCTTY then makes the slave side
    // its controlling terminal, which terminal signals and tcsetpgrp need.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    dup2(slave_, 0);
    dup2(slave_, 1);
    dup2(slave_, 2);
    if (options.as_job) RunLeader(image, options, report[1]);
    ExecChild(image, options);
  }
  if (!options.as_job) return true;
  close(report[1]);
  reports_ = report[0];
  pollfd p{reports_, POLLIN, 0};
  // On failure job_ is -1, so pid() falls back to the leader, which runs on until the destructor
  // kills it.
  if (poll(&p, 1, kDefaultTimeoutMs) <= 0 || read(reports_, &job_, sizeof job_) != sizeof job_) {
    job_ = -1;
    return false;
  }
  // Made non-blocking only after the pid arrives, so WaitReport's read loop stops once no report
  // is left.
  fcntl(reports_, F_SETFL, fcntl(reports_, F_GETFL) | O_NONBLOCK);
  return true;
}

bool PtyProcess::WaitReport(char kind, int timeout_ms) {
  if (reports_ < 0) return false;
  long long deadline = NowMs() + timeout_ms;
  for (;;) {
    char report = 0;
    // Reports of the other kind are consumed and lost: waiting for 'C' drops an 'S' read before
    // it.
    while (read(reports_, &report, 1) == 1) {
      if (report == kind) return true;
    }
    if (Remaining(deadline) == 0) return false;
    pollfd p[2] = {{reports_, POLLIN, 0}, {master_, POLLIN, 0}};
    if (poll(p, 2, Remaining(deadline) < 10 ? Remaining(deadline) : 10) > 0 && p[1].revents != 0) {
      ReadSome(0);  // the screen is read meanwhile, so a busy child cannot block
    }
  }
}

bool PtyProcess::ReadSome(int timeout_ms) {
  // Once the master is closed it still sleeps timeout_ms, so loops on ReadSome do not spin.
  if (master_ < 0) {
    pollfd none{};
    poll(&none, 0, timeout_ms);
    return false;
  }
  pollfd p{};
  p.fd = master_;
  p.events = POLLIN;
  if (poll(&p, 1, timeout_ms) <= 0) return false;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  // End of input or a read error counts as nothing read, like a timeout.
  if (n <= 0) return false;
  output_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

void PtyProcess::Type(std::string_view bytes) {
  if (master_ < 0) return;
  long long deadline = NowMs() + kDefaultTimeoutMs;
  while (!bytes.empty() && Remaining(deadline) > 0) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    } else {
      // EAGAIN or EINTR: reading the screen for 5 ms lets the child drain its input. Bytes still
      // unwritten at the deadline are dropped.
      ReadSome(5);  // the child may be waiting for its output to be read
    }
  }
}

bool PtyProcess::WaitFor(std::string_view text, int timeout_ms) {
  long long deadline = NowMs() + timeout_ms;
  for (;;) {
    // Starting at search_from_ keeps a match from being found twice: with output "ab ab",
    // WaitFor("ab") succeeds twice and then fails.
    std::size_t at = output_.find(text, search_from_);
    if (at != std::string::npos) {
      search_from_ = at + text.size();
      return true;
    }
    int left = Remaining(deadline);
    if (left == 0) return false;
    if (!ReadSome(left)) {
      if (Remaining(deadline) == 0) return false;
      // Nothing more can come (the child ended and the terminal is quiet):
      // wait a little so a loop on WaitFor does not spin.
      pollfd p{};
      poll(&p, 0, 5);
    }
  }
}

std::string PtyProcess::ReadFor(int ms) {
  std::size_t before = output_.size();
  long long deadline = NowMs() + ms;
  while (Remaining(deadline) > 0) {
    // ReadSome can fail at once (master closed, read error), so this sleeps up to 5 ms instead of
    // looping hot.
    if (!ReadSome(Remaining(deadline))) {
      pollfd p{};
      poll(&p, 0, Remaining(deadline) < 5 ? Remaining(deadline) : 5);
    }
  }
  return output_.substr(before);
}

void PtyProcess::Signal(int sig) {
  // pid() is the job under as_job, so the signal reaches the program, not its leader.
  if (pid_ > 0) kill(pid(), sig);
}

void PtyProcess::HangUp() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

ExitStatus PtyProcess::Wait(int timeout_ms) {
  if (pid_ <= 0) return ExitStatus{};
  ExitStatus s = WaitChild(pid_, NowMs() + timeout_ms, [this](int ms) { ReadSome(ms); });
  // Cleared even after a timeout or a waitpid error, so the destructor does not kill again and
  // Running() turns false.
  pid_ = -1;
  // ReadSome(0) takes only output already waiting and stops at the first empty poll.
  while (ReadSome(0)) {
  }
  return s;
}

termios PtyProcess::CurrentTermios() const {
  termios t{};
  // Read through the slave side the test holds, so this works after the child has ended.
  tcgetattr(slave_, &t);
  return t;
}

void PtyProcess::SetTermios(const termios& mode) { tcsetattr(slave_, TCSANOW, &mode); }

bool SameMode(const termios& a, const termios& b) {
  if (a.c_iflag != b.c_iflag || a.c_oflag != b.c_oflag || a.c_cflag != b.c_cflag ||
      a.c_lflag != b.c_lflag)
    return false;
  for (int i : {VMIN, VTIME, VINTR, VQUIT, VSUSP, VEOF, VERASE, VKILL})
    if (a.c_cc[i] != b.c_cc[i]) return false;
  return true;
}

PipedResult RunPiped(const std::string& program, const LaunchOptions& options,
                     std::string_view input, int timeout_ms) {
  PipedResult result;
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return result;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return result;
  }
  const ExecImage image(program, options.args, options.set_env, options.unset_env);
  pid_t pid = fork();
  // Standard output and error share one pipe, so their bytes interleave in arrival order.
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    ExecChild(image, options);
  }
  close(in[0]);
  close(out[1]);
  if (pid < 0) {
    close(in[1]);
    close(out[0]);
    return result;
  }
  fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
  fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
  // Process-wide, and still ignored after RunPiped returns.
  signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
  int writer = in[1];
  if (input.empty()) {
    close(writer);
    writer = -1;
  }
  bool out_open = true;
  auto pump = [&](int ms) {
    // poll skips a descriptor of -1, so a closed output or writer drops out of the wait.
    pollfd p[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {writer, POLLOUT, 0}};
    if (poll(p, 2, ms) <= 0) return;
    if (p[0].revents != 0) {
      char buffer[4096];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n > 0) result.output.append(buffer, static_cast<std::size_t>(n));
      else if (n == 0 || (errno != EINTR && errno != EAGAIN)) out_open = false;
    }
    if (writer >= 0 && p[1].revents != 0) {
      // Partial writes trim the local view, so the next POLLOUT continues where this one stopped.
      ssize_t n = write(writer, input.data(), input.size());
      if (n > 0) input.remove_prefix(static_cast<std::size_t>(n));
      if (input.empty() || (n < 0 && errno != EINTR && errno != EAGAIN)) {
        close(writer);
        writer = -1;
      }
    }
  };
  long long deadline = NowMs() + timeout_ms;
  result.status = WaitChild(pid, deadline, pump);
  // The rest of the output (a grandchild could hold the pipe: bounded wait).
  long long drain = NowMs() + 1000;
  while (out_open && Remaining(drain) > 0) pump(Remaining(drain));
  if (writer >= 0) close(writer);
  close(out[0]);
  return result;
}

// path_ is built from folder_, which works because folder_ is declared first.
TempDir::TempDir() : folder_("ptyd"), path_(folder_.path.string()) {}

TempDir::~TempDir() = default;

std::string TempDir::WriteFile(const std::string& name, std::string_view content, int mode) const {
  const std::string file = path_ + "/" + name;
  testsupport::WriteWholeFile(file, content);
  // Applied after the write, so the file ends with exactly mode whatever the umask: 0755 makes a
  // script runnable.
  chmod(file.c_str(), static_cast<mode_t>(mode));
  return file;
}

}  // namespace ptydriver
