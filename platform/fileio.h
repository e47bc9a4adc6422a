// File services with DOS error numbers. Each call returns 0 or the number:
// ENOENT 2, ENOTDIR or a missing directory 3, EMFILE/ENFILE 4,
// EACCES/EPERM/EISDIR 5, short write/ENOSPC/EDQUOT 101, EROFS 150,
// EIO on a write 160, EIO on a read 161, ENXIO/ENODEV 152, anything else 162.
#pragma once

#include <cstdint>

namespace platform {

int DosErrorFromErrno(int err, bool writing);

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
// Writes all size bytes; anything less is 101.
int FileWrite(int handle, const char* buffer, std::uint32_t size);
int FileClose(int handle);

// Whether the file opens for reading, as a trial opening would tell; a FIFO
// is not opened (that would consume its writer) but tested for read access.
int FileProbeRead(const char* name);

// True when both names exist and are the same file on disk (the same device
// and inode), whatever path or link leads to them.
bool SameFile(const char* a, const char* b);

}  // namespace platform
