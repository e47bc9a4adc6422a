// Output files written in large blocks whose complete small blocks must
// reach the file at every end of the process, also by a fatal signal.
//
// A file that is seen to receive its bytes in blocks of `block` bytes (a
// block goes to the OS as soon as it is full) may keep many such blocks in
// a large buffer and write them together. It is watched here while open:
// its handle, where the pointer to its buffer and the count of bytes in the
// buffer are kept, the block size, and where the error of a failed write
// to it is kept. At every end the first floor(count / block) * block bytes
// of the buffer are written: exactly the complete blocks, which the small
// buffer would have written already. A file whose write failed (its error
// word is not 0) gets nothing more: no later data after the hole.
//
// A watched file writes its buffer with the fatal signals held
// (HoldFatalSignals), so that the signal handler never writes a block that
// is being written, or was just written, a second time; every other output
// write is held too, so that a stop never cuts a block short.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kWatchedOutputs = 8;

// Starts watching the file open on handle. The buffer pointer, the count
// and the error word are read where they are kept at each end (their latest
// values). False when kWatchedOutputs files are watched already: the
// caller writes in small blocks then.
bool WatchBlocks(int handle, char* const* buffer, std::uint32_t* count, std::uint32_t block,
                 std::uint16_t* write_error);
// Stops watching the file on handle (before it is closed). Unknown handles
// are ignored.
void UnwatchBlocks(int handle);

// Writes each watched file's complete blocks, skipping files whose write
// failed. A write that fails stores its DOS error number in the file's
// error word (nothing more is written to that file); the first such number
// is returned (0: every write done). With keep_rest (never in a signal
// handler) the bytes after the blocks move to the buffer's start and the
// count drops by what was written, so the file can go on; call it with the
// fatal signals held. Without it the buffers stay as they are: the process
// is ending. Async-signal-safe.
int WriteWatchedBlocks(bool keep_rest);

// Holds SIGTERM, SIGHUP, SIGQUIT and SIGPIPE until the matching release;
// the holds nest. A fatal signal that arrives meanwhile is not blocked but
// deferred: its handler notes it (the first one that arrives is the one
// that ends the process, platform/console.h) and returns, and the release
// that ends the outermost hold raises it again, so that the end comes by
// the first signal however many follow (the kernel, releasing several
// blocked signals at once, would deliver the lowest number first). Without
// the program's handlers (ConsoleStart) a signal keeps its own action. Not
// for signal handlers.
//   held: TERM, then HUP -> the release ends the process by SIGTERM
void HoldFatalSignals();
void ReleaseFatalSignals();
// True while a hold is in force. Async-signal-safe.
bool FatalSignalsHeld();

}  // namespace platform
