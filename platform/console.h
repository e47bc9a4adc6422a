// The console: standard input and output, the terminal mode, keys and the
// break key. All termios code of the project lives in console.cpp.
//
// When standard input is a terminal it is switched at ConsoleStart to
// non-canonical, no-echo mode (output processing and signals stay on) and
// restored on every way out. When it is not a terminal, typed lines are read
// from it as they come and no key is ever pending.
#pragma once

#include <cstddef>

namespace platform {

inline constexpr int kEndOfInput = -1;   // standard input has ended
inline constexpr int kBreak = -2;        // the break key (Ctrl-C) interrupted the read

// Start-up: SIGINT sets the break flag, SIGTERM and SIGHUP restore the
// terminal and end the process by the same signal, and a terminal on
// standard input is put into the program's mode. Call once.
void ConsoleStart();
// Puts the terminal back as it was found. Async-signal-safe and idempotent.
void ConsoleRestore();
// Around a shell run: the terminal in its normal mode, then the program's again.
void ConsoleSuspend();
void ConsoleResume();

bool StdinIsTerminal();
bool StdoutIsTerminal();

// Writes all bytes to standard output (fd 1), retrying short writes.
void ConsoleWrite(const char* data, std::size_t size);

// The break key: true once SIGINT has arrived (it stays set).
bool BreakPending();
// Reads and drops every key waiting on a terminal; nothing otherwise.
void DiscardPendingKeys();

// True when a key code is waiting (a terminal only); consumes nothing.
bool KeyPending();
// Blocks for one key code 0..255. Keys without a character give 0 and then
// their PC scan code on the next call (Up 72, Down 80, Left 75, Right 77,
// Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83, F1..F10 59..68); a lone
// Esc is 27. Returns kEndOfInput or kBreak instead of a code.
int ReadKey();

// One line of the console's line input, edited as typed (echoed only on a
// terminal): codes >= 32 stored, at most 126; Backspace and Ctrl-S erase one,
// Esc and Ctrl-A the whole line; Ctrl-D and Ctrl-F recall from the previous
// line; Ctrl-Z and other control codes ignored; Enter stores CR LF.
// buffer must hold 128 bytes. Returns the bytes stored (CR LF included), or
// kEndOfInput when the input ended before anything was typed, or kBreak.
int ReadConsoleLine(char* buffer);

}  // namespace platform
