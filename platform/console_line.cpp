// The console's line input: a typed line edited as the PC's line input
// edits it.
//
// Layout of this file (a section of the console; the others are in
// console.cpp and console_keys.cpp):
//   8. the line input;
//   then the calls of console.h that read a line.
#include <cstring>

#include "platform/console.h"
#include "platform/console_internal.h"

namespace platform {

using namespace detail;

namespace {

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


}  // namespace

// ---------------------------------------------------------------------------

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
