// Input windows: anonymous reservations that file pages are mapped over
// with MAP_FIXED (which replaces whatever the range held, in one step), and
// the SIGBUS handler that tells a fault in a window from any other.
//
// Map of this file:
//   1. the table of windows (read by the handler)
//   2. the SIGBUS handler
//   3. reserving, mapping, clearing and releasing a window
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

// 1. The windows. A slot's start is written last when it is filled and
// first when it is emptied; the handler reads it with an atomic load.
struct Window {
  std::atomic<std::uintptr_t> start{0};
  std::size_t size = 0;  // with the page after the window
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

}  // namespace

// 3. Windows.
char* ReserveInputWindow(std::size_t window_size) {
  const std::size_t page = PageSize();
  if (window_size == 0 || window_size % page != 0) return nullptr;
  for (Window& slot : g_windows) {
    if (slot.start.load() != 0) continue;
    void* base = mmap(nullptr, window_size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    InstallBusHandler();
    slot.size = window_size + page;
    slot.start.store(reinterpret_cast<std::uintptr_t>(base));
    return static_cast<char*>(base);
  }
  return nullptr;
}

bool MapInputWindow(char* window, std::size_t window_size, int handle) {
  struct stat st;
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const off_t offset = lseek(handle, 0, SEEK_CUR);
  if (offset < 0 || offset % static_cast<off_t>(PageSize()) != 0) return false;
  if (st.st_size - offset < static_cast<off_t>(window_size)) return false;
  // The pages are mapped in at once (MAP_POPULATE): a window is read
  // through from start to end, and faulting them in one by one costs more.
  // Read-only: populating a writable private mapping would copy each page.
  void* mapped = mmap(window, window_size, PROT_READ, MAP_PRIVATE | MAP_FIXED | MAP_POPULATE, handle, offset);
  if (mapped == MAP_FAILED) {
    // MAP_FIXED may have taken the old pages away before it failed.
    ClearInputWindow(window, window_size);
    return false;
  }
  lseek(handle, offset + static_cast<off_t>(window_size), SEEK_SET);
  return true;
}

void ClearInputWindow(char* window, std::size_t window_size) {
  // On failure the old mapping stays, which reads the same bytes or none.
  mmap(window, window_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0);
}

void ReleaseInputWindow(char* window, std::size_t window_size) {
  for (Window& slot : g_windows) {
    if (slot.start.load() != reinterpret_cast<std::uintptr_t>(window)) continue;
    slot.start.store(0);
    munmap(window, window_size + PageSize());
  }
}

void SetInputWindowFaultHandler(InputWindowFaultHandler handler) { g_fault_handler = handler; }

}  // namespace platform
