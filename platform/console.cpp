// The console: standard input and output, the terminal's mode, keys, the
// line input and the break key, in three files (and console_internal.h,
// what they share).
//
// Layout of this file:
//   1. state shared with the signal handlers (sig_atomic_t flags only);
//   2. the terminal mode: every termios call of the project, in one section;
//   3. input notification (SIGIO), so that KeyPending costs a few loads;
//   4. signal handlers and start-up;
//   5. output, and the open line that a resumed program shows again;
//   9. job control: Ctrl-Z and SIGCONT.
// console_keys.cpp:
//   6. bytes from standard input, with the wait that the break key cuts short;
//   7. keys: escape sequences decoded to the PC's two-code keys.
// console_line.cpp:
//   8. the line input.
#include "platform/console.h"
#include "platform/heldblocks.h"
#include "platform/statusline.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "platform/console_internal.h"

namespace platform {

// ---------------------------------------------------------------------------
// 1. State touched by signal handlers. What the console's other files use is
// declared in console_internal.h.

namespace detail {

volatile std::sig_atomic_t g_key_attention = 1;
volatile sig_atomic_t g_break = 0;             // SIGINT arrived (stays set)
volatile sig_atomic_t g_input_signalled = 1;   // SIGIO: input may be waiting
volatile sig_atomic_t g_mode_active = 0;       // the program's terminal mode is set
volatile sig_atomic_t g_open_length = 0;       // the open line's length (below)
char* volatile g_typed = nullptr;              // the line input's buffer, while it runs
volatile sig_atomic_t g_typed_length = 0;
bool g_stdin_tty = false;
int g_notify_fd = -1;                          // the private open of section 3
int g_key_fd = STDIN_FILENO;                   // where typed lines and keys come from
int g_out_fd = STDOUT_FILENO;                  // where the console writes

}  // namespace detail

using namespace detail;

namespace {

volatile sig_atomic_t g_mode_wanted = 0;       // the program's mode is to be taken again after a stop
volatile sig_atomic_t g_stopping = 0;          // inside the SIGTSTP handler

// What the console shows since its last line end, for the redraw after a
// stop: the program's own output (a prompt) and the characters of the line
// being typed (g_typed, g_typed_length). Longer open lines keep their first
// kOpenLineMax bytes.
constexpr int kOpenLineMax = 512;
char g_open_line[kOpenLineMax];

// The file a fatal signal removes (a lock-free atomic: safe to read there).
std::atomic<const char*> g_remove_on_fatal{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

bool g_started = false;
bool g_redraw = false;   // standard output is a terminal: a resumed program redraws

// ---------------------------------------------------------------------------
// 2. The terminal mode. All termios code of the project is in this section.

struct termios g_saved_mode;   // the terminal as found at start-up
bool g_have_saved_mode = false;

void SaveTerminalMode() {
  g_have_saved_mode = tcgetattr(g_key_fd, &g_saved_mode) == 0;
}

void SetProgramMode() {
  if (!g_have_saved_mode) return;
  struct termios mode = g_saved_mode;
  mode.c_iflag &= ~static_cast<tcflag_t>(
      ICRNL      // Enter arrives as CR (13), as on the PC keyboard
      | INLCR    // a typed LF stays LF
      | IGNCR    // a typed CR is not dropped
      | IXON     // Ctrl-S and Ctrl-Q reach the program (Ctrl-S erases a character)
      | ISTRIP); // all eight bits of every byte
  mode.c_lflag &= ~static_cast<tcflag_t>(
      ICANON     // bytes come as typed: the program edits its lines itself
      | ECHO     // the program echoes what it stores
      | ECHONL   // no echo of LF either
      | IEXTEN); // Ctrl-V and Ctrl-O arrive as bytes
  mode.c_lflag |= ISIG;   // the signal keys as the terminal has them: Ctrl-C raises
                          // SIGINT (the break key), Ctrl-Z SIGTSTP (a stop, section 9),
                          // Ctrl-\ SIGQUIT (the end, terminal restored)
  mode.c_cc[VMIN] = 1;    // a read returns as soon as one byte is there
  mode.c_cc[VTIME] = 0;   // with no inter-byte timer
  // Output flags (OPOST, ONLCR) stay as found: "\n" shows as CR LF.
  g_mode_active = 1;  // set first: a signal arriving meanwhile restores
  if (tcsetattr(g_key_fd, TCSANOW, &mode) != 0) g_mode_active = 0;
}

// Async-signal-safe (tcsetattr is) and idempotent. Every way out and every
// stop pass here: the status line goes first.
void RestoreTerminalMode() {
  EraseStatusLine();
  if (!g_mode_active) return;
  tcsetattr(g_key_fd, TCSANOW, &g_saved_mode);
  g_mode_active = 0;
}

}  // namespace

// Drops what was typed and not yet read (shared: console_internal.h).
void detail::FlushTypedInput() { tcflush(g_key_fd, TCIFLUSH); }

namespace {

// A shell with job control takes the terminal's foreground for its own
// process group and gives it back when it ends; if it was killed before it
// could, the program takes it back (it would stop at its next read otherwise).
void ReclaimForeground() {
  pid_t own = getpgrp();
  pid_t current = tcgetpgrp(g_key_fd);
  if (current < 0 || current == own) return;
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &old);  // a background tcsetpgrp would stop us
  tcsetpgrp(g_key_fd, own);
  sigaction(SIGTTOU, &old, nullptr);
}

// ---------------------------------------------------------------------------
// 3. Input notification. The terminal is opened a second time, privately:
// O_ASYNC and the owner set on that open reach neither the file description
// shared with the parent shell nor any child, and go with the process. Every
// byte typed then raises SIGIO, which only sets g_input_signalled.

void OnInputSignal(int) {
  g_input_signalled = 1;
  detail::g_key_attention = 1;
}

void SetNotification(bool on) {
  if (g_notify_fd < 0) return;
  int flags = fcntl(g_notify_fd, F_GETFL);
  if (flags < 0) return;
  fcntl(g_notify_fd, F_SETFL, on ? (flags | O_ASYNC) : (flags & ~O_ASYNC));
}

void StartNotification() {
  char path[256];
  if (ttyname_r(g_key_fd, path, sizeof path) != 0) return;
  int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct sigaction sa {};
  sa.sa_handler = OnInputSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // other calls carry on through a keystroke
  if (sigaction(SIGIO, &sa, nullptr) != 0 || fcntl(fd, F_SETOWN, getpid()) != 0) {
    close(fd);
    return;
  }
  g_notify_fd = fd;
  SetNotification(true);
  if ((fcntl(fd, F_GETFL) & O_ASYNC) == 0) {  // no SIGIO from this terminal: poll always
    close(fd);
    g_notify_fd = -1;
  }
  g_input_signalled = 1;  // whatever was typed before start-up is looked at once
  detail::g_key_attention = 1;
}

// ---------------------------------------------------------------------------
// 4. Signal handlers and start-up.

void OnInterrupt(int) {
  g_break = 1;
  detail::g_key_attention = 1;
}

// The signals that end the program: while the handler of one runs, all of
// them (and SIGINT) are held, so none of them interrupts it.
constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// Set by the first fatal signal handled: the end's work is done once
// (an atomic_flag is always lock-free: safe in a handler).
std::atomic_flag g_ending = ATOMIC_FLAG_INIT;

// The first fatal signal that arrived (0: none): the one the process ends by.
volatile sig_atomic_t g_first_fatal = 0;

// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE: the complete blocks of the files
// written in large blocks written out, the program's unfinished file
// removed, the terminal as it was, all at most once; then the default
// action of the first fatal signal that arrived. The other fatal signals
// are held while it runs (the handler's mask), and a second one of its own
// kind stays pending: neither can write a block twice or cut the end short.
// During a hold (HoldFatalSignals: a block being written) the signal is
// only noted; the hold's release raises the first one again. The signal
// raised is held until the mask lets it through, and then ends the process
// by its default action.
void OnFatalSignal(int sig) {
  if (g_first_fatal == 0) g_first_fatal = sig;
  if (FatalSignalsHeld()) return;
  const int first = g_first_fatal;
  if (!g_ending.test_and_set()) {
    WriteWatchedBlocks(false);
    if (const char* name = g_remove_on_fatal.load()) unlink(name);
    RestoreTerminalMode();
  }
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(first, &default_action, nullptr);
  raise(first);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, first);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
}

// A write beyond the file size limit fails with EFBIG (and is reported as
// any failed write) instead of ending the process: the signal is caught
// and nothing is done with it. Caught rather than ignored, so that a shell
// run from the menu gets the default action back.
void OnFileSizeLimit(int) {}

// Installs handler for sig unless the program was started with sig ignored;
// mask: the signals held while it runs.
void TakeSignal(int sig, void (*handler)(int), int flags, const sigset_t* mask = nullptr) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  if (mask != nullptr) {
    sa.sa_mask = *mask;
  } else {
    sigemptyset(&sa.sa_mask);
  }
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// ---------------------------------------------------------------------------
// 5. Output. Async-signal-safe: write and plain stores only.

}  // namespace

