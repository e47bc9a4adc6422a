// A thread that writes large blocks of files while the program fills the
// next. Each new write waits for the one before (at most one is in
// flight), so every file gets its blocks in order.
//
// Every end of the program waits for the write in flight before it writes
// the complete blocks it holds (platform/heldblocks.h does): the file then
// holds exactly what writing the blocks in the foreground gives. An error
// of a write in flight is kept for the next WaitForBackgroundWrite: it
// surfaces at the next hand-off or at the close.
//
// The thread is made at the first write, with every signal blocked (the
// program's handlers keep running on the main thread), and then lives as
// long as the process. Where it cannot be made the caller writes in the
// foreground. Writes are meant for regular files, whose writes end.
//   WriteInBackground(fd, block, 524288) -> true, block is being written;
//   the caller leaves block alone until WaitForBackgroundWrite returns.
#pragma once

#include <cstdint>

namespace platform {

// Waits for the write in flight, then hands size bytes at data to the
// thread for the file open on handle. False (nothing done) when the
// thread cannot be made. Call it with the fatal signals held
// (HoldFatalSignals) when data is watched (WatchBlocks), together with the
// switch to the next buffer, so that a signal handler sees the block either
// as held or as in flight, never as both.
bool WriteInBackground(int handle, const char* data, std::uint32_t size);
// Waits until no write is in flight; returns the DOS error number of the
// first background write that failed since the last call (0: none), and
// forgets it.
int WaitForBackgroundWrite();
// Waits until no write is in flight, leaving any error for the next
// WaitForBackgroundWrite. Async-signal-safe.
void AwaitBackgroundWrite();

}  // namespace platform
