// Whole files for the tests: written and read in one call.
//
//   WriteWholeFile(dir + "/in.dat", "1\r\n")  -> true, the file holds exactly those bytes
//   ReadWholeFile(dir + "/in.dat")            -> "1\r\n"
//   ReadWholeFile(dir + "/none", "<missing>") -> "<missing>"
//   FileSize(dir + "/none")                   -> -1
#pragma once

#include <string>
#include <string_view>

namespace testsupport {

// Creates or truncates the file (a new file gets mode, less the umask, as
// fopen gives it); false when it cannot be written whole.
bool WriteWholeFile(const std::string& path, std::string_view bytes, int mode = 0666);
// The file's bytes; when_missing when it cannot be opened.
std::string ReadWholeFile(const std::string& path, const std::string& when_missing = "");
// The size in bytes (links followed); -1 when there is no such file.
long long FileSize(const std::string& path);
// A symbolic link at path that holds target (not checked); false when it
// cannot be made.
bool MakeSymlink(const std::string& target, const std::string& path);
// A second name (hard link) for an existing file.
bool MakeHardLink(const std::string& existing, const std::string& path);
// A folder (mode 0755 or as given, less the umask).
bool MakeFolder(const std::string& path, int mode = 0755);
// A descriptor open for reading and writing (a FIFO so opened does not
// wait for a partner); -1 when it cannot be had.
int OpenReadWrite(const std::string& path);
// A descriptor open for writing only (a FIFO so opened waits for its
// reader); -1 when it cannot be had.
int OpenWriteOnly(const std::string& path);
// One write of the bytes: what write() gives (the count written, or -1).
long long WriteOnce(int fd, std::string_view bytes);
// Closes a descriptor behind its owner's back (to make its next use fail).
void CloseDescriptor(int fd);
// Makes a FIFO at path (mode 0600 or as given); false when it cannot.
bool MakeFifo(const std::string& path, int mode = 0600);

}  // namespace testsupport
