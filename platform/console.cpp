// The console: standard input and output, the terminal's mode, keys, the
// line input and the break key.
//
// Layout of this file:
//   1. state shared with the signal handlers (sig_atomic_t flags only);
//   2. the terminal mode: every termios call of the project, in one section;
//   3. input notification (SIGIO), so that KeyPending costs a few loads;
//   4. signal handlers and start-up;
//   5. bytes from standard input, with the wait that the break key cuts short;
//   6. keys: escape sequences decoded to the PC's two-code keys;
//   7. the line input.
#include "platform/console.h"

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
// The file a fatal signal removes (a lock-free atomic: safe to read there).
std::atomic<const char*> g_remove_on_fatal{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

bool g_started = false;
bool g_stdin_tty = false;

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
  mode.c_lflag |= ISIG;                // Ctrl-C still raises SIGINT: the break key
  mode.c_cc[VMIN] = 1;                 // a read returns as soon as one byte is there
  mode.c_cc[VTIME] = 0;                // with no inter-byte timer
  mode.c_cc[VSUSP] = _POSIX_VDISABLE;  // Ctrl-Z is the byte 26 (ignored), not a stop
  mode.c_cc[VQUIT] = _POSIX_VDISABLE;  // Ctrl-\ is a byte, not a SIGQUIT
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

// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE: the program's unfinished file removed,
// the terminal as it was, then the default action of the same signal
// (installed with SA_RESETHAND | SA_NODEFER).
void OnFatalSignal(int sig) {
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
// 5. Bytes from standard input.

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
// 6. Keys. Internally a key without a character is kExtended + its scan code.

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
// 7. The line input.

constexpr int kLineMax = 126;
char g_previous[kLineMax];      // the previous line, for Ctrl-D and Ctrl-F
int g_previous_length = 0;
bool g_line_ended_by_cr = false;

// The program echoes only while its own mode is set (a terminal that
// refused it still echoes by itself).
void Echo(const char* text, std::size_t size) {
  if (g_mode_active) ConsoleWrite(text, size);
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
    SetProgramMode();
    StartNotification();
  }
  std::atexit(ConsoleRestore);
}

void ConsoleRestore() { RestoreTerminalMode(); }

void RemoveOnFatalSignal(const char* name) { g_remove_on_fatal.store(name); }

void ConsoleSuspend() {
  SetNotification(false);
  RestoreTerminalMode();
}

void ConsoleResume() {
  if (!g_stdin_tty) return;
  ReclaimForeground();
  SetProgramMode();
  SetNotification(true);
  g_input_signalled = 1;
  detail::g_key_attention = 1;
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

int ConsoleWrite(const char* data, std::size_t size) {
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
  static const char kErase[] = "\b \b";
  int count = 0;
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
      Echo("\n", 1);
      std::memcpy(g_previous, buffer, static_cast<std::size_t>(count));
      g_previous_length = count;
      g_line_ended_by_cr = key == '\r';
      buffer[count++] = '\r';
      buffer[count++] = '\n';
      return count;
    }
    switch (key) {
      case 8: case 127: case 19:  // Backspace, Del (the Linux Backspace), Ctrl-S
        if (count > 0) {
          --count;
          Echo(kErase, 3);
        }
        break;
      case 27: case 1: {  // Esc, Ctrl-A: the whole line
        char erase[3 * kLineMax];
        int n = 0;
        for (; count > 0; --count, n += 3) std::memcpy(erase + n, kErase, 3);
        Echo(erase, static_cast<std::size_t>(n));
        break;
      }
      case 4:  // Ctrl-D: the previous line's character at this place
        if (count < g_previous_length) {
          buffer[count] = g_previous[count];
          Echo(buffer + count, 1);
          ++count;
        }
        break;
      case 6:  // Ctrl-F: the rest of the previous line
        if (count < g_previous_length) {
          int from = count;
          while (count < g_previous_length) {
            buffer[count] = g_previous[count];
            ++count;
          }
          Echo(buffer + from, static_cast<std::size_t>(count - from));
        }
        break;
      default:
        if (key >= 32 && key < kExtended && count < kLineMax) {
          buffer[count] = static_cast<char>(key);
          Echo(buffer + count, 1);
          ++count;
        }
        // other control codes, Ctrl-Z, keys without a character, and
        // characters beyond the 126th are ignored
        break;
    }
  }
}

}  // namespace platform
