// File services with DOS error numbers. Each call returns 0 or the number:
// ENOENT 2, ENOTDIR or a missing directory 3, EMFILE/ENFILE 4,
// EACCES/EPERM/EISDIR 5, short write/ENOSPC/EDQUOT 101, EROFS 150,
// EIO on a write 160, EIO on a read 161, ENXIO/ENODEV 152, anything else 162.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The name that stands for standard input (opened for reading) or standard
// output (opened for writing): exactly "-". FileOpenRead and FileCreate
// give a duplicate of descriptor 0 or 1, which is neither emptied nor
// moved; every other call takes "-" as the name of a file.
inline constexpr std::string_view kStandardStreamName = "-";
inline bool IsStandardStreamName(std::string_view name) { return name == kStandardStreamName; }

// Copies all of standard input into an unnamed temporary file (in $TMPDIR,
// else /tmp), for a reader that reads its input more than once; the copy
// can be opened again by the name "/proc/self/fd/" + *handle, from its
// start, and goes with the process. Returns 0 or the DOS error number. A
// break key (SIGINT) ends the copy early with 0: the caller acts on it.
int SpoolStandardInput(int* handle);

int DosErrorFromErrno(int err, bool writing);

// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed (a
// program started with `<&-` or `>&-`), so that no file the program opens
// takes a console descriptor and console text never reaches a data file.
// Call at start-up, before any other open.
void OpenClosedStandardStreams();

// Not an error of the file: the call was cut short by a stop. An open or a
// read that waits for a FIFO's partner or a pipe's data ends so at the
// break key; a write that waits for a pipe's or FIFO's reader, once the
// break key or a fatal signal has come (StopPending), waits at most
// kStopWriteWaitMs more for room and ends so when the reader takes nothing.
inline constexpr int kCutByStop = 1000;
inline constexpr int kStopWriteWaitMs = 2000;

// Opens an existing file for reading. *is_device is true for a character
// device (a terminal, /dev/null, /dev/full), false for a disk file or a pipe.
int FileOpenRead(const char* name, int* handle, bool* is_device);
// Creates the file, or empties it if it exists, for writing.
int FileCreate(const char* name, int* handle, bool* is_device);
// True when handle is open on a regular file (not a device, FIFO or socket).
bool FileIsRegular(int handle);
// Creates name as a new empty file and closes it: never an existing entry,
// nor through a link; 80 when the name is taken.
int FileCreateNew(const char* name);
// Reads up to size bytes; *got is 0 at the end of the data.
int FileRead(int handle, char* buffer, std::uint32_t size, std::uint32_t* got);
// Writes all size bytes; anything less is 101. A write that waits for a
// reader goes on through a stop for a bounded time (kCutByStop above), so
// that the reader gets the whole block:
//   a FIFO whose reader takes 64 KiB every 100 ms, TERM held meanwhile -> 0
//   a FIFO whose reader takes nothing, the break key -> kCutByStop after 2 s
int FileWrite(int handle, const char* buffer, std::uint32_t size);
int FileClose(int handle);

// Whether the file opens for reading, as a trial opening would tell; a FIFO
// is not opened (that would consume its writer) but tested for read access.
int FileProbeRead(const char* name);

// True when both names exist and are the same file on disk (the same device
// and inode), whatever path or link leads to them.
bool SameFile(const char* a, const char* b);

}  // namespace platform
