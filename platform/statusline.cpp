// The status line on standard error (see statusline.h).
#include "platform/statusline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform {
namespace {

// The columns the shown line takes (0: none shown). Read by the erase,
// which a signal handler may run.
volatile std::sig_atomic_t g_shown = 0;

void WriteError(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDERR_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a status line is never worth an error
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace

bool ErrorIsForegroundTerminal() {
  if (isatty(STDERR_FILENO) != 1) return false;
  const pid_t group = tcgetpgrp(STDERR_FILENO);
  return group == -1 || group == getpgrp();
}

void ShowStatusLine(const char* text, std::size_t size) {
  char line[1 + 200 + 200];
  if (size > 200) size = 200;
  std::size_t n = 0;
  line[n++] = '\r';
  std::memcpy(line + n, text, size);
  n += size;
  // Blanks over the rest of a longer line shown before.
  for (std::size_t shown = static_cast<std::size_t>(g_shown); shown > size; --shown) line[n++] = ' ';
  g_shown = static_cast<std::sig_atomic_t>(size);
  WriteError(line, n);
}

void EraseStatusLine() {
  const std::size_t shown = static_cast<std::size_t>(g_shown);
  if (shown == 0) return;
  g_shown = 0;
  char line[1 + 200 + 1];
  std::size_t n = 0;
  line[n++] = '\r';
  for (std::size_t i = 0; i < shown && i < 200; ++i) line[n++] = ' ';
  line[n++] = '\r';
  WriteError(line, n);
}

std::int64_t MonotonicMilliseconds() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int64_t HandleOffset(int handle) {
  if (handle < 0) return -1;
  const off_t offset = lseek(handle, 0, SEEK_CUR);
  return offset < 0 ? -1 : static_cast<std::int64_t>(offset);
}

std::int64_t RegularFileSize(int handle) {
  struct stat status {};
  if (handle < 0 || fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

}  // namespace platform
