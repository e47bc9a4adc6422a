// The console: standard input and output, the terminal mode, keys and the
// break key. All termios code of the project lives in console.cpp.
//
// When standard input is a terminal it is switched at ConsoleStart to
// non-canonical, no-echo mode (output processing and signals stay on) and
// restored on every way out. When it is not a terminal, typed lines are read
// from it as they come and no key is ever pending.
//
// The mode is taken only while the process is in the terminal's foreground
// process group. Started in the background (`cmd &`) a program takes no
// mode, reads no key and never stops for terminal input or mode changes;
// its output is written as any program's (TOSTOP is the user's choice).
// Brought to the foreground it takes the terminal at SIGCONT (`fg` of a
// stopped job) or when it next looks for a key (`fg` of a running job
// sends no signal: a keystroke noted in the background makes KeyPending
// look for the foreground every 100 ms, and a key typed in the foreground
// raises SIGIO).
//   started with &, keys typed for the shell -> KeyPending() false, no read
//   then `fg`, a key typed -> the mode taken, KeyPending() true
#pragma once

#include <csignal>
#include <cstddef>

namespace platform {

inline constexpr int kEndOfInput = -1;   // standard input has ended
inline constexpr int kBreak = -2;        // the break key (Ctrl-C) interrupted the read

// Start-up: SIGINT sets the break flag, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE
// write the complete blocks held (platform/heldblocks.h), remove the file
// set by RemoveOnFatalSignal, restore the terminal, all once and with the
// others held, and end the process by the first of them that arrived (one
// that arrives during a hold of HoldFatalSignals waits for its release); SIGXFSZ is caught
// and does nothing (a write past the file size limit fails with EFBIG);
// and a terminal on standard input is put
// into the program's mode. On a terminal
// the job-control keys work as usual: Ctrl-Z (SIGTSTP) restores the terminal
// and stops the process; on SIGCONT the program, when in the foreground,
// takes the terminal again and shows the open line again ("\r", what it
// wrote since its last line end, the characters typed so far). A signal
// that was ignored when the program started stays ignored (a job started
// with nohup or in the background keeps what its shell gave it). Call once;
// later calls do nothing. use_terminal false: the terminal is never
// touched (no mode, no keys, no job-control handlers; the break key and the
// fatal signals as above), for a program that asks nothing.
void ConsoleStart(bool use_terminal = true);
// Standard input carries the program's data from now on (a file name "-"):
// a mode taken on it is given back, and keys come from the controlling
// terminal (/dev/tty) when there is one and standard input is not itself
// that terminal; otherwise there are no keys (KeyPending false, ReadKey
// and the line input at their end of input).
//   data piped in, run from a shell -> keys and the menu on /dev/tty
//   data typed on the terminal, or no terminal (cron) -> no keys
void ConsoleKeysFromTerminal();
// Standard output carries the program's data from now on (a file name "-"):
// the console writes to standard error instead.
void ConsoleOutputToError();
// Puts the terminal back as it was found. Async-signal-safe and idempotent.
void ConsoleRestore();
// A file that SIGTERM, SIGHUP, SIGQUIT and SIGPIPE remove (before the
// terminal is restored and the signal ends the process), such as a half
// written temporary file; nullptr for none. The name is not copied: it must
// stay as it is while it is set. RemoveFileOfStop removes it at any other
// stop (and forgets it).
void RemoveOnFatalSignal(const char* name);
void RemoveFileOfStop();
// Around a shell run: the terminal in its normal mode, then the program's
// again (and the terminal's foreground given back to the program if the
// shell left it elsewhere).
void ConsoleSuspend();
void ConsoleResume();

// Whether the console's input (standard input, or the terminal of
// ConsoleKeysFromTerminal) and its output are terminals.
bool StdinIsTerminal();
bool StdoutIsTerminal();

// Writes all bytes to the console's output (standard output, or standard
// error after ConsoleOutputToError), retrying short and interrupted
// writes. Returns 0, or the errno of the write that failed.
int ConsoleWrite(const char* data, std::size_t size);

// The break key: true once SIGINT has arrived (it stays set).
bool BreakPending();
// The first of SIGTERM, SIGHUP, SIGQUIT and SIGPIPE that arrived (0: none
// yet). It decides how the process ends, whatever follows. Async-signal-safe.
int FirstFatalSignal();
// True once the break key or a fatal signal has asked the program to end:
// a wait for a FIFO's partner or a pipe's reader is then cut short (or
// bounded). Async-signal-safe.
inline bool StopPending() { return BreakPending() || FirstFatalSignal() != 0; }
// Drops every key waiting on a terminal (and a scan code still owed by
// ReadKey); nothing otherwise.
void DiscardPendingKeys();

// True when a key code is waiting (a terminal only), or once the break key
// has been pressed (anywhere); consumes nothing.
// Costs a few loads when nothing was typed: the kernel is asked only after
// the terminal has signalled input (SIGIO).
bool KeyPending();
namespace detail {
// Set by every event after which KeyPending may return true (a keystroke's
// SIGIO, the break key, bytes or a scan code held back), cleared by
// KeyPending when it finds nothing. Read it through KeyMayBePending.
extern volatile std::sig_atomic_t g_key_attention;
}  // namespace detail
// False only when KeyPending would return false: one load, for loops that
// look for a key before every line. True means "ask KeyPending".
inline bool KeyMayBePending() { return detail::g_key_attention != 0; }
// Blocks for one key code 0..255. Keys without a character give 0 and then
// their PC scan code on the next call (Up 72, Down 80, Left 75, Right 77,
// Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83, F1..F10 59..68,
// F11 133, F12 134, Shift-Tab 15, Ctrl-Space 3); a lone Esc is 27.
//   "\x1b[A" -> 0, 72     "\x1bOP" -> 0, 59     "\x1b[15~" -> 0, 63
//   "\x1b[1;5C" -> 0, 77 (modifiers are dropped)     "\x1b" alone -> 27
// Unknown or cut-short sequences are dropped. Off a terminal every byte is
// one code, undecoded. Returns kEndOfInput or kBreak instead of a code.
int ReadKey();
// Blocks until a key is pending on a terminal, consuming nothing; returns 0,
// or kBreak, or kEndOfInput when the terminal is gone. Off a terminal it
// returns 0 at once.
int WaitForKey();

// One line of the console's line input, edited as typed (echoed only on a
// terminal): codes >= 32 stored, at most 126; Backspace (8 and 127) and
// Ctrl-S erase one, Esc and Ctrl-A (and Ctrl-U on a terminal) the whole line
// (each erased character shown as backspace, blank, backspace); Ctrl-D or
// Right arrow and Ctrl-F or Up arrow recall from the previous line; Ctrl-Z
// (the byte 26 from a pipe or file), other control codes and other keys
// without a character ignored; Enter (CR, or LF) stores CR LF. A LF that comes right after the
// CR that ended a line belongs to that line end. buffer must hold 128
// bytes. Returns the bytes stored (CR LF included), or kEndOfInput when the
// input ended before a character was stored (a line cut short by the end of
// the input is ended as by Enter), or kBreak.
int ReadConsoleLine(char* buffer);
// The characters (codes >= 32) given on the line last read by
// ReadConsoleLine beyond the 126 it stores, so that a caller can tell how
// long the line was as typed or piped; Esc, Ctrl-A and Ctrl-U start the count anew.
//   a piped line of 300 letters -> 126 stored, 174 here     "abc" -> 0
int ConsoleLineOverflow();

}  // namespace platform
