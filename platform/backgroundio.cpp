// The reader and writer threads. A channel is a thread and two counters:
// the jobs handed over (posted) and the jobs done (done); a job is in
// flight while they differ. The thread sleeps on posted, the waiters on
// done, with futexes, which a signal handler may wait on too.
//
// Map of this file:
//   1. channels and the futex calls
//   2. the channel thread and its start
//   3. hand-off and waiting, for writes and for reads
#include "platform/backgroundio.h"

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

// 1. A channel. The job is written before posted moves on, and read by the
// thread after it sees posted move on; the results are written before done
// moves on, and read by a waiter after it sees done catch up.
struct Channel {
  enum class State { kNone, kRunning, kUnavailable };
  bool writes = false;
  // The job in flight.
  int handle = -1;
  char* data = nullptr;
  std::uint32_t size = 0;
  // Its results: reads give a byte count and their own error; writes keep
  // the first error until it is taken.
  std::uint32_t got = 0;
  int read_error = 0;
  std::atomic<int> write_error{0};
  std::atomic<std::uint32_t> posted{0};
  std::atomic<std::uint32_t> done{0};
  State state = State::kNone;
};

Channel g_writes{.writes = true};
Channel g_reads{.writes = false};

// The futex words are the counters' 32 bits.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// 2. A channel's thread: one job after the other, for the life of the
// process.
void* ChannelMain(void* argument) {
  Channel& channel = *static_cast<Channel*>(argument);
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t posted;
    while ((posted = channel.posted.load(std::memory_order_acquire)) == seen) FutexWait(channel.posted, seen);
    seen = posted;
    if (channel.writes) {
      const int error = FileWrite(channel.handle, channel.data, channel.size);
      int none = 0;
      if (error != 0) channel.write_error.compare_exchange_strong(none, error);
    } else {
      channel.read_error = FileRead(channel.handle, channel.data, channel.size, &channel.got);
    }
    channel.done.store(seen, std::memory_order_release);
    FutexWake(channel.done);
  }
  return nullptr;
}

bool Start(Channel& channel) {
  if (channel.state != Channel::State::kNone) return channel.state == Channel::State::kRunning;
  channel.state = Channel::State::kUnavailable;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // A small stack: the thread only calls read or write.
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // The thread starts with every signal blocked: the mask is inherited.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t thread;
  const bool made = pthread_create(&thread, &attributes, ChannelMain, &channel) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  if (made) channel.state = Channel::State::kRunning;
  return made;
}

void Await(Channel& channel) {
  for (;;) {
    const std::uint32_t done = channel.done.load(std::memory_order_acquire);
    if (done == channel.posted.load(std::memory_order_acquire)) return;
    FutexWait(channel.done, done);
  }
}

bool Post(Channel& channel, int handle, char* data, std::uint32_t size) {
  if (!Start(channel)) return false;
  Await(channel);
  channel.handle = handle;
  channel.data = data;
  channel.size = size;
  channel.posted.fetch_add(1, std::memory_order_release);
  FutexWake(channel.posted);
  return true;
}

}  // namespace

// 3. Writes and reads.
bool WriteInBackground(int handle, const char* data, std::uint32_t size) {
  // The writer only reads the bytes.
  return Post(g_writes, handle, const_cast<char*>(data), size);
}

void AwaitBackgroundWrite() { Await(g_writes); }

int WaitForBackgroundWrite() {
  Await(g_writes);
  return g_writes.write_error.exchange(0);
}

bool ReadInBackground(int handle, char* data, std::uint32_t size) { return Post(g_reads, handle, data, size); }

int WaitForBackgroundRead(std::uint32_t* got) {
  Await(g_reads);
  *got = g_reads.got;
  return g_reads.read_error;
}

}  // namespace platform
