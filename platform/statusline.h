// A status line on standard error: one line that is rewritten in place
// ("\r", the text, blanks over what the last text left) and erased before
// anything else reaches the console, for the progress of a long run.
// No escape sequence is written, so the line reads the same in a log file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Whether standard error is a terminal of which the process is in the
// foreground process group (a background job shows no line).
bool ErrorIsForegroundTerminal();

// Writes the text (no line end, at most 200 bytes, shorter than the
// terminal is wide) as the status line, over the one shown before.
//   "numfix: 41%, 212.0 MB/s" then "numfix: 42%, 211.8 MB/s"
void ShowStatusLine(const char* text, std::size_t size);
// Erases the status line, if one is shown: "\r", blanks, "\r". The console
// calls it before it writes or reads a key, and on every way out (a stop by
// a signal included). Async-signal-safe and idempotent.
void EraseStatusLine();

// Milliseconds of a monotonic clock (coarse: a few milliseconds).
std::int64_t MonotonicMilliseconds();
// The file offset of an open handle (the bytes read or written so far for
// a file read or written from its start), or -1 when it has none (a pipe).
std::int64_t HandleOffset(int handle);
// The size of the regular file open as handle, or -1 for any other kind.
std::int64_t RegularFileSize(int handle);

}  // namespace platform
