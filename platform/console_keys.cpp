// The console's keys: bytes from standard input and the keys they make.
//
// Layout of this file (sections of the console; the others are in
// console.cpp and console_line.cpp):
//   6. bytes from standard input, with the wait that the break key cuts short;
//   7. keys: escape sequences decoded to the PC's two-code keys;
//   then the calls of console.h that read keys.
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/console_internal.h"

namespace platform {

using namespace detail;

namespace {

// ---------------------------------------------------------------------------
// 6. Bytes from standard input.

constexpr int kTimedOut = -3;  // internal: no byte within the wait
constexpr int kNoKey = -4;     // internal: a dropped escape sequence

constexpr int kByteCapacity = 256;
constexpr int kBackgroundLookMs = 100;  // a wait in the background looks for `fg` this often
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
    if (g_stdin_tty && !g_mode_active && !TakeTerminalIfForeground()) {
      // In the background: the terminal's input is the shell's. Look again
      // for the foreground every kBackgroundLookMs, reading nothing.
      const int wait = timeout_ms >= 0 && timeout_ms < kBackgroundLookMs ? timeout_ms : kBackgroundLookMs;
      struct timespec pause {};
      pause.tv_nsec = static_cast<long>(wait) * 1000000L;
      ppoll(nullptr, 0, &pause, &old);
      if (timeout_ms >= 0) {
        result = kTimedOut;
        break;
      }
      continue;
    }
    struct pollfd p {};
    p.fd = g_key_fd;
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
  if (g_end_of_input || g_key_fd < 0) return kEndOfInput;
  g_byte_next = g_byte_end = 0;
  for (;;) {
    int w = WaitReadable(timeout_ms);
    if (w != 1) return w;
    ssize_t n = read(g_key_fd, g_bytes, g_stdin_tty ? kByteCapacity : 1);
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
  if (ioctl(g_key_fd, FIONREAD, &available) != 0 || available <= 0) return false;
  g_byte_next = g_byte_end = 0;
  ssize_t n = read(g_key_fd, g_bytes, available < kByteCapacity ? available : kByteCapacity);
  if (n <= 0) return false;
  g_byte_end = static_cast<int>(n);
  detail::g_key_attention = 1;
  if (available > n) g_input_signalled = 1;  // more is waiting
  return true;
}

// ---------------------------------------------------------------------------
// 7. Keys. Internally a key without a character is kExtended + its scan code
// (both in console_internal.h).

constexpr int kEscapeWaitMs = 100;   // how long an Esc waits for the rest of a sequence
constexpr int kMaxSequence = 32;     // longer sequences are dropped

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

}  // namespace

// The next key (shared: console_internal.h).
int detail::NextKey(int wait_ms) {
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

void DiscardPendingKeys() {
  if (!g_stdin_tty) return;
  g_owed_scan_code = -1;
  g_byte_next = g_byte_end = 0;
  g_input_signalled = 0;
  FlushTypedInput();
}

namespace {

// True at most once every kBackgroundLookMs (a coarse clock read: a few
// nanoseconds, no system call).
bool BackgroundLookDue() {
  static long long last_ms = -kBackgroundLookMs;
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const long long now_ms = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  if (now_ms - last_ms < kBackgroundLookMs) return false;
  last_ms = now_ms;
  return true;
}

bool KeyPendingNow() {
  // The break key is a key waiting too, as Ctrl-C was in the PC's keyboard
  // buffer: a loop that polls sees it and meets the break at its next
  // output or key read.
  if (g_owed_scan_code >= 0 || BytesWaiting() || g_break) return true;
  if (!g_stdin_tty) return false;
  if (g_notify_fd >= 0 && !g_input_signalled) return false;  // the cheap path
  // In the background what is typed is the shell's: not looked at. The
  // signal stays noted, and the foreground is looked for again at most
  // every kBackgroundLookMs, since `fg` of a running job sends no signal:
  // a key typed while the shell hands the terminal over is still seen.
  if (!g_mode_active && (!BackgroundLookDue() || !TakeTerminalIfForeground())) return false;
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
  // Also while a keystroke's signal is noted and not yet looked at (the
  // background), so that the loops keep asking.
  if (pending || (g_stdin_tty && (g_input_signalled || g_notify_fd < 0))) detail::g_key_attention = 1;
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

}  // namespace platform
