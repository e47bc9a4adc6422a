// The fuzz targets' shared bits: whole files in /dev/shm named for the
// target and the process (removed when it ends), and standard output sent
// to /dev/null (the programs' messages would flood the log). Header-only:
// the fuzz build compiles the targets alone. What ends a target's iteration
// early (a termination hook and a longjmp) stays in each target, since the
// jump must land in its own frame.
//
//   ScratchPath("numfix", ".in") -> "/dev/shm/fuzz_numfix_4242.in", removed at exit
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzsupport {

// Writes the bytes as the whole file; false when it cannot.
inline bool WriteWhole(const std::string& path, const void* bytes, std::size_t size) {
  const auto* data = static_cast<const std::uint8_t*>(bytes);
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  close(fd);
  return ok;
}

// The whole file into bytes; false when it cannot be opened.
inline bool ReadWhole(const std::string& path, std::string& bytes) {
  bytes.clear();
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return true;
}

// The whole file; empty when it cannot be opened.
inline std::string ReadWhole(const std::string& path) {
  std::string bytes;
  ReadWhole(path, bytes);
  return bytes;
}

namespace detail {
inline std::vector<std::string>& Scratch() {
  static std::vector<std::string> paths;
  return paths;
}
inline void RemoveScratch() {
  for (const std::string& path : Scratch()) unlink(path.c_str());
}
}  // namespace detail

// A file name of this target and process in /dev/shm, removed at exit.
inline std::string ScratchPath(const std::string& target, const std::string& suffix) {
  if (detail::Scratch().empty()) std::atexit(detail::RemoveScratch);
  detail::Scratch().push_back("/dev/shm/fuzz_" + target + "_" + std::to_string(getpid()) + suffix);
  return detail::Scratch().back();
}

// Standard output to /dev/null from here on.
inline void QuietStandardOutput() {
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd >= 0) dup2(null_fd, 1);
}

}  // namespace fuzzsupport
