// The console: standard input and output, the terminal's mode, keys, the
// line input and the break key.
//
// Layout of this file:
//   1. state shared with the signal handlers (sig_atomic_t flags only);
//   2. the terminal mode: every termios call of the project, in one section;
//   3. input notification (SIGIO), so that KeyPending costs a few loads;
//   4. signal handlers and start-up;
//   5. output, and the open line that a resumed program shows again;
//   6. bytes from standard input, with the wait that the break key cuts short;
//   7. keys: escape sequences decoded to the PC's two-code keys;
//   8. the line input;
//   9. job control: Ctrl-Z and SIGCONT.
#include "platform/console.h"
#include "platform/heldblocks.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace detail {
volatile std::sig_atomic_t g_key_attention = 1;
}  // namespace detail

namespace {

// ---------------------------------------------------------------------------
// 1. State touched by signal handlers.

volatile sig_atomic_t g_break = 0;             // SIGINT arrived (stays set)
volatile sig_atomic_t g_input_signalled = 1;   // SIGIO: input may be waiting
volatile sig_atomic_t g_mode_active = 0;       // the program's terminal mode is set
volatile sig_atomic_t g_mode_wanted = 0;       // ... and is to be taken again after a stop
volatile sig_atomic_t g_stopping = 0;          // inside the SIGTSTP handler

// What the console shows since its last line end, for the redraw after a
// stop: the program's own output (a prompt) and the characters of the line
// being typed. Longer open lines keep their first kOpenLineMax bytes.
constexpr int kOpenLineMax = 512;
char g_open_line[kOpenLineMax];
volatile sig_atomic_t g_open_length = 0;
char* volatile g_typed = nullptr;           // the line input's buffer, while it runs
volatile sig_atomic_t g_typed_length = 0;

// The file a fatal signal removes (a lock-free atomic: safe to read there).
std::atomic<const char*> g_remove_on_fatal{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

bool g_started = false;
bool g_stdin_tty = false;
bool g_redraw = false;   // standard output is a terminal: a resumed program redraws

// ---------------------------------------------------------------------------
// 2. The terminal mode. All termios code of the project is in this section.

struct termios g_saved_mode;   // the terminal as found at start-up
bool g_have_saved_mode = false;

void SaveTerminalMode() {
  g_have_saved_mode = tcgetattr(STDIN_FILENO, &g_saved_mode) == 0;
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
  if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) g_mode_active = 0;
}

// Async-signal-safe (tcsetattr is) and idempotent.
void RestoreTerminalMode() {
  if (!g_mode_active) return;
  tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_mode);
  g_mode_active = 0;
}

// Drops what was typed and not yet read.
void FlushTypedInput() { tcflush(STDIN_FILENO, TCIFLUSH); }

// A shell with job control takes the terminal's foreground for its own
// process group and gives it back when it ends; if it was killed before it
// could, the program takes it back (it would stop at its next read otherwise).
void ReclaimForeground() {
  pid_t own = getpgrp();
  pid_t current = tcgetpgrp(STDIN_FILENO);
  if (current < 0 || current == own) return;
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &old);  // a background tcsetpgrp would stop us
  tcsetpgrp(STDIN_FILENO, own);
  sigaction(SIGTTOU, &old, nullptr);
}

// ---------------------------------------------------------------------------
// 3. Input notification. The terminal is opened a second time, privately:
// O_ASYNC and the owner set on that open reach neither the file description
// shared with the parent shell nor any child, and go with the process. Every
// byte typed then raises SIGIO, which only sets g_input_signalled.

int g_notify_fd = -1;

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
  if (ttyname_r(STDIN_FILENO, path, sizeof path) != 0) return;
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

// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE: the complete blocks of the files
// written in large blocks written out, the program's unfinished file removed,
// the terminal as it was, then the default action of the same signal
// (installed with SA_RESETHAND | SA_NODEFER).
void OnFatalSignal(int sig) {
  WriteWatchedBlocks(false);
  if (const char* name = g_remove_on_fatal.load()) unlink(name);
  RestoreTerminalMode();
  raise(sig);
}

