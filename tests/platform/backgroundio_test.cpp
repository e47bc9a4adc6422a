// The I/O thread, on pipes whose other end holds back: a job in flight
// then stays in flight until the other end acts, which shows what waits
// for it and what does not; and on a file, with hand-offs while the thread
// watches for the next job and after it has gone to sleep.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/backgroundio.h"
#include "platform/heldblocks.h"

namespace {

// Reads the pipe to its end after a pause, so that a large write blocks.
std::string DrainLater(int fd) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string got;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

// A stop writes the complete blocks it holds only after the block in
// flight: the file gets them in order, never mixed into it.
TEST(BackgroundWrite, AStopWaitsForTheBlockInFlight) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string in_flight(200 * 1024, 'A');  // far more than the pipe holds
  ASSERT_TRUE(platform::WriteInBackground(fds[1], in_flight.data(), static_cast<std::uint32_t>(in_flight.size())));

  static char held[3 * 128 + 5];
  std::fill(held, held + sizeof held, 'B');
  char* buffer = held;
  std::uint32_t count = sizeof held;
  ASSERT_TRUE(platform::WatchBlocks(fds[1], &buffer, &count, 128));
  std::string got;
  std::thread reader([&] { got = DrainLater(fds[0]); });
  platform::HoldFatalSignals();
  platform::WriteWatchedBlocks(true);
  platform::ReleaseFatalSignals();
  platform::UnwatchBlocks(fds[1]);
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(count, 5u) << "the bytes after the complete blocks stay held";
  EXPECT_EQ(got.size(), in_flight.size() + 3 * 128);
  EXPECT_TRUE(got == in_flight + std::string(3 * 128, 'B')) << "the held blocks were not written after the block in flight";
  EXPECT_EQ(platform::WaitForBackgroundWrite(), 0);
}

// The error of a background write is kept for the next wait, once.
TEST(BackgroundWrite, AFailedWriteIsReportedAtTheNextWaitOnly) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // no reader: the write fails (the thread blocks SIGPIPE)
  const std::string block(4096, 'x');
  ASSERT_TRUE(platform::WriteInBackground(fds[1], block.data(), static_cast<std::uint32_t>(block.size())));
  platform::AwaitBackgroundWrite();  // what a stop does: the error stays
  EXPECT_NE(platform::WaitForBackgroundWrite(), 0);
  EXPECT_EQ(platform::WaitForBackgroundWrite(), 0);
  close(fds[1]);
}

// A read made ahead waits in the thread for data; the wait gives
// its bytes, and a failed read its error.
TEST(BackgroundRead, TheWaitGivesWhatTheReadGot) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  char buffer[64] = {};
  ASSERT_TRUE(platform::ReadInBackground(fds[0], buffer, sizeof buffer));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(write(fds[1], "12345", 5), 5);  // the read was made before these came
  std::uint32_t got = 99;
  EXPECT_EQ(platform::WaitForBackgroundRead(&got), 0);
  EXPECT_EQ(got, 5u);
  EXPECT_EQ(std::string(buffer, 5), "12345");

  close(fds[1]);
  ASSERT_TRUE(platform::ReadInBackground(fds[0], buffer, sizeof buffer));
  EXPECT_EQ(platform::WaitForBackgroundRead(&got), 0);
  EXPECT_EQ(got, 0u) << "the end of the data";
  close(fds[0]);

  ASSERT_TRUE(platform::ReadInBackground(fds[0], buffer, sizeof buffer));  // closed now
  EXPECT_NE(platform::WaitForBackgroundRead(&got), 0);
  EXPECT_EQ(got, 0u);
}

// The thread watches for a next job for a while after each one, then
// sleeps: a job handed over at any moment, while it watches, as it goes
// to sleep or long after, is done, and reads and writes keep their order.
// (A hand-off that the thread missed would hang here: the alarm ends the
// test then.)
TEST(BackgroundJobs, AJobHandedOverAtAnyMomentIsDone) {
  char path[] = "/tmp/backgroundio-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  alarm(60);
  const long pauses_us[] = {0, 0, 1, 10, 20, 40, 150, 250, 900, 990, 1000, 1010, 1100, 2000, 5000, 50000, 0, 300000, 0};
  std::string expected;
  char block[100];
  for (const long pause_us : pauses_us) {
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
    std::snprintf(block, sizeof block, "after %ld us.", pause_us);
    expected += block;
    ASSERT_TRUE(platform::WriteInBackground(fd, block, static_cast<std::uint32_t>(std::strlen(block))));
    EXPECT_EQ(platform::WaitForBackgroundWrite(), 0);
  }
  for (const long pause_us : pauses_us) {
    std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
    char got[16] = {};
    ASSERT_EQ(lseek(fd, static_cast<off_t>(expected.size() - sizeof got), SEEK_SET), static_cast<off_t>(expected.size() - sizeof got));
    ASSERT_TRUE(platform::ReadInBackground(fd, got, sizeof got));
    std::uint32_t count = 0;
    EXPECT_EQ(platform::WaitForBackgroundRead(&count), 0);
    EXPECT_EQ(count, sizeof got);
    EXPECT_EQ(std::string(got, sizeof got), expected.substr(expected.size() - sizeof got)) << "after " << pause_us << " us";
  }
  alarm(0);
  close(fd);
}

