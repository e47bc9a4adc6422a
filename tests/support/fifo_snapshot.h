// For the tests of what a run leaves behind: a snapshot of a folder, to show
// that a run changed no file but its named output, and a writer for a FIFO
// that never blocks the test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ptydriver.h"
#include "tests/support/files.h"

namespace testsupport {

// Every entry under a folder (links not followed): its kind, its bytes or
// link target, its mode and its modification time.
using Snapshot = std::map<std::string, std::string>;

inline Snapshot TakeSnapshot(const std::string& folder) {
  Snapshot snapshot;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) continue;
    std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
                        std::to_string(info.st_mtim.tv_nsec) + " ";
    if (S_ISLNK(info.st_mode)) {
      state += std::filesystem::read_symlink(entry.path()).string();
    } else if (S_ISREG(info.st_mode)) {
      std::ifstream file(path, std::ios::binary);
      state += std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    snapshot[path.substr(folder.size())] = state;
  }
  return snapshot;
}

// The snapshot without one entry (the run's named output, "/out.dat").
inline Snapshot Without(Snapshot snapshot, const std::string& name) {
  snapshot.erase(name);
  return snapshot;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Opens a FIFO for writing once a reader has it open (or is waiting in its
// open), polling so that a program that never opens it cannot block the
// test: -1 after timeout_ms.
inline int OpenFifoWriter(const std::string& path, int timeout_ms = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      fcntl(fd, F_SETFL, 0);  // blocking writes from here on
      return fd;
    }
    if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// Writes data into a FIFO through a writing end the test holds open, so the
// pipe and what it holds outlive a reader that opens and closes it (numfix's
// trial opening of the existence test). A write while no reader has it open
// fails with EPIPE (SIGPIPE must be ignored) and is tried again; data
// shorter than PIPE_BUF is written whole or not at all. Then waits until a
// reader has taken all of it. False after timeout_ms.
inline bool FeedFifo(int fd, std::string_view data, int timeout_ms = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno != EPIPE || std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (;;) {
    int unread = 0;
    if (ioctl(fd, FIONREAD, &unread) != 0) return false;
    if (unread == 0) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A FIFO made at path and fed from a thread once a reader has it open. By
// default the writing end is held until the reader has taken all of data
// (FeedFifo); one_shot writes data once and closes at once, as
// `echo data > fifo` does. The destructor waits for the thread.
class FifoWriter {
 public:
  FifoWriter(const std::string& path, std::string data, bool one_shot = false) {
    made_ = mkfifo(path.c_str(), 0600) == 0;
    if (!made_) return;
    thread_ = std::thread([path, data = std::move(data), one_shot] {
      int fd = OpenFifoWriter(path);
      if (fd < 0) return;
      if (one_shot) {
        if (write(fd, data.data(), data.size()) < 0) {
          // no reader any more: the run under test reports the failure
        }
      } else {
        FeedFifo(fd, data);
      }
      close(fd);
    });
  }
  ~FifoWriter() { Join(); }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  bool made() const { return made_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  bool made_ = false;
  std::thread thread_;
};

// A run whose input is the FIFO in.dat of dir; the test holds the writing
// end (fd) open, so the program waits for more data.
struct FifoRun {
  ptydriver::TempDir dir;
  ptydriver::PtyProcess p;
  int fd = -1;
  testsupport::Snapshot before;

  ~FifoRun() {
    if (fd >= 0) testsupport::CloseDescriptor(fd);
  }

  // Starts the program and feeds it first_data; returns once the program has
  // taken all of it and waits for more.
  bool Start(const char* program, const std::vector<std::string>& args, const std::string& first_data,
             const ptydriver::LaunchOptions& extra = {}) {
    std::signal(SIGPIPE, SIG_IGN);
    dir.WriteFile("other.dat", "1\r\n");
    if (!testsupport::MakeFifo(dir.path() + "/in.dat")) return false;
    before = testsupport::TakeSnapshot(dir.path());
    ptydriver::LaunchOptions options = extra;
    options.args = args;
    options.cwd = dir.path();
    if (!p.Start(program, options)) return false;
    fd = testsupport::OpenFifoWriter(dir.path() + "/in.dat");
    if (fd < 0 || !testsupport::FeedFifo(fd, first_data)) return false;
    p.ReadFor(100);
    return true;
  }

  bool Feed(const std::string& data) { return testsupport::FeedFifo(fd, data); }

  // Nothing in the folder changed but out.dat (the FIFO's times may).
  void ExpectOnlyTheOutputChanged() {
    testsupport::Snapshot after = testsupport::TakeSnapshot(dir.path());
    EXPECT_EQ(testsupport::Without(testsupport::Without(after, "/out.dat"), "/in.dat"),
              testsupport::Without(testsupport::Without(before, "/out.dat"), "/in.dat"));
  }
};

}  // namespace testsupport
