/*
 * Wraps POSIX calls for the tests. The whole-file write and read loop until every byte is moved or
 * a call fails, and the one-line helpers return whether the call succeeded or pass its raw result
 * through. Opens use O_CLOEXEC, so a descriptor is closed in any program the test process execs.
 */
#include "tests/support/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace testsupport {

bool WriteWholeFile(const std::string& path, std::string_view bytes, int mode) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return false;
  bool ok = true;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    // An interrupted write moved nothing and is retried; a write of 0 bytes counts as failure so
    // the loop cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // The descriptor is closed on every path, and a failing close also makes the result false.
  return close(fd) == 0 && ok;
}

std::string ReadWholeFile(const std::string& path, const std::string& when_missing) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return when_missing;
  std::string bytes;
  char chunk[8192];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // A read error ends the loop as end of file does, so a failed read returns the bytes got so
    // far.
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return bytes;
}

long long FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

bool MakeSymlink(const std::string& target, const std::string& path) {
  return symlink(target.c_str(), path.c_str()) == 0;
}

bool MakeHardLink(const std::string& existing, const std::string& path) {
  return link(existing.c_str(), path.c_str()) == 0;
}

bool MakeFolder(const std::string& path, int mode) { return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0; }

int OpenReadWrite(const std::string& path) { return open(path.c_str(), O_RDWR | O_CLOEXEC); }

int OpenWriteOnly(const std::string& path) { return open(path.c_str(), O_WRONLY | O_CLOEXEC); }

long long WriteOnce(int fd, std::string_view bytes) { return write(fd, bytes.data(), bytes.size()); }

void CloseDescriptor(int fd) { close(fd); }

bool MakeFifo(const std::string& path, int mode) { return mkfifo(path.c_str(), static_cast<mode_t>(mode)) == 0; }

}  // namespace testsupport
