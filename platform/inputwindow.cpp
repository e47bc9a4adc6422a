// Input windows: anonymous reservations that spans of file pages are
// mapped over with MAP_FIXED (which replaces whatever the range held, in
// one step), and the SIGBUS handler that tells a fault in a reservation
// from any other. A span is mapped whole: replacing a mapping costs each
// other thread of the process a TLB flush, so it is done rarely.
//
// Map of this file:
//   1. the table of reservations (read by the handler)
//   2. the SIGBUS handler
//   3. reserving, mapping spans, taking windows, releasing
#include "platform/inputwindow.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/fileio.h"

namespace platform {
namespace {

// 1. The reservations. A slot's start is written last when it is filled
// and first when it is emptied; the handler reads it with an atomic load.
struct Window {
  std::atomic<std::uintptr_t> start{0};
  std::size_t size = 0;      // with the page after the span
  std::size_t windows = 0;   // the windows a span may have
  std::size_t mapped = 0;    // the windows of the span mapped last
  std::size_t taken = 0;     // of them, those handed out
};

Window g_windows[kInputWindows];
InputWindowFaultHandler g_fault_handler = nullptr;
bool g_handler_installed = false;

std::size_t PageSize() {
  static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// 2. A fault inside a window is the file's (cut short, or unreadable);
// any other SIGBUS, and one sent by kill, goes on to the default action,
// as if no handler were there.
void OnBusError(int, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const bool fault = info->si_code > 0;  // raised by the kernel for an access
  for (const Window& window : g_windows) {
    if (!fault) break;
    const std::uintptr_t start = window.start.load();
    if (start == 0 || address < start || address - start >= window.size) continue;
    if (g_fault_handler == nullptr) break;
    std::uintptr_t code = address;
#if defined(__x86_64__)
    code = static_cast<std::uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#else
    (void)context;
#endif
    g_fault_handler(DosErrorFromErrno(EIO, false), code);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGBUS, &dfl, nullptr);
  // Held until the handler returns, then it ends the process.
  raise(SIGBUS);
}

void InstallBusHandler() {
  if (g_handler_installed) return;
  struct sigaction sa {};
  sa.sa_sigaction = OnBusError;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  sigaction(SIGBUS, &sa, nullptr);
  g_handler_installed = true;
}

// 3. Reservations and spans.
Window* SlotOf(const char* reservation) {
  for (Window& slot : g_windows) {
    if (slot.start.load() == reinterpret_cast<std::uintptr_t>(reservation)) return &slot;
  }
  return nullptr;
}

// Plain zeroed memory over length bytes (on failure the old mapping stays,
// which reads the same bytes or none).
void Clear(char* at, std::size_t length) {
  mmap(at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0);
}

}  // namespace

char* ReserveInputWindow(std::size_t window_size) {
  const std::size_t page = PageSize();
  if (window_size == 0 || window_size % page != 0) return nullptr;
  for (Window& slot : g_windows) {
    if (slot.start.load() != 0) continue;
    for (const std::size_t windows : {static_cast<std::size_t>(kSpanWindows), std::size_t{1}}) {
      const std::size_t size = windows * window_size + page;
      void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
      if (base == MAP_FAILED) continue;
      InstallBusHandler();
      slot.size = size;
      slot.windows = windows;
      slot.mapped = 0;
      slot.taken = 0;
      slot.start.store(reinterpret_cast<std::uintptr_t>(base));
      return static_cast<char*>(base);
    }
    return nullptr;
  }
  return nullptr;
}

char* NextInputWindow(char* reservation, std::size_t window_size, int handle) {
  Window* slot = SlotOf(reservation);
  if (slot == nullptr) return nullptr;
  if (slot->taken < slot->mapped) return reservation + window_size * slot->taken++;
  // The span is used up: map the next one, of the whole windows there are.
  const bool had_span = slot->mapped != 0;
  slot->mapped = 0;
  slot->taken = 0;
  struct stat st;
  const off_t offset = lseek(handle, 0, SEEK_CUR);
  std::size_t windows = 0;
  if (fstat(handle, &st) == 0 && S_ISREG(st.st_mode) && offset >= 0 && offset % static_cast<off_t>(PageSize()) == 0 &&
      st.st_size > offset) {
    windows = static_cast<std::size_t>(st.st_size - offset) / window_size;
  }
  if (windows > slot->windows) windows = slot->windows;
  const std::size_t length = windows * window_size;
  // The pages are mapped in at once (MAP_POPULATE): the windows are read
  // through from start to end, and faulting them in one by one costs more.
  // Read-only: populating a writable private mapping would copy each page.
  if (windows == 0 ||
      mmap(reservation, length, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, handle, offset) == MAP_FAILED) {
    // From here on the file is read into the reservation's start.
    if (had_span || windows != 0) Clear(reservation, slot->size);
    return nullptr;
  }
  // Zero bytes after the span, where a reader may look past its end.
  if (had_span && windows < slot->windows) Clear(reservation + length, PageSize());
  lseek(handle, offset + static_cast<off_t>(length), SEEK_SET);
  slot->mapped = windows;
  slot->taken = 1;
  return reservation;
}

void ReleaseInputWindow(char* reservation, std::size_t) {
  Window* slot = SlotOf(reservation);
  if (slot == nullptr) return;
  const std::size_t size = slot->size;
  slot->start.store(0);
  munmap(reservation, size);
}

void SetInputWindowFaultHandler(InputWindowFaultHandler handler) { g_fault_handler = handler; }

}  // namespace platform
