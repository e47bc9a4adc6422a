// An output file that is replaced only when its new contents are complete:
// what the name leads to, a temporary file beside it, and the ways of putting
// the finished temporary file in the place of the old contents.
//
// What a name leads to (InspectOutput):
//   no entry                       -> kNew,     path = the name
//   a regular file, one name       -> kRegular, path = the name
//   a regular file with hard links -> kShared,  path = the name
//   a device, a FIFO or a socket   -> kStream,  path = the name
//   a directory                    -> kOther,   path = the name
//   a symbolic link                -> whatever the end of its chain of links
//                                     is, path = that end: "out.svg" -> "pics/a.svg"
//                                     gives "pics/a.svg"; in "sub/", "out.svg" ->
//                                     "../a.svg" gives "sub/../a.svg"; a link
//                                     to nothing gives kNew with the missing end
// The longest path is kPathMax - 1 characters.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr int kPathMax = 4096;

enum class OutputKind : std::uint8_t { kNew, kRegular, kShared, kStream, kOther };

struct OutputTarget {
  OutputKind kind = OutputKind::kNew;
  char path[kPathMax] = {};      // the entry that receives the contents
  std::uint32_t mode = 0;        // a regular file's permission bits (07777)
  std::uint32_t owner = 0;       // and its owner and group
  std::uint32_t group = 0;
};

// Fills target for name. Returns 0, or the errno: ELOOP for a chain of more
// than 40 links, ENAMETOOLONG when the end's path passes kPathMax - 1, or
// what lstat or readlink gave.
int InspectOutput(const char* name, OutputTarget* target);

// Creates name as a new empty file (platform::FileCreateNew) and makes it
// the file that fatal signals remove (RemoveOnFatalSignal), with those
// signals held in between: no moment has the file without its removal.
// Returns 0 or the DOS error number (80: the name is taken).
int CreateRemovableFile(const char* name);

// Removes the entry name; errors are ignored. Async-signal-safe.
void RemoveFile(const char* name);

// Gives the file name the owner, group and permission bits of target (a
// kRegular or kShared one). An owner that may not be given (EPERM) is left
// as it is. Returns 0, or the errno of the permission change.
int CopyOwnerAndMode(const char* name, const OutputTarget& target);

// Moves the entry from over the entry to (rename). Returns 0 or the errno.
int ReplaceEntry(const char* from, const char* to);

// Writes the contents of the file from into the existing file to, in place
// (the same inode, so every name of it sees them): written from the start,
// then cut to their length. SIGTERM, SIGHUP, SIGQUIT and SIGPIPE are held
// until it is done, so that none of them leaves it half written. Returns 0,
// or a DOS error number as the file services give it (5 access denied,
// 101 disk full, ...).
int WriteInPlace(const char* from, const char* to);

// For a FIFO with no reader, whose open for writing would wait without end:
// waits until a reader opens it, trying an open that does not wait
// (O_NONBLOCK) every 10 ms and asking stop between the tries (true: the
// run is to stop, the break key; the wait then ends with kCutByStop of
// fileio.h). Once a reader is there, *held is a write end of the FIFO kept
// open, so that a further open of the name (the output file's own) finds a
// reader at once and the reader sees no end of data in between; the caller
// closes it with ReleaseFifoHold after that open. For any other kind of
// entry *held is -1 and nothing waits. Returns 0, kCutByStop, or the DOS
// error number of the open.
//   a FIFO a reader opens 50 ms later -> 0, *held >= 0, after about 5 asks
//   a FIFO no reader opens, stop true -> kCutByStop, *held == -1
//   /dev/null, a regular file         -> 0, *held == -1, stop never asked
int WaitForFifoReader(const char* name, int* held, bool (*stop)());
void ReleaseFifoHold(int held);

// The same for a FIFO given as an input, whose open for reading would wait
// without end for a writer: waits until a writer has put data into it or
// has come and gone (it is then empty), looking every 10 ms and asking stop
// in between (true: the wait ends with kCutByStop, nothing held). Meanwhile the FIFO is held open for reading (so the data stay
// in it); once there, a write end is held open as well, so that a further
// open of the name for reading (the input file's own) finds a writer at once
// even when the real one has already gone. ReleaseFifoHolds closes both
// after that open. For any other kind of entry nothing waits and nothing is
// held. Returns 0, kCutByStop, or the DOS error number of the open.
struct FifoHolds {
  int read = -1;
  int write = -1;
};
int WaitForFifoWriter(const char* name, FifoHolds* held, bool (*stop)());
void ReleaseFifoHolds(const FifoHolds& held);

}  // namespace platform