// Installs handler for sig unless the program was started with sig ignored.
void TakeSignal(int sig, void (*handler)(int), int flags) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

// ---------------------------------------------------------------------------
// 5. Output. Async-signal-safe: write and plain stores only.

int WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {  // a non-blocking stdout
        struct pollfd p {};
        p.fd = STDOUT_FILENO;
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
// 6. Bytes from standard input.

constexpr int kTimedOut = -3;  // internal: no byte within the wait
constexpr int kNoKey = -4;     // internal: a dropped escape sequence

constexpr int kByteCapacity = 256;
unsigned char g_bytes[kByteCapacity];
int g_byte_next = 0;  // next unread byte
int g_byte_end = 0;   // end of the bytes read ahead
bool g_end_of_input = false;

int g_owed_scan_code = -1;  // the second code of a two-code key, for ReadKey

bool BytesWaiting() { return g_byte_next < g_byte_end; }

// Waits until standard input is readable: 1, or kTimedOut after timeout_ms
// (-1: no limit), or kBreak. SIGINT is blocked except inside ppoll, so a
// Ctrl-C that arrives between the test of the flag and the wait still ends
// the wait.
int WaitReadable(int timeout_ms) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigprocmask(SIG_BLOCK, &block, &old);
  int result;
  for (;;) {
    if (g_break) {
      result = kBreak;
      break;
    }
    struct pollfd p {};
    p.fd = STDIN_FILENO;
    p.events = POLLIN;
    struct timespec limit {};
    limit.tv_sec = timeout_ms / 1000;
    limit.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
    int n = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &limit, &old);
    if (n > 0) {
      result = 1;  // data, end of data, hang-up or an error: read() tells which
      break;
    }
    if (n == 0) {
      result = kTimedOut;
      break;
    }
    if (errno != EINTR) {
      result = 1;  // let read() report it
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return result;
}

// Reads more bytes into the buffer (which must be empty): 1, kTimedOut,
// kBreak or kEndOfInput. On a terminal it takes what has arrived; off a
// terminal one byte at a time, so that nothing beyond what the program uses
// is taken from a pipe or file that others read after it.
int FillBytes(int timeout_ms) {
  if (g_end_of_input) return kEndOfInput;
  g_byte_next = g_byte_end = 0;
  for (;;) {
    int w = WaitReadable(timeout_ms);
    if (w != 1) return w;
    ssize_t n = read(STDIN_FILENO, g_bytes, g_stdin_tty ? kByteCapacity : 1);
    if (n > 0) {
      g_byte_end = static_cast<int>(n);
      detail::g_key_attention = 1;
      return 1;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    g_end_of_input = true;  // end of data, hang-up or a read error
    return kEndOfInput;
  }
}

// The next byte without consuming it, or kTimedOut, kBreak, kEndOfInput.
int PeekByte(int timeout_ms) {
  if (!BytesWaiting()) {
    int r = FillBytes(timeout_ms);
    if (r != 1) return r;
  }
  return g_bytes[g_byte_next];
}
void TakeByte() { ++g_byte_next; }

// What the terminal holds right now, read without waiting.
bool TakeArrivedBytes() {
  int available = 0;
  if (ioctl(STDIN_FILENO, FIONREAD, &available) != 0 || available <= 0) return false;
  g_byte_next = g_byte_end = 0;
  ssize_t n = read(STDIN_FILENO, g_bytes, available < kByteCapacity ? available : kByteCapacity);
  if (n <= 0) return false;
  g_byte_end = static_cast<int>(n);
  detail::g_key_attention = 1;
  if (available > n) g_input_signalled = 1;  // more is waiting
  return true;
}

// ---------------------------------------------------------------------------
// 7. Keys. Internally a key without a character is kExtended + its scan code.

constexpr int kExtended = 256;
constexpr int kEscapeWaitMs = 100;   // how long an Esc waits for the rest of a sequence
constexpr int kMaxSequence = 32;     // longer sequences are dropped

enum ScanCode : int {
  kShiftTab = 15, kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64,
  kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73,
  kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82,
  kDel = 83, kF11 = 133, kF12 = 134, kCtrlSpace = 3,
};

// The final letter shared by CSI and SS3 sequences (ESC [ A, ESC O A, ...).
int MapLetter(int final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    default: return -1;
  }
}

// ESC [ n ~ (VT220 and xterm editing and function keys).
int MapTilde(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return -1;
  }
}

