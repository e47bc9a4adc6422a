// A thread that reads and writes large blocks of files while the program
// works on the block before. It has two channels, one for reads and one
// for writes; each has at most one job in flight, and each new job waits
// for the one before, so every file gets its blocks in order. The thread
// takes a read before a write when both wait.
//
// Writes: every end of the program waits for the write in flight before
// it writes the complete blocks it holds (platform/heldblocks.h does): the
// file then holds exactly what writing the blocks in the foreground gives.
// An error of a write in flight is kept for the next WaitForBackgroundWrite:
// it surfaces at the next hand-off or at the close.
//
// Reads: a read made ahead delivers what the file had when it was made;
// its error and byte count come with WaitForBackgroundRead.
//
// The thread is made at the first job, with every signal blocked (the
// program's handlers keep running on the main thread), and then lives as
// long as the process. Where it cannot be made the caller reads or writes
// in the foreground. Jobs are meant for regular files, whose reads and
// writes end: a job that blocks holds up the other channel too.
//   WriteInBackground(fd, block, 524288) -> true, block is being written;
//   the caller leaves block alone until WaitForBackgroundWrite returns.
//   ReadInBackground(fd, half, 524288) -> true; later
//   WaitForBackgroundRead(&got) -> 0, got 524288 (or less at the end)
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

// Waits for the read in flight, then has the thread read up to size
// bytes into data from the file open on handle (one read call, as
// FileRead). False (nothing done) when the thread cannot be made.
bool ReadInBackground(int handle, char* data, std::uint32_t size);
// Waits until the read handed over last is done; returns its DOS error
// number (0: none) and sets *got to the bytes it read (0 at the end of the
// data). Only after a ReadInBackground that returned true.
int WaitForBackgroundRead(std::uint32_t* got);

}  // namespace platform
