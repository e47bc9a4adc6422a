// The watched output files. The table is read by the fatal-signal handler:
// a slot's handle is written last when it is filled and first when it is
// emptied, and the handler takes the buffer pointer, the count and the
// error word with plain atomic loads (the owner's stores are ordinary ones,
// whole words, made while the fatal signals are held).
#include "platform/heldblocks.h"

#include <signal.h>

#include <atomic>
#include <cstring>

#include "platform/console.h"
#include "platform/fileio.h"

namespace platform {
namespace {

struct Watched {
  std::atomic<int> handle{-1};
  char* const* buffer = nullptr;
  std::uint32_t* count = nullptr;
  std::uint32_t block = 1;
  std::uint16_t* write_error = nullptr;
};

Watched g_watched[kWatchedOutputs];

// Read by the fatal-signal handler; written only outside it.
volatile sig_atomic_t g_hold_depth = 0;

}  // namespace

bool WatchBlocks(int handle, char* const* buffer, std::uint32_t* count, std::uint32_t block,
                 std::uint16_t* write_error) {
  for (Watched& slot : g_watched) {
    if (slot.handle.load() != -1) continue;
    slot.buffer = buffer;
    slot.count = count;
    slot.block = block == 0 ? 1 : block;
    slot.write_error = write_error;
    slot.handle.store(handle);
    return true;
  }
  return false;
}

void UnwatchBlocks(int handle) {
  for (Watched& slot : g_watched) {
    if (slot.handle.load() == handle) slot.handle.store(-1);
  }
}

int WriteWatchedBlocks(bool keep_rest) {
  int first_error = 0;
  for (Watched& slot : g_watched) {
    const int handle = slot.handle.load();
    if (handle == -1) continue;
    if (__atomic_load_n(slot.write_error, __ATOMIC_RELAXED) != 0) continue;  // nothing after a hole
    char* const buffer = __atomic_load_n(slot.buffer, __ATOMIC_RELAXED);
    const std::uint32_t count = __atomic_load_n(slot.count, __ATOMIC_RELAXED);
    const std::uint32_t complete = count / slot.block * slot.block;
    if (complete == 0) continue;
    if (const int error = FileWrite(handle, buffer, complete); error != 0) {
      __atomic_store_n(slot.write_error, static_cast<std::uint16_t>(error), __ATOMIC_RELAXED);
      if (first_error == 0) first_error = error;
      continue;
    }
    if (keep_rest) {
      std::memmove(buffer, buffer + complete, count - complete);
      *slot.count = count - complete;
    }
  }
  return first_error;
}

void HoldFatalSignals() { g_hold_depth = g_hold_depth + 1; }

void ReleaseFatalSignals() {
  if (g_hold_depth == 0) return;
  g_hold_depth = g_hold_depth - 1;
  if (g_hold_depth != 0) return;
  // A signal that came during the hold ends the process now; one that
  // comes after this test finds no hold and ends it itself.
  if (const int first = FirstFatalSignal(); first != 0) raise(first);
}

bool FatalSignalsHeld() { return g_hold_depth != 0; }

}  // namespace platform