int Extended(int scan) { return scan < 0 ? kNoKey : kExtended + scan; }

// After ESC [ : parameter bytes 0x30-0x3F, intermediate bytes 0x20-0x2F, a
// final byte 0x40-0x7E. Modifiers (";5") are dropped; private or
// intermediate forms (mouse reports, bracketed paste marks) are dropped
// whole. A byte that cannot stand in a sequence ends it unread; a sequence
// cut short by the wait is dropped.
int DecodeCsi() {
  int b = PeekByte(kEscapeWaitMs);
  if (b == '[') {  // the Linux console's F1..F5: ESC [ [ A .. ESC [ [ E
    TakeByte();
    b = PeekByte(kEscapeWaitMs);
    if (b >= 'A' && b <= 'E') {
      TakeByte();
      return kExtended + kF1 + (b - 'A');
    }
    if (b >= 0x40 && b <= 0x7E) TakeByte();
    return kNoKey;
  }
  int first = 0;
  bool in_first = true, plain = true;
  for (int length = 0; length < kMaxSequence; ++length) {
    b = PeekByte(kEscapeWaitMs);
    if (b < 0) return kNoKey;
    if (b >= 0x30 && b <= 0x3F) {
      TakeByte();
      if (b >= '0' && b <= '9') {
        if (in_first && first < 1000) first = first * 10 + (b - '0');
      } else if (b == ';') {
        in_first = false;
      } else {
        plain = false;  // '<', '=', '>', '?': a private sequence
      }
      continue;
    }
    if (b >= 0x20 && b <= 0x2F) {
      TakeByte();
      plain = false;
      continue;
    }
    if (b >= 0x40 && b <= 0x7E) {
      TakeByte();
      if (!plain) return kNoKey;
      if (b == '~') return Extended(MapTilde(first));
      if (b == 'Z') return kExtended + kShiftTab;
      return Extended(MapLetter(b));
    }
    return kNoKey;
  }
  return kNoKey;
}

// After ESC O : an optional modifier digit, then a final letter.
int DecodeSs3() {
  for (int length = 0; length < kMaxSequence; ++length) {
    int b = PeekByte(kEscapeWaitMs);
    if (b < 0) return kNoKey;
    if (b >= 0x30 && b <= 0x3F) {
      TakeByte();
      continue;
    }
    if (b >= 0x40 && b <= 0x7E) {
      TakeByte();
      return Extended(MapLetter(b));
    }
    return kNoKey;
  }
  return kNoKey;
}

// After ESC: a sequence, or a lone Esc when nothing that starts one follows
// within the wait (the following key, if any, is read next on its own).
int DecodeEscape() {
  int b = PeekByte(kEscapeWaitMs);
  if (b == '[') {
    TakeByte();
    return DecodeCsi();
  }
  if (b == 'O') {
    TakeByte();
    return DecodeSs3();
  }
  return 27;  // a break or end of input met here shows at the next read
}

// The next key: 0..255, kExtended + scan code, kBreak or kEndOfInput.
int NextKey(int wait_ms = -1) {
  for (;;) {
    int b = PeekByte(wait_ms);
    if (b < 0) return b;
    TakeByte();
    if (!g_stdin_tty) return b;  // a pipe or file: bytes as they are
    if (b == 0) return kExtended + kCtrlSpace;
    if (b != 27) return b;
    int key = DecodeEscape();
    if (key != kNoKey) return key;
  }
}

// ---------------------------------------------------------------------------
// 8. The line input.

constexpr int kLineMax = 126;
char g_previous[kLineMax];      // the previous line, for Ctrl-D and Ctrl-F
int g_previous_length = 0;
bool g_line_ended_by_cr = false;
int g_overflow = 0;             // characters given beyond the 126th on this line
constexpr int kOverflowCountMax = 1 << 30;  // counted up to here, whatever the line's length

