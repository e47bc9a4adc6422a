// ptydriver: runs a program on a pseudo-terminal (or on pipes) and drives it
// as a user at a terminal would, for the tests of the console programs.
//
//   ptydriver::PtyProcess p;
//   ASSERT_TRUE(p.Start(kProbe, LaunchOptions().Args({"in.dat"}).Env("SHELL", "/nope")));
//   ASSERT_TRUE(p.WaitFor("Output file: "));   // blocks until the text shows
//   p.Type("out\r");                           // Enter on a terminal is CR
//   ptydriver::ExitStatus s = p.Wait();        // kills the child on timeout
//   EXPECT_EQ(s.code, 0);
//   EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
//
// Job control needs the program in a foreground job of its own:
//   p.Start(kProbe, LaunchOptions().AsJob()); p.Type("\x1a");  // Ctrl-Z
//   ASSERT_TRUE(p.WaitStopped()); p.Signal(SIGCONT); ASSERT_TRUE(p.WaitContinued());
//
// Nothing here can hang a test: every wait has a timeout (kDefaultTimeoutMs
// unless given), and a child still running when its PtyProcess goes out of
// scope is killed. The test process keeps the terminal's slave side open,
// so its settings can be read after the child has ended.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace ptydriver {

inline constexpr int kDefaultTimeoutMs = 10000;

struct LaunchOptions {
  std::vector<std::string> args;  // the arguments after the program name
  // Set on top of the inherited environment, and removed from it.
  std::vector<std::pair<std::string, std::string>> set_env;
  std::vector<std::string> unset_env;
  std::string cwd;  // the child's working directory; empty: the test's own
  unsigned short rows = 25, cols = 80;
  // Run the program as a shell runs a foreground job: a small session
  // leader forks it into a process group of its own, makes that group the
  // terminal's foreground, and reports each stop and continue of it. Needed
  // for job-control stops: the kernel drops SIGTSTP's stop for a session
  // leader's own group (it is orphaned: no parent in the session).
  bool as_job = false;

  // Chainable setters: LaunchOptions().Args({"a", "b"}).Env("SHELL", "/nope")
  LaunchOptions& Args(std::vector<std::string> list) {
    args = std::move(list);
    return *this;
  }
  LaunchOptions& Env(std::string name, std::string value) {
    set_env.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  LaunchOptions& Unset(std::string name) {
    unset_env.push_back(std::move(name));
    return *this;
  }
  LaunchOptions& Cwd(std::string dir) {
    cwd = std::move(dir);
    return *this;
  }
  LaunchOptions& AsJob() {
    as_job = true;
    return *this;
  }
};

struct ExitStatus {
  bool exited = false;     // ended through exit(); code is valid
  int code = -1;           // the exit code
  int signal = 0;          // the signal that ended it, 0 if none
  bool timed_out = false;  // still running when the wait ran out: killed
};

// Signals are reset to their defaults and unblocked in the child before the
// exec, so a test runner that ignores SIGINT does not change what is tested.
class PtyProcess {
 public:
  PtyProcess() = default;
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;
  ~PtyProcess();  // kills (SIGKILL) and reaps a child still running

  // Starts program (a path) as the session leader of a new terminal, which
  // is its standard input, output and error. False if the terminal or the
  // fork could not be made (a failed exec shows as exit code 127).
  // With options.as_job the session leader stays between the test and the
  // program: pid(), Signal() and the stops are the program's, Wait() gives
  // the program's exit code or signal, and the leader ignores SIGHUP.
  bool Start(const std::string& program, const LaunchOptions& options = {});
  pid_t pid() const { return job_ > 0 ? job_ : pid_; }

  // Types bytes at the terminal ("\r" is Enter, "\x03" Ctrl-C, "\x1b[A" Up),
  // reading the screen meanwhile so a busy child cannot deadlock the test.
  void Type(std::string_view bytes);

  // Reads the screen until text appears after the last match (or the start),
  // or the time runs out. On success the search point moves past the match,
  // so a sequence of WaitFor calls checks that texts appear in order.
  bool WaitFor(std::string_view text, int timeout_ms = kDefaultTimeoutMs);
  // Reads whatever arrives within ms milliseconds; returns that part.
  std::string ReadFor(int ms);
  // Everything the child wrote to the terminal so far (its output and the
  // terminal's own echo), as the bytes arrived: "\n" shows as "\r\n".
  const std::string& Output() const { return output_; }
  // What arrived after the last successful WaitFor match.
  std::string Unmatched() const { return output_.substr(search_from_); }

  void Signal(int sig);
  // Closes the terminal's master side, as when a terminal window is closed:
  // the child's terminal hangs up (SIGHUP, then reads that find no input).
  // Nothing more can be typed or read afterwards.
  void HangUp();

  // Waits for the end of the child and reads the rest of its output. When
  // the time runs out the child is killed and timed_out is set.
  ExitStatus Wait(int timeout_ms = kDefaultTimeoutMs);
  bool Running() const { return pid_ > 0; }

  // A program started with as_job: true once it has stopped (its leader's
  // waitpid saw WUNTRACED), or continued (WCONTINUED), within the time.
  // Each report is taken once, in order.
  bool WaitStopped(int timeout_ms = kDefaultTimeoutMs) { return WaitReport('S', timeout_ms); }
  bool WaitContinued(int timeout_ms = kDefaultTimeoutMs) { return WaitReport('C', timeout_ms); }

  // The terminal's settings when it was made, and now.
  const termios& InitialTermios() const { return initial_; }
  termios CurrentTermios() const;
  // Sets the terminal's settings, as a shell does while its job is stopped.
  void SetTermios(const termios& mode);

 private:
  bool ReadSome(int timeout_ms);  // false on timeout or when nothing more comes
  bool WaitReport(char kind, int timeout_ms);

  pid_t pid_ = -1;
  pid_t job_ = -1;      // the program under the session leader (as_job)
  int reports_ = -1;    // the leader's reports: the job's pid, then 'S' and 'C'
  int master_ = -1;
  int slave_ = -1;
  termios initial_{};
  std::string output_;
  std::size_t search_from_ = 0;
};

// True when the two settings agree in every flag word and in the control
// characters a program's own mode changes (VMIN, VTIME, VINTR, VQUIT,
// VSUSP, VEOF, VERASE, VKILL).
bool SameMode(const termios& a, const termios& b);

struct PipedResult {
  ExitStatus status;
  std::string output;  // standard output and standard error, interleaved
};

// Runs program with standard input a pipe that receives input and is then
// closed (input may be empty: the input ends at once), standard output and
// error a pipe read to its end.
PipedResult RunPiped(const std::string& program, const LaunchOptions& options,
                     std::string_view input, int timeout_ms = kDefaultTimeoutMs);

// A directory of its own under $TMPDIR (or /tmp) for one test, removed with
// all it holds when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Writes a file under the directory; returns its path.
  std::string WriteFile(const std::string& name, std::string_view content, int mode = 0644) const;

 private:
  testsupport::TempFolder folder_;
  std::string path_;
};

}  // namespace ptydriver
