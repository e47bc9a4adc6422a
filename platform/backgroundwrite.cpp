// The writer thread. Two counters tell everything: the hand-offs made
// (posted) and the writes done (done); a write is in flight while they
// differ. The writer sleeps on posted, the waiters on done, with futexes,
// which a signal handler may wait on too.
//
// Map of this file:
//   1. the shared state and the futex calls
//   2. the writer thread and its start
//   3. hand-off and waiting
#include "platform/backgroundwrite.h"

#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>

#include "platform/fileio.h"

namespace platform {
namespace {

// 1. The job in flight; it is written before posted moves on, and read by
// the writer after it sees posted move on.
struct Job {
  int handle = -1;
  const char* data = nullptr;
  std::uint32_t size = 0;
};

Job g_job;
std::atomic<std::uint32_t> g_posted{0};
std::atomic<std::uint32_t> g_done{0};
std::atomic<int> g_error{0};
enum class WriterState { kNone, kRunning, kUnavailable };
WriterState g_state = WriterState::kNone;

// The futex words are the counters' 32 bits.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// 2. The writer: one job after the other, for the life of the process.
void* WriterMain(void*) {
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t posted;
    while ((posted = g_posted.load(std::memory_order_acquire)) == seen) FutexWait(g_posted, seen);
    seen = posted;
    const Job job = g_job;
    const int error = FileWrite(job.handle, job.data, job.size);
    int none = 0;
    if (error != 0) g_error.compare_exchange_strong(none, error);
    g_done.store(seen, std::memory_order_release);
    FutexWake(g_done);
  }
  return nullptr;
}

bool StartWriter() {
  if (g_state != WriterState::kNone) return g_state == WriterState::kRunning;
  g_state = WriterState::kUnavailable;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // A small stack: the thread only calls write.
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // The thread starts with every signal blocked: the mask is inherited.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  const bool made = pthread_create(&thread, &attributes, WriterMain, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  if (made) g_state = WriterState::kRunning;
  return made;
}

}  // namespace

// 3. Hand-off and waiting.
bool WriteInBackground(int handle, const char* data, std::uint32_t size) {
  if (!StartWriter()) return false;
  AwaitBackgroundWrite();
  g_job = {handle, data, size};
  g_posted.fetch_add(1, std::memory_order_release);
  FutexWake(g_posted);
  return true;
}

void AwaitBackgroundWrite() {
  for (;;) {
    const std::uint32_t done = g_done.load(std::memory_order_acquire);
    if (done == g_posted.load(std::memory_order_acquire)) return;
    FutexWait(g_done, done);
  }
}

int WaitForBackgroundWrite() {
  AwaitBackgroundWrite();
  return g_error.exchange(0);
}

}  // namespace platform