// The program echoes only while its own mode is set (a terminal that
// refused it still echoes by itself).
void Echo(const char* text, std::size_t size) {
  if (g_mode_active) WriteAll(text, size);
}

// Keys that Linux users reach for play the line input's roles: Right arrow
// that of Ctrl-D, Up arrow that of Ctrl-F and, on a terminal, Ctrl-U that of
// Esc (off a terminal the byte 21 stays an ignored control code).
//   Right -> 4     Up -> 6     21 -> 27 on a terminal     others unchanged
int LineRole(int key) {
  if (key == kExtended + kRight) return 4;
  if (key == kExtended + kUp) return 6;
  if (key == 21 && g_stdin_tty) return 27;
  return key;
}

// Shows an edit of the typed line, count characters long after it: the
// length is noted first, so that a stop after the echo shows the line whole.
void ShowEdit(int count, const char* echo, std::size_t size) {
  g_typed_length = count;
  Echo(echo, size);
}

// Applies one key other than Enter to the count characters typed so far;
// returns the new count.
int EditLine(char* buffer, int count, int key) {
  static const char kErase[] = "\b \b";
  switch (key) {
    case 8: case 127: case 19:  // Backspace, Del (the Linux Backspace), Ctrl-S
      if (count > 0) ShowEdit(--count, kErase, 3);
      return count;
    case 27: case 1: {  // Esc, Ctrl-A (and Ctrl-U): the whole line
      char erase[3 * kLineMax];
      int n = 0;
      for (; count > 0; --count, n += 3) std::memcpy(erase + n, kErase, 3);
      ShowEdit(0, erase, static_cast<std::size_t>(n));
      g_overflow = 0;
      return 0;
    }
    case 4:  // Ctrl-D: the previous line's character at this place
      if (count < g_previous_length) {
        buffer[count] = g_previous[count];
        ShowEdit(count + 1, buffer + count, 1);
        ++count;
      }
      return count;
    case 6: {  // Ctrl-F: the rest of the previous line
      int from = count;
      for (; count < g_previous_length; ++count) buffer[count] = g_previous[count];
      if (count > from) ShowEdit(count, buffer + from, static_cast<std::size_t>(count - from));
      return count;
    }
    default:
      if (key >= 32 && key < kExtended && count < kLineMax) {
        buffer[count] = static_cast<char>(key);
        ShowEdit(count + 1, buffer + count, 1);
        ++count;
      } else if (key >= 32 && key < kExtended && g_overflow < kOverflowCountMax) {
        ++g_overflow;  // beyond the 126th: not stored, only counted
      }
      // other control codes, Ctrl-Z, keys without a character, and
      // characters beyond the 126th are ignored
      return count;
  }
}

// The keys of one line up to Enter; see ReadConsoleLine. The break key ends
// it at once: every fill of the byte buffer looks at it first
// (WaitReadable), so input that never ends a line (NUL bytes from
// /dev/zero) is broken off as well.
int ReadLineKeys(char* buffer) {
  int count = 0;
  g_overflow = 0;
  for (;;) {
    int key = NextKey();
    if (key == kBreak) return kBreak;
    if (key == kEndOfInput) {
      if (count == 0) return kEndOfInput;
      key = '\r';  // a last line without its line end
    }
    bool after_cr = g_line_ended_by_cr;
    g_line_ended_by_cr = false;
    if (key == '\n' && after_cr && count == 0) continue;  // the LF of a CR LF
    if (key == '\r' || key == '\n') {
      g_typed = nullptr;
      g_open_length = 0;
      Echo("\n", 1);
      std::memcpy(g_previous, buffer, static_cast<std::size_t>(count));
      g_previous_length = count;
      g_line_ended_by_cr = key == '\r';
      buffer[count++] = '\r';
      buffer[count++] = '\n';
      return count;
    }
    count = EditLine(buffer, count, LineRole(key));
  }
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
  if (!g_mode_wanted || tcgetpgrp(STDIN_FILENO) != getpgrp()) return;
  SetProgramMode();
  g_input_signalled = 1;  // keys may have come while it was stopped
  detail::g_key_attention = 1;
  if (!g_redraw || (g_open_length == 0 && g_typed == nullptr)) return;
  WriteAll("\r", 1);
  WriteAll(g_open_line, static_cast<std::size_t>(g_open_length));
  char* typed = g_typed;
  if (typed != nullptr) WriteAll(typed, static_cast<std::size_t>(g_typed_length));
}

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

