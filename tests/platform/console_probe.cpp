// A small program around the console layer, driven by console_test through
// a pseudo-terminal or pipes. argv[1] names what it does:
//   line     reads lines, writes each as [bytes] with control bytes as <n>
//   ask      the same, with the prompt "Name? " before each line
//   keys     reads key codes, writes each as " n"; q ends it
//   pending  waits for a key, polling as the copy loops do (the one-load
//            KeyMayBePending, then KeyPending), then reads it
//   idle     waits to be ended by a signal
//   shell    runs the shell, writes "shell N", then reads one line
// Each mode writes "ready" when it has started, "<end>" at the end of the
// input (exit 0) and "<break>" for the break key (exit 255).
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/shell.h"

namespace {

void Say(const std::string& text) { platform::ConsoleWrite(text.data(), text.size()); }

[[noreturn]] void End(int code) {
  Say(code == 255 ? "<break>\n" : "<end>\n");
  std::exit(code);  // the console's atexit restore runs
}

void Nap() {
  timespec ts{0, 1000000};
  nanosleep(&ts, nullptr);
}

int Lines(const std::string& prompt = "") {
  char buffer[128];
  for (;;) {
    if (!prompt.empty()) Say(prompt);
    int n = platform::ReadConsoleLine(buffer);
    if (n == platform::kBreak) End(255);
    if (n == platform::kEndOfInput) End(0);
    std::string shown = "[";
    for (int i = 0; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(buffer[i]);
      if (c < 32) shown += "<" + std::to_string(c) + ">";
      else shown += static_cast<char>(c);
    }
    Say(shown + "]\n");
  }
}

int Keys() {
  for (;;) {
    int code = platform::ReadKey();
    if (code == platform::kBreak) End(255);
    if (code == platform::kEndOfInput) End(0);
    Say(" " + std::to_string(code) + "\n");
    if (code == 'q') return 0;
  }
}

int Pending() {
  while (!(platform::KeyMayBePending() && platform::KeyPending())) {
    if (platform::BreakPending()) End(255);
    Nap();
  }
  Say("pending\n");
  // A second poll must not consume the key.
  if (!platform::KeyPending()) Say("lost\n");
  Say("key " + std::to_string(platform::ReadKey()) + "\n");
  return 0;
}

int Idle() {
  for (int i = 0; i < 30000; ++i) Nap();
  return 3;
}

int Shell() {
  Say("shell " + std::to_string(platform::RunShell()) + "\n");
  return Lines();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  platform::ConsoleStart();
  Say("ready\n");
  std::string mode = argv[1];
  if (mode == "line") return Lines();
  if (mode == "ask") return Lines("Name? ");
  if (mode == "keys") return Keys();
  if (mode == "pending") return Pending();
  if (mode == "idle") return Idle();
  if (mode == "shell") return Shell();
  return 2;
}
