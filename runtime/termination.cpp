// How a program ends. Every way out goes through End: the console is
// already written out (console output is handed over at the end of every
// write call), the terminal is restored, and the process ends with the low
// 8 bits of the code. Files the program opened itself are not closed, so
// whatever still sits in their buffers is lost; but a file written in large
// blocks first gets its complete blocks written out (WriteBlocks),
// which a buffer of one block would have written already. A write that
// failed is reported by every end as its run-time error.
#include "runtime/termination.h"

#include <cmath>
#include <cstdlib>

#include "platform/console.h"
#include "platform/fpu.h"
#include "platform/heldblocks.h"
#include "platform/process.h"
#include "runtime/textfile.h"
#include "textnum/extended.h"

namespace runtime {
namespace {

TerminationHook g_hook = nullptr;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes out the complete blocks held; a failure is noted. Returns the
// DOS error number of the failure (0: none).
int WriteBlocks() {
  platform::HoldFatalSignals();
  const int error = platform::WriteWatchedBlocks(true);
  platform::ReleaseFatalSignals();
  if (error != 0) ConsoleIo().NoteFailedWrite(error);
  return error;
}

// Every way out. The complete blocks are written first; then a failed
// write, if any, is the run-time error reported, whatever end was asked
// for; report says whether code is a run-time error with its line.
[[noreturn]] void End(int code, std::uintptr_t where, bool report) {
  WriteBlocks();
  // An output still in its temporary file is unfinished: it goes, and the
  // file it was to replace stays as it was (runtime/outputfile.h).
  platform::RemoveFileOfStop();
  if (const int failed = ConsoleIo().failed_write; failed != 0) {
    code = failed;
    report = true;
  }
  platform::ConsoleRestore();
  if (report) {
    char line[40];
    int length = FormatRuntimeErrorLine(code, platform::CodeOffset(where), line);
    // Straight to the standard output handle, past the console file and
    // its pending-error rule, so that the line is never swallowed.
    platform::ConsoleWrite(line, static_cast<std::size_t>(length));
  }
  if (g_hook != nullptr) g_hook(code);
  platform::ExitProcess(code);
}

}  // namespace

__attribute__((noinline)) void HaltProgram(int code) {
  End(code, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)), false);
}

int FormatRuntimeErrorLine(int number, std::uint32_t offset, char* out) {
  static constexpr char kHead[] = "Runtime error ";
  int n = 0;
  for (const char* p = kHead; *p != '\0'; ++p) out[n++] = *p;
  unsigned low = static_cast<unsigned>(number) & 0xFFu;
  out[n++] = static_cast<char>('0' + low / 100);
  out[n++] = static_cast<char>('0' + low / 10 % 10);
  out[n++] = static_cast<char>('0' + low % 10);
  out[n++] = ' ';
  out[n++] = 'a';
  out[n++] = 't';
  out[n++] = ' ';
  for (int shift = 28; shift >= 0; shift -= 4) {
    out[n++] = kHexDigits[(offset >> shift) & 0xFu];
    if (shift == 16) out[n++] = ':';
  }
  out[n++] = '.';
  // The line end of every console line on Linux: "\n" (a terminal shows it
  // as CR LF), not the CR LF that files get.
  out[n++] = '\n';
  return n;
}

void RaiseRuntimeError(int number, std::uintptr_t code_address) { End(number, code_address, true); }

__attribute__((noinline)) void RaiseRuntimeErrorHere(int number) {
  RaiseRuntimeError(number, reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

__attribute__((noinline, cold)) Outcome RuntimeErrorHere(int number) {
  return Outcome::RuntimeError(number, RUNTIME_CALLER_ADDRESS());
}

// The overflow test is made on the extended value before the store rather
// than by trapping the store: it gives the same 205 for the same values
// (those that round to infinity), needs no change of the floating-point
// settings, and cannot be moved by the compiler out of a masked section.
// In range, the store raises at most underflow and precision, which stay
// masked. Infinities and NaNs pass through unchanged, as the store does.
// The store's own overflow flag is the test: it is raised exactly for the
// finite values that round to infinity.
__attribute__((noinline)) StoredDouble TryStoreAsDouble(textnum::Extended value) {
  const textnum::DoubleResult stored = textnum::ToDouble(value);
  if ((stored.flags & textnum::kFlagOverflow) != 0) return {0.0, Outcome::RuntimeError(205, RUNTIME_CALLER_ADDRESS())};
  return {stored.value, {}};
}

bool SoftwareArithmetic() {
  const char* value = std::getenv("87");
  return value != nullptr && value[0] != 'Y' && value[0] != 'y';
}

__attribute__((noinline)) Outcome LogOfZeroOutcome() {
  return Outcome::RuntimeError(SoftwareArithmetic() ? 200 : 207, RUNTIME_CALLER_ADDRESS());
}

namespace {

// The end by the break key, the keys typed ahead already discarded.
[[noreturn]] void EndByBreak(std::uintptr_t where) {
  WriteBlocks();
  if (const int failed = ConsoleIo().failed_write; failed != 0) End(failed, where, true);
  platform::ConsoleWrite("^C\n", 3);
  End(255, where, false);
}

}  // namespace

__attribute__((noinline)) Outcome TakeBreakKey() {
  if (!platform::BreakPending()) return Outcome::Done();
  platform::DiscardPendingKeys();
  return Outcome::Break(RUNTIME_CALLER_ADDRESS());
}

__attribute__((noinline)) Outcome TryWriteOutCompleteBlocks() {
  if (WriteBlocks() == 0) return Outcome::Done();
  return Outcome::RuntimeError(ConsoleIo().failed_write, RUNTIME_CALLER_ADDRESS());
}

// A stop that the text files hold (in the state the program gave the
// console) ends the run whatever outcome the program gives: it came first,
// and nothing the program did after it reached a file or the console.
__attribute__((noinline)) void EndRun(const Outcome& outcome) {
  const IoState& io = ConsoleIo();
  const Outcome& taken = io.stop.ends() ? io.stop : outcome;
  const Outcome located = taken.Located(RUNTIME_CALLER_ADDRESS());
  const std::uintptr_t where = located.address != 0 ? located.address : RUNTIME_CALLER_ADDRESS();
  switch (located.kind) {
    case Outcome::Kind::kDone:
      End(0, where, false);
    case Outcome::Kind::kRefused:
      if (!located.message.empty()) {
        // The break key pressed before the message is shown ends the run
        // in its place, as at every console write.
        if (const Outcome key = TakeBreakKey(); key.ends()) EndByBreak(key.address);
        ShowOnConsole(located.message);
      }
      End(located.code, where, false);
    case Outcome::Kind::kRuntimeError:
      End(located.code, where, true);
    case Outcome::Kind::kBreak:
      EndByBreak(where);
  }
  End(located.code, where, false);
}

void SetTerminationHook(TerminationHook hook) { g_hook = hook; }

}  // namespace runtime
