// Console: a first, non-terminal version (standard input read as it comes).
// The terminal mode, keys and line editing are added on top of this.
#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace platform {
namespace {
volatile std::sig_atomic_t g_break = 0;
void OnInterrupt(int) { g_break = 1; }
}  // namespace

void ConsoleStart() {
  struct sigaction sa {};
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a blocked read returns with EINTR
  sigaction(SIGINT, &sa, nullptr);
}
void ConsoleRestore() {}
void ConsoleSuspend() {}
void ConsoleResume() {}
bool StdinIsTerminal() { return isatty(0) == 1; }
bool StdoutIsTerminal() { return isatty(1) == 1; }

void ConsoleWrite(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = write(1, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

bool BreakPending() { return g_break != 0; }
void DiscardPendingKeys() {}
bool KeyPending() { return false; }

int ReadKey() {
  for (;;) {
    unsigned char c;
    ssize_t n = read(0, &c, 1);
    if (n == 1) return c;
    if (n < 0 && errno == EINTR) {
      if (g_break) return kBreak;
      continue;
    }
    return kEndOfInput;
  }
}

int ReadConsoleLine(char* buffer) {
  int count = 0;
  bool any = false;
  for (;;) {
    int c = ReadKey();
    if (c == kBreak) return kBreak;
    if (c == kEndOfInput) {
      if (!any) return kEndOfInput;
      break;
    }
    any = true;
    if (c == '\n' || c == '\r') break;
    if (c >= 32 && count < 126) buffer[count++] = static_cast<char>(c);
  }
  buffer[count++] = '\r';
  buffer[count++] = '\n';
  return count;
}

}  // namespace platform
