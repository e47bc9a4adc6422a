// File services over POSIX descriptors, reporting DOS error numbers.
#include "platform/fileio.h"
#include "platform/console.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

// ENOENT means "file not found" (2) when the directory that should hold the
// name exists, and "path not found" (3) when it does not.
int MissingNameError(const char* name) {
  const char* slash = std::strrchr(name, '/');
  if (slash == nullptr) return 2;  // the current directory always exists
  std::size_t length = static_cast<std::size_t>(slash - name);
  if (length == 0) return 2;       // "/name": the root exists
  char directory[4096];
  if (length >= sizeof directory) return 3;
  std::memcpy(directory, name, length);
  directory[length] = '\0';
  struct stat st;
  if (stat(directory, &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
  return 2;
}

int OpenError(const char* name, int err) {
  if (err == ENOENT) return MissingNameError(name);
  return DosErrorFromErrno(err, false);
}

bool IsCharacterDevice(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode);
}

}  // namespace

int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case ENOSPC:
    case EDQUOT: return 101;
    case EROFS: return 150;
    case ENXIO:
    case ENODEV: return 152;
    case EIO: return writing ? 160 : 161;
    default: return 162;
  }
}

namespace {

// Descriptor 0 or 1 for "-": a duplicate, so that closing the file leaves
// the standard stream open.
int OpenStandardStream(int fd, bool writing, int* handle, bool* is_device) {
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return DosErrorFromErrno(errno, writing);
  *handle = copy;
  *is_device = IsCharacterDevice(copy);
  return 0;
}

}  // namespace

void OpenClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0 || opened == fd) continue;  // the lowest free descriptor: fd itself
    dup2(opened, fd);
    close(opened);
  }
}

int FileOpenRead(const char* name, int* handle, bool* is_device) {
  if (IsStandardStreamName(name)) return OpenStandardStream(STDIN_FILENO, false, handle, is_device);
  int fd;
  do {
    fd = open(name, O_RDONLY | O_CLOEXEC);  // a FIFO: waits for a writer
  } while (fd < 0 && errno == EINTR && !BreakPending());
  if (fd < 0) return errno == EINTR ? kCutByStop : OpenError(name, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return DosErrorFromErrno(err, false);
  }
  // A directory opens on Linux but is no file to read: access denied, as
  // the read would fail with EISDIR anyway.
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return 5;
  }
  *handle = fd;
  *is_device = S_ISCHR(st.st_mode);
  return 0;
}

int FileCreate(const char* name, int* handle, bool* is_device) {
  if (IsStandardStreamName(name)) return OpenStandardStream(STDOUT_FILENO, true, handle, is_device);
  int fd;
  do {
    fd = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);  // a FIFO: waits for a reader
  } while (fd < 0 && errno == EINTR && !BreakPending());
  if (fd < 0) return errno == EINTR ? kCutByStop : OpenError(name, errno);
  *handle = fd;
  *is_device = IsCharacterDevice(fd);
  return 0;
}

bool FileIsRegular(int handle) {
  struct stat st;
  return fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
}

int FileCreateNew(const char* name) {
  int fd;
  do {
    fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno == EEXIST ? 80 : OpenError(name, errno);
  return FileClose(fd);
}

int FileRead(int handle, char* buffer, std::uint32_t size, std::uint32_t* got) {
  *got = 0;
  for (;;) {
    ssize_t n = read(handle, buffer, size);  // a FIFO or pipe: waits for data
    if (n >= 0) {
      *got = static_cast<std::uint32_t>(n);
      return 0;
    }
    if (errno != EINTR) return DosErrorFromErrno(errno, false);
    if (BreakPending()) return kCutByStop;
  }
}

namespace {

long long MillisecondsNow() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Once a stop is pending, a write must not wait without end for a reader
// that may never read: it waits for room (poll) at most until the deadline
// and then writes no more than a FIFO's atomic size, which a free slot
// always takes whole. Returns 0 when there is room, kCutByStop when the
// deadline has passed.
int WaitForRoomUntil(int handle, long long deadline) {
  for (;;) {
    const long long left = deadline - MillisecondsNow();
    if (left <= 0) return kCutByStop;
    struct pollfd watch {handle, POLLOUT, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left));
    if (ready > 0) return 0;  // room, or an error that the write reports
    if (ready < 0 && errno != EINTR) return 0;
  }
}

constexpr std::uint32_t kBoundedPiece = 4096;  // PIPE_BUF: a FIFO takes it whole

}  // namespace

int FileWrite(int handle, const char* buffer, std::uint32_t size) {
  long long deadline = -1;  // set once a stop is pending
  while (size > 0) {
    std::uint32_t piece = size;
    if (deadline < 0 && StopPending()) deadline = MillisecondsNow() + kStopWriteWaitMs;
    if (deadline >= 0) {
      if (WaitForRoomUntil(handle, deadline) != 0) return kCutByStop;
      if (piece > kBoundedPiece) piece = kBoundedPiece;
    }
    ssize_t n = write(handle, buffer, piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      return DosErrorFromErrno(errno, true);
    }
    if (n == 0) return 101;  // nothing stored: the disk is full
    // A partial write is retried for the rest; when the disk is really full
    // the retry fails with ENOSPC, which is 101 as well. A write cut short
    // by a signal goes on too (bounded, once that signal asks for a stop).
    buffer += n;
    size -= static_cast<std::uint32_t>(n);
  }
  return 0;
}

int FileClose(int handle) {
  // Never retried: on Linux the descriptor is released even when close
  // reports EINTR.
  if (close(handle) != 0 && errno != EINTR) return DosErrorFromErrno(errno, true);
  return 0;
}

int FileProbeRead(const char* name) {
  struct stat st;
  if (stat(name, &st) == 0 && S_ISFIFO(st.st_mode)) {
    // A trial opening of a FIFO would take the place of the reader that its
    // writer waits for: a one-shot writer (echo data > fifo) would hand its
    // data to the trial and the real opening would then wait for ever.
    return access(name, R_OK) == 0 ? 0 : DosErrorFromErrno(errno, false);
  }
  int handle = -1;
  bool is_device = false;
  int error = FileOpenRead(name, &handle, &is_device);
  if (error == 0) FileClose(handle);
  return error;
}

bool SameFile(const char* a, const char* b) {
  struct stat sa, sb;
  if (stat(a, &sa) != 0 || stat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int SpoolStandardInput(int* handle) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || folder[0] != '/') folder = "/tmp";
  int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return DosErrorFromErrno(errno, true);
  static char block[1 << 16];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) {
        if (BreakPending()) break;
        continue;
      }
      int err = errno;
      close(fd);
      return DosErrorFromErrno(err, false);
    }
    if (int error = FileWrite(fd, block, static_cast<std::uint32_t>(n)); error != 0) {
      if (BreakPending()) break;  // a write cut short by the break key
      close(fd);
      return error;
    }
  }
  *handle = fd;
  return 0;
}

}  // namespace platform