// Shared: console_internal.h.
int detail::WriteAll(const char* data, std::size_t size) {
  EraseStatusLine();  // console text never lands behind the status line
  while (size > 0) {
    ssize_t n = write(g_out_fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking stdout
        struct pollfd p {};
        p.fd = g_out_fd;
        p.events = POLLOUT;
        poll(&p, 1, -1);
        continue;
      }
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {

// Keeps what the program has shown after its last line end:
//   "Enter the step size: " -> open line "Enter the step size: "
//   "abc\nde" -> "de"      "\n" -> ""
void NoteShown(const char* data, std::size_t size) {
  const char* end = data + size;
  for (const char* p = end; p > data; --p) {
    if (p[-1] == '\n') {
      g_open_length = 0;
      data = p;
      break;
    }
  }
  int length = g_open_length;
  for (; data < end && length < kOpenLineMax; ++data) g_open_line[length++] = *data;
  g_open_length = length;
}

// ---------------------------------------------------------------------------
// 9. Job control. Ctrl-Z (SIGTSTP) puts the terminal back in its normal mode
// and stops the process as the default action would. On SIGCONT the program
// takes the terminal again, if it is in the foreground (after `bg` it leaves
// the terminal alone; the `fg` that follows sends SIGCONT again), and shows
// the open line as it was: a carriage return, the prompt, the typed text
// (only when standard output is a terminal: a log file gets no copies).
// That also mends a `kill -STOP` after which the shell changed the mode.
// Everything here is async-signal-safe.

void TakeTerminalAgain() {
  if (!g_mode_wanted || tcgetpgrp(g_key_fd) != getpgrp()) return;
  SetProgramMode();
  g_input_signalled = 1;  // keys may have come while it was stopped
  detail::g_key_attention = 1;
  if (!g_redraw || (g_open_length == 0 && g_typed == nullptr)) return;
  WriteAll("\r", 1);
  WriteAll(g_open_line, static_cast<std::size_t>(g_open_length));
  char* typed = g_typed;
  if (typed != nullptr) WriteAll(typed, static_cast<std::size_t>(g_typed_length));
}

// Whether the terminal's foreground process group is the program's.
bool InForeground() { return tcgetpgrp(g_key_fd) == getpgrp(); }

void OnContinue(int) {
  if (g_stopping) return;  // the stop handler takes the terminal itself
  int saved_errno = errno;
  TakeTerminalAgain();
  errno = saved_errno;
}

// The stop: the default action of SIGTSTP, raised while it is blocked and
// delivered when the mask is lifted; the process sleeps inside the unblock.
// A stop that the kernel discards (an orphaned process group) simply returns.
void OnStop(int sig) {
  int saved_errno = errno;
  g_stopping = 1;
  RestoreTerminalMode();
  struct sigaction stop {}, mine {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(sig, &stop, &mine);
  sigset_t just_this, old;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &just_this, &old);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  sigaction(sig, &mine, nullptr);
  g_stopping = 0;
  TakeTerminalAgain();
  errno = saved_errno;
}

}  // namespace

// ---------------------------------------------------------------------------

namespace {

// Keys and typed lines from the terminal open as fd: its mode saved, the
// job-control handlers, the program's mode when the program is in the
// terminal's foreground (a background job takes it at SIGCONT, or when it
// next looks for a key once in the foreground), and the notification.
void TakeKeysFrom(int fd) {
  g_key_fd = fd;
  g_stdin_tty = true;
  SaveTerminalMode();
  g_redraw = isatty(g_out_fd) == 1;
  TakeSignal(SIGTSTP, OnStop, SA_RESTART);  // ignored at start: Ctrl-Z does nothing
  TakeSignal(SIGCONT, OnContinue, SA_RESTART);
  g_mode_wanted = 1;
  if (InForeground()) SetProgramMode();
  StartNotification();
}

}  // namespace

void ConsoleStart(bool use_terminal) {
  if (g_started) return;
  g_started = true;
  TakeSignal(SIGINT, OnInterrupt, 0);  // no SA_RESTART: a blocked wait returns
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGINT);
  for (int sig : kFatalSignals) sigaddset(&ending, sig);
  for (int sig : kFatalSignals) TakeSignal(sig, OnFatalSignal, 0, &ending);
  TakeSignal(SIGXFSZ, OnFileSizeLimit, SA_RESTART);
  if (use_terminal && isatty(STDIN_FILENO) == 1) TakeKeysFrom(STDIN_FILENO);
  std::atexit(ConsoleRestore);
}

void ConsoleKeysFromTerminal() {
  // Standard input is left as found: whatever the program had set goes.
  if (g_key_fd == STDIN_FILENO && g_stdin_tty) {
    ConsoleRestore();
    if (g_notify_fd >= 0) {
      SetNotification(false);
      close(g_notify_fd);
      g_notify_fd = -1;
    }
  }
  g_stdin_tty = false;
  g_have_saved_mode = false;
  g_key_fd = -1;
  if (!g_started || isatty(STDIN_FILENO) == 1) return;  // the data is typed: no keys
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;  // no controlling terminal: no keys
  TakeKeysFrom(fd);
}

void ConsoleOutputToError() {
  g_out_fd = STDERR_FILENO;
  g_redraw = g_stdin_tty && isatty(g_out_fd) == 1;
}

void ConsoleRestore() {
  g_mode_wanted = 0;
  RestoreTerminalMode();
}

void RemoveOnFatalSignal(const char* name) { g_remove_on_fatal.store(name); }

void RemoveFileOfStop() {
  if (const char* name = g_remove_on_fatal.exchange(nullptr)) unlink(name);
}

void ConsoleSuspend() {
  g_mode_wanted = 0;
  SetNotification(false);
  RestoreTerminalMode();
}

void ConsoleResume() {
  if (!g_stdin_tty) return;
  ReclaimForeground();
  g_mode_wanted = 1;
  SetProgramMode();
  SetNotification(true);
  g_input_signalled = 1;
  detail::g_key_attention = 1;
}

bool StdinIsTerminal() { return g_key_fd >= 0 && isatty(g_key_fd) == 1; }
bool StdoutIsTerminal() { return isatty(g_out_fd) == 1; }

bool detail::TakeTerminalIfForeground() {
  if (!InForeground()) return false;
  if (g_mode_wanted && !g_mode_active) {
    SetProgramMode();
    g_input_signalled = 1;
    detail::g_key_attention = 1;
  }
  return true;
}

int ConsoleWrite(const char* data, std::size_t size) {
  NoteShown(data, size);
  return WriteAll(data, size);
}

bool BreakPending() { return g_break != 0; }

int FirstFatalSignal() { return g_first_fatal; }

}  // namespace platform
