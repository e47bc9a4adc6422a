// The output file's kinds and the ways of replacing its contents.
#include "platform/outfile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/heldblocks.h"

namespace platform {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows in one path

// path := the directory part of path (up to its last '/') + link, or link
// alone when it is absolute. Returns 0 or ENAMETOOLONG.
int JoinLink(char* path, const char* link) {
  std::size_t keep = 0;
  if (link[0] != '/') {
    const char* slash = std::strrchr(path, '/');
    keep = slash == nullptr ? 0 : static_cast<std::size_t>(slash - path) + 1;
  }
  std::size_t length = std::strlen(link);
  if (keep + length >= static_cast<std::size_t>(kPathMax)) return ENAMETOOLONG;
  std::memmove(path + keep, link, length + 1);
  return 0;
}

void Classify(const struct stat& st, OutputTarget* target) {
  if (S_ISREG(st.st_mode)) {
    target->kind = st.st_nlink > 1 ? OutputKind::kShared : OutputKind::kRegular;
    target->mode = static_cast<std::uint32_t>(st.st_mode & 07777);
    target->owner = static_cast<std::uint32_t>(st.st_uid);
    target->group = static_cast<std::uint32_t>(st.st_gid);
  } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    target->kind = OutputKind::kStream;
  } else {
    target->kind = OutputKind::kOther;
  }
}

// Holds SIGTERM, SIGHUP, SIGQUIT and SIGPIPE for its lifetime
// (platform/heldblocks.h: one that arrives meanwhile ends the process at
// the release).
class FatalHold {
 public:
  FatalHold() { HoldFatalSignals(); }
  ~FatalHold() { ReleaseFatalSignals(); }
  FatalHold(const FatalHold&) = delete;
  FatalHold& operator=(const FatalHold&) = delete;
};

// Copies all of from_fd into to_fd from its start, then cuts to_fd there.
int CopyAndCut(int from_fd, int to_fd) {
  static char buffer[1 << 16];
  off_t total = 0;
  for (;;) {
    std::uint32_t got = 0;
    if (int error = FileRead(from_fd, buffer, sizeof buffer, &got); error != 0) return error;
    if (got == 0) break;
    if (int error = FileWrite(to_fd, buffer, got); error != 0) return error;
    total += static_cast<off_t>(got);
  }
  while (ftruncate(to_fd, total) != 0) {
    if (errno != EINTR) return DosErrorFromErrno(errno, true);
  }
  return 0;
}

}  // namespace

int InspectOutput(const char* name, OutputTarget* target) {
  std::size_t length = std::strlen(name);
  if (length >= static_cast<std::size_t>(kPathMax)) return ENAMETOOLONG;
  std::memcpy(target->path, name, length + 1);
  for (int links = 0;; ++links) {
    struct stat st;
    if (lstat(target->path, &st) != 0) {
      // Nothing there (a link to nothing included): a new file.
      if (errno != ENOENT) return errno;
      target->kind = OutputKind::kNew;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      Classify(st, target);
      return 0;
    }
    if (links == kMaxLinks) return ELOOP;
    char link[kPathMax];
    ssize_t n = readlink(target->path, link, sizeof link - 1);
    if (n < 0) return errno;
    link[n] = '\0';
    if (int error = JoinLink(target->path, link); error != 0) return error;
  }
}

int CreateRemovableFile(const char* name) {
  FatalHold held;
  int error = FileCreateNew(name);
  if (error == 0) RemoveOnFatalSignal(name);
  return error;
}

void RemoveFile(const char* name) { unlink(name); }

int CopyOwnerAndMode(const char* name, const OutputTarget& target) {
  // The owner first: a change of owner clears the set-user-ID and
  // set-group-ID bits, which the mode then brings back.
  if (chown(name, target.owner, target.group) != 0 && errno != EPERM) return errno;
  if (chmod(name, target.mode) != 0) return errno;
  return 0;
}

int ReplaceEntry(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : errno; }

int WriteInPlace(const char* from, const char* to) {
  int from_fd = -1;
  bool is_device = false;
  if (int error = FileOpenRead(from, &from_fd, &is_device); error != 0) return error;
  int to_fd;
  do {
    to_fd = open(to, O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (to_fd < 0 && errno == EINTR);
  if (to_fd < 0) {
    int error = DosErrorFromErrno(errno, false);
    FileClose(from_fd);
    return error;
  }
  int error;
  {
    FatalHold held;
    error = CopyAndCut(from_fd, to_fd);
  }
  FileClose(from_fd);
  int close_error = FileClose(to_fd);
  return error != 0 ? error : close_error;
}

int WaitForFifoReader(const char* name, int* held, bool (*stop)()) {
  *held = -1;
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISFIFO(st.st_mode)) return 0;
  for (;;) {
    int fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      // Writes to it wait as writes to a FIFO do.
      int flags = fcntl(fd, F_GETFL);
      if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      *held = fd;
      return 0;
    }
    // ENXIO: no reader yet. EINTR: a signal came; stop looks at it.
    if (errno != ENXIO && errno != EINTR) return DosErrorFromErrno(errno, true);
    if (stop != nullptr && stop()) return kCutByStop;
    struct timespec pause {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

void ReleaseFifoHold(int held) {
  if (held >= 0) close(held);
}

int WaitForFifoWriter(const char* name, FifoHolds* held, bool (*stop)()) {
  *held = FifoHolds{};
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISFIFO(st.st_mode)) return 0;
  int fd;
  do {
    fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return DosErrorFromErrno(errno, false);
  held->read = fd;
  for (;;) {
    struct pollfd watch {fd, POLLIN, 0};
    int ready = ::poll(&watch, 1, 10);
    if (ready > 0 && (watch.revents & (POLLIN | POLLHUP | POLLERR)) != 0) break;
    if (ready < 0 && errno != EINTR) break;  // the open for reading tells the rest
    if (stop != nullptr && stop()) {
      ReleaseFifoHolds(*held);
      *held = FifoHolds{};
      return kCutByStop;
    }
  }
  held->write = open(name, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  return 0;
}

void ReleaseFifoHolds(const FifoHolds& held) {
  if (held.write >= 0) close(held.write);
  if (held.read >= 0) close(held.read);
}

}  // namespace platform