// The /proc folder of the I/O thread (its name is "background io"), or ""
// when it is not found.
std::string BackgroundThreadTask() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string task = entry.path().string();
    std::FILE* comm = std::fopen((task + "/comm").c_str(), "r");
    if (comm == nullptr) continue;
    char name[32] = {};
    const bool found = std::fgets(name, sizeof name, comm) != nullptr && std::string(name) == "background io\n";
    std::fclose(comm);
    if (found) return task;
  }
  return "";
}

// The thread's processors: the list after "Cpus_allowed_list:" in its
// status, or "" when it is not found.
std::string BackgroundThreadProcessors() {
  const std::string task = BackgroundThreadTask();
  if (task.empty()) return "";
  std::FILE* status = std::fopen((task + "/status").c_str(), "r");
  char line[512];
  std::string list;
  while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "Cpus_allowed_list:", 18) == 0) list = line + 18;
  }
  if (status != nullptr) std::fclose(status);
  return list;
}

// The nanoseconds the thread has run (the first field of its schedstat),
// or -1 when they cannot be read.
long long BackgroundThreadRunTime() {
  const std::string task = BackgroundThreadTask();
  if (task.empty()) return -1;
  std::FILE* schedstat = std::fopen((task + "/schedstat").c_str(), "r");
  if (schedstat == nullptr) return -1;
  long long ran = -1;
  if (std::fscanf(schedstat, "%lld", &ran) != 1) ran = -1;
  std::fclose(schedstat);
  return ran;
}

// Whether processor n is in a list such as "\t0-3,5\n".
bool InList(const std::string& list, int n) {
  std::size_t at = 0;
  while (at < list.size()) {
    while (at < list.size() && (list[at] < '0' || list[at] > '9')) ++at;
    if (at >= list.size()) break;
    std::size_t used = 0;
    const int low = std::stoi(list.substr(at), &used);
    at += used;
    int high = low;
    if (at < list.size() && list[at] == '-') {
      high = std::stoi(list.substr(at + 1), &used);
      at += used + 1;
    }
    if (n >= low && n <= high) return true;
  }
  return false;
}

// Where the process may use several processors, the thread is kept off
// the one the program handed its last job over on (a scheduler that packs
// tasks would otherwise have them take turns on one).
TEST(BackgroundJobs, TheThreadIsKeptOffTheProgramsProcessor) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one processor only";
  std::vector<int> processors;
  for (int i = 0; i < CPU_SETSIZE; ++i) {
    if (CPU_ISSET(i, &allowed)) processors.push_back(i);
  }
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The thread is made (if it was not) while this thread may use them all.
  ASSERT_TRUE(platform::WriteInBackground(fds[1], "x", 1));
  EXPECT_EQ(platform::WaitForBackgroundWrite(), 0);
  for (const int processor : {processors.front(), processors.back(), processors.front()}) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(processor, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // this thread only
    ASSERT_TRUE(platform::WriteInBackground(fds[1], "x", 1));
    EXPECT_EQ(platform::WaitForBackgroundWrite(), 0);
    const std::string list = BackgroundThreadProcessors();
    ASSERT_NE(list, "") << "the thread was not found";
    EXPECT_FALSE(InList(list, processor)) << "handed over on " << processor << ", the thread may use" << list;
    for (const int other : processors) {
      if (other != processor) {
        EXPECT_TRUE(InList(list, other)) << other << " missing from" << list;
      }
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
  close(fds[0]);
  close(fds[1]);
}

// The thread watches for a next job only while the jobs come close
// together: jobs 3 ms apart find it asleep, and it runs little more than
// the jobs themselves (a watch of 1 ms after each of these 40 would add
// 40 ms).
TEST(BackgroundJobs, JobsThatComeSeldomFindTheThreadAsleep) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_TRUE(platform::WriteInBackground(fds[1], "x", 1));  // the thread is made
  EXPECT_EQ(platform::WaitForBackgroundWrite(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const long long before = BackgroundThreadRunTime();
  if (before < 0) GTEST_SKIP() << "the thread's run time cannot be read here";
  for (int job = 0; job < 40; ++job) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ASSERT_TRUE(platform::WriteInBackground(fds[1], "x", 1));
    EXPECT_EQ(platform::WaitForBackgroundWrite(), 0);
  }
  const long long ran = BackgroundThreadRunTime() - before;
  EXPECT_LT(ran, 20'000'000) << "the thread ran " << ran / 1000 << " us for 40 jobs of one byte";
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
