// The I/O thread and its two channels, one for reads and one for writes. A
// channel is a job and two counters: the jobs handed over (posted) and the
// jobs done (done); a job is in flight while they differ. One thread serves
// both channels, a read before a write: the program waits for a read at
// once, for a write only at its next hand-off.
//
// Waking a sleeping thread costs the waker a system call and, on a virtual
// machine, an interrupt to the other processor: about 20 us of the
// program's time each on one machine here, where numfix hands a job over
// every 250 us or so. So the thread, its job done, watches the counters
// for a while (kSpinTime) before it sleeps; a job is handed over with a
// plain store while it watches, and only a sleeping thread is woken. The
// watch spans the gap between the hand-offs of a program that reads and
// writes as fast as it can, with room to spare: with 1 ms, numfix spent
// 0.2 ms in its hand-offs instead of 4 ms, and its own work ran a quarter
// faster than while the other processor went to sleep between jobs. It
// watches only while the jobs come closer together than that: after a job
// that came more than 1 ms after the one before it sleeps at once, so a
// program that reads and writes seldom (rondelay hands a half over every
// 2 ms or so) keeps no processor busy. (On another machine, where the
// program still waited for every block read ahead, a watch of 200 us had
// made it slower than one of 20 us.) On a single processor it sleeps at
// once (its watching would only take the processor from the program).
// Where the process may use several processors, the thread is kept off
// the one the program last handed a job over on. Waiters sleep on done,
// with futexes, which a signal handler may wait on too; the thread wakes
// them only when one waits.
//
// Map of this file:
//   1. channels and the futex calls
//   2. the thread: its jobs, its watch, its sleep and its start
//   3. hand-off and waiting, for writes and for reads
#include "platform/backgroundio.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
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
  // Waiters asleep on done, or about to be (a count: a signal handler may
  // wait while the program's own wait is under way).
  std::atomic<int> waiters{0};
};

Channel g_writes{.writes = true};
Channel g_reads{.writes = false};

// The thread sleeps on wakeups, which every hand-off moves on; asleep is
// set while it sleeps or is about to.
std::atomic<std::uint32_t> g_wakeups{0};
std::atomic<bool> g_asleep{false};

enum class ThreadState { kNone, kRunning, kUnavailable };
ThreadState g_thread = ThreadState::kNone;
pthread_t g_thread_handle;
// The processors the process may use (at the thread's start), whether
// they are more than one, and the one the thread is kept off (-1: none).
cpu_set_t g_processors;
bool g_many_processors = false;
int g_kept_off = -1;
// How long the thread watches for a next job before it sleeps (0: never).
long g_spin_nanoseconds = 0;
constexpr long kSpinTime = 1000000;  // 1 ms

// The futex words are 32 bits.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

long Nanoseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000000L + now.tv_nsec;
}

// 2. The thread. Runs the channel's job if one was handed over since seen.
bool RunJob(Channel& channel, std::uint32_t& seen) {
  const std::uint32_t posted = channel.posted.load(std::memory_order_acquire);
  if (posted == seen) return false;
  seen = posted;
  if (channel.writes) {
    const int error = FileWrite(channel.handle, channel.data, channel.size);
    int none = 0;
    if (error != 0) channel.write_error.compare_exchange_strong(none, error);
  } else {
    channel.read_error = FileRead(channel.handle, channel.data, channel.size, &channel.got);
  }
  // Either the thread sees a waiter here, or the waiter sees done before
  // it sleeps (both orders are sequentially consistent).
  channel.done.store(seen, std::memory_order_seq_cst);
  if (channel.waiters.load(std::memory_order_seq_cst) != 0) FutexWake(channel.done);
  return true;
}

bool AnyJob(std::uint32_t seen_reads, std::uint32_t seen_writes) {
  return g_reads.posted.load(std::memory_order_seq_cst) != seen_reads ||
         g_writes.posted.load(std::memory_order_seq_cst) != seen_writes;
}