void ConsoleStart() {
  if (g_started) return;
  g_started = true;
  TakeSignal(SIGINT, OnInterrupt, 0);  // no SA_RESTART: a blocked wait returns
  TakeSignal(SIGTERM, OnFatalSignal, SA_RESETHAND | SA_NODEFER);
  TakeSignal(SIGHUP, OnFatalSignal, SA_RESETHAND | SA_NODEFER);
  TakeSignal(SIGQUIT, OnFatalSignal, SA_RESETHAND | SA_NODEFER);
  TakeSignal(SIGPIPE, OnFatalSignal, SA_RESETHAND | SA_NODEFER);
  g_stdin_tty = isatty(STDIN_FILENO) == 1;
  if (g_stdin_tty) {
    SaveTerminalMode();
    g_redraw = isatty(STDOUT_FILENO) == 1;
    TakeSignal(SIGTSTP, OnStop, SA_RESTART);  // ignored at start: Ctrl-Z does nothing
    TakeSignal(SIGCONT, OnContinue, SA_RESTART);
    g_mode_wanted = 1;
    SetProgramMode();
    StartNotification();
  }
  std::atexit(ConsoleRestore);
}

void ConsoleRestore() {
  g_mode_wanted = 0;
  RestoreTerminalMode();
}

void RemoveOnFatalSignal(const char* name) { g_remove_on_fatal.store(name); }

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

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

int ConsoleWrite(const char* data, std::size_t size) {
  NoteShown(data, size);
  return WriteAll(data, size);
}

bool BreakPending() { return g_break != 0; }

void DiscardPendingKeys() {
  if (!g_stdin_tty) return;
  g_owed_scan_code = -1;
  g_byte_next = g_byte_end = 0;
  g_input_signalled = 0;
  FlushTypedInput();
}

namespace {

bool KeyPendingNow() {
  // The break key is a key waiting too, as Ctrl-C was in the PC's keyboard
  // buffer: a loop that polls sees it and meets the break at its next
  // output or key read.
  if (g_owed_scan_code >= 0 || BytesWaiting() || g_break) return true;
  if (!g_stdin_tty) return false;
  if (g_notify_fd >= 0 && !g_input_signalled) return false;  // the cheap path
  g_input_signalled = 0;
  return TakeArrivedBytes();
}

}  // namespace

bool KeyPending() {
  // Cleared before the flags are looked at: a signal arriving from here on
  // sets it again. It stays set while a key is waiting, and always on a
  // terminal that gives no SIGIO (there only the kernel can tell).
  detail::g_key_attention = 0;
  const bool pending = KeyPendingNow();
  if (pending || (g_stdin_tty && g_notify_fd < 0)) detail::g_key_attention = 1;
  return pending;
}

int ReadKey() {
  if (g_owed_scan_code >= 0) {
    int code = g_owed_scan_code;
    g_owed_scan_code = -1;
    return code;
  }
  int key = NextKey();
  if (key >= kExtended) {
    g_owed_scan_code = key - kExtended;
    detail::g_key_attention = 1;
    return 0;
  }
  return key;
}

int WaitForKey() {
  if (!g_stdin_tty || g_owed_scan_code >= 0 || BytesWaiting()) return 0;
  int b = PeekByte(-1);
  return b < 0 ? b : 0;
}

int ReadConsoleLine(char* buffer) {
  g_typed_length = 0;
  g_typed = buffer;  // shown again, with the prompt, after a stop
  int result = ReadLineKeys(buffer);
  g_typed = nullptr;
  g_typed_length = 0;
  return result;
}

int ConsoleLineOverflow() { return g_overflow; }

}  // namespace platform
