// What the console's three files share (console.cpp, console_keys.cpp,
// console_line.cpp): the state that signal handlers touch, output, and the
// key codes. Private to platform/: no other folder includes it.
#pragma once

#include <csignal>
#include <cstddef>

namespace platform::detail {

// 1. State touched by signal handlers (console.cpp).
extern volatile std::sig_atomic_t g_break;            // SIGINT arrived (stays set)
extern volatile std::sig_atomic_t g_input_signalled;  // SIGIO: input may be waiting
extern volatile std::sig_atomic_t g_mode_active;      // the program's terminal mode is set
extern volatile std::sig_atomic_t g_open_length;      // the open line's length: 0 after a line end
extern char* volatile g_typed;                        // the line input's buffer, while it runs
extern volatile std::sig_atomic_t g_typed_length;     // ... and the characters typed in it
extern bool g_stdin_tty;                              // the console input is a terminal
extern int g_notify_fd;                               // the open that raises SIGIO, or -1
// Where the console reads typed lines and keys (standard input, the
// controlling terminal, or -1: nowhere) and writes (standard output or
// standard error); see ConsoleKeysFromTerminal and ConsoleOutputToError.
extern int g_key_fd;
extern int g_out_fd;

// 2. Drops what was typed and not yet read (console.cpp).
void FlushTypedInput();

// 9. True when the program is in its terminal's foreground process group,
// having taken the program's mode if it wants it and has not got it (a job
// started in the background and brought to the foreground by `fg`, which
// sends no SIGCONT to a running job). False in the background: nothing may
// then be read from the terminal (console.cpp).
bool TakeTerminalIfForeground();

// 5. Writes all bytes to standard output; 0 or the errno of the write that
// failed. Async-signal-safe (console.cpp).
int WriteAll(const char* data, std::size_t size);

// 7. Keys (console_keys.cpp). A key without a character is kExtended + its
// PC scan code.
constexpr int kExtended = 256;
enum ScanCode : int {
  kShiftTab = 15, kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64,
  kF7 = 65, kF8 = 66, kF9 = 67, kF10 = 68, kHome = 71, kUp = 72, kPgUp = 73,
  kLeft = 75, kRight = 77, kEnd = 79, kDown = 80, kPgDn = 81, kIns = 82,
  kDel = 83, kF11 = 133, kF12 = 134, kCtrlSpace = 3,
};

// The next key: 0..255, kExtended + scan code, kBreak or kEndOfInput
// (wait_ms: -1 waits as long as it takes).
int NextKey(int wait_ms = -1);

}  // namespace platform::detail