// Watches for a job for up to g_spin_nanoseconds; true when one came.
bool Watch(std::uint32_t seen_reads, std::uint32_t seen_writes) {
  if (g_spin_nanoseconds == 0) return false;
  const long until = Nanoseconds() + g_spin_nanoseconds;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (AnyJob(seen_reads, seen_writes)) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (Nanoseconds() >= until) return false;
  }
}

void* ThreadMain(void*) {
  std::uint32_t seen_reads = 0;
  std::uint32_t seen_writes = 0;
  // When the thread took up its last job, and the time between the last
  // two: the thread watches only while the jobs come closer together than
  // its watch lasts (a watch after a job that came long after the one
  // before would most likely end with no job).
  long last_job = 0;
  long gap = LONG_MAX;
  for (;;) {
    if (AnyJob(seen_reads, seen_writes)) {
      const long now = Nanoseconds();
      gap = now - last_job;
      last_job = now;
      if (!RunJob(g_reads, seen_reads)) RunJob(g_writes, seen_writes);
      continue;
    }
    if (gap < g_spin_nanoseconds && Watch(seen_reads, seen_writes)) continue;
    // Asleep first, then the last look: a hand-off either sees asleep and
    // wakes the thread, or is seen here.
    g_asleep.store(true, std::memory_order_seq_cst);
    const std::uint32_t wakeups = g_wakeups.load(std::memory_order_seq_cst);
    if (!AnyJob(seen_reads, seen_writes)) FutexWait(g_wakeups, wakeups);
    g_asleep.store(false, std::memory_order_relaxed);
  }
  return nullptr;
}

// Whether the process may run on more than one processor (sets
// g_processors).
bool ManyProcessors() {
  if (sched_getaffinity(0, sizeof g_processors, &g_processors) != 0) return false;
  return CPU_COUNT(&g_processors) > 1;
}

// Keeps the thread off the processor the program runs on (when it may run
// elsewhere): a scheduler that packs tasks on few processors would
// otherwise have the two take turns on one (seen here in most runs of the
// numfix bench, 200 to 300 of its 385 jobs on the program's processor, the
// run half again as long). Called at each hand-off; a system call only
// when the program has moved.
void KeepOffProgramProcessor(int processor) {
  if (!g_many_processors || processor == g_kept_off || processor < 0) return;
  cpu_set_t others = g_processors;
  CPU_CLR(processor, &others);
  if (CPU_COUNT(&others) == 0) return;
  if (pthread_setaffinity_np(g_thread_handle, sizeof others, &others) == 0) g_kept_off = processor;
}

bool Start() {
  if (g_thread != ThreadState::kNone) return g_thread == ThreadState::kRunning;
  g_thread = ThreadState::kUnavailable;
  g_many_processors = ManyProcessors();
  g_spin_nanoseconds = g_many_processors ? kSpinTime : 0;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  // A small stack: the thread only calls read and write.
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // The thread starts with every signal blocked: the mask is inherited.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const bool made = pthread_create(&g_thread_handle, &attributes, ThreadMain, nullptr) == 0;
  if (made) pthread_setname_np(g_thread_handle, "background io");
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  if (made) g_thread = ThreadState::kRunning;
  return made;
}

// Waits until the channel's job is done. Async-signal-safe.
void Await(Channel& channel) {
  for (;;) {
    const std::uint32_t done = channel.done.load(std::memory_order_acquire);
    if (done == channel.posted.load(std::memory_order_acquire)) return;
    channel.waiters.fetch_add(1, std::memory_order_seq_cst);
    if (channel.done.load(std::memory_order_seq_cst) == done) FutexWait(channel.done, done);
    channel.waiters.fetch_sub(1, std::memory_order_relaxed);
  }
}

bool Post(Channel& channel, int handle, char* data, std::uint32_t size) {
  if (!Start()) return false;
  KeepOffProgramProcessor(sched_getcpu());
  Await(channel);
  channel.handle = handle;
  channel.data = data;
  channel.size = size;
  channel.posted.fetch_add(1, std::memory_order_seq_cst);
  g_wakeups.fetch_add(1, std::memory_order_seq_cst);
  if (g_asleep.load(std::memory_order_seq_cst)) FutexWake(g_wakeups);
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
