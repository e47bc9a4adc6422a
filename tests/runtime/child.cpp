// A small program that the termination tests run in a child process: each
// mode ends in one of the ways a program can end, so that the parent can
// look at the exit code, the standard output and the files left behind.
//
//   child <mode> [arguments]
//
// Modes that locate a run-time error write "fn=XXXXXXXX" (the code offset of
// the function that fails) to standard error first, so the parent can check
// that the reported location lies inside that function.
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/heldblocks.h"
#include "platform/process.h"
#include "textnum/extended.h"
#include "textnum/shorttext.h"
#if defined(__x86_64__)
#include "tests/support/x87.h"
#endif
#include "runtime/startup.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

using namespace textnum;
using namespace runtime;

namespace {

// The child's I/O state, given to the console (StartProgram) and to every
// file it makes.
IoState io;

template <typename F>
void ReportFunction(F* function) {
  std::fprintf(stderr, "fn=%08X\n",
               static_cast<unsigned>(platform::CodeOffset(reinterpret_cast<std::uintptr_t>(function))));
  std::fflush(stderr);
}

void Say(std::string_view text) {
  WriteText(ConsoleOutput(), text);
  WriteLineEnd(ConsoleOutput());
}

// Waits up to ten seconds for the parent's SIGINT.
void WaitForBreak() {
  for (int i = 0; i < 10000 && !platform::BreakPending(); ++i) {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

__attribute__((noinline)) void InvalidNumber(const char* path) {
  ReportFunction(&InvalidNumber);
  TextFile file{io};
  AssignFile(file, path);
  OpenForReading(file);
  ReadInteger(file);
  EndUnlessDone(IoErrorOutcome(io));
}

__attribute__((noinline)) void MissingFile(const char* path) {
  ReportFunction(&MissingFile);
  TextFile file{io};
  AssignFile(file, path);
  OpenForReading(file);
  Say("not shown: the console is a no-op while the error is pending");
  EndUnlessDone(IoErrorOutcome(io));
}

// The stores of values read as the x87 reads them and the trapping
// operations run where long double is the x87's extended value (x86-64);
// elsewhere the child has the portable modes only.
#if defined(__x86_64__)
__attribute__((noinline)) void StoreOverflow(const char* text) {
  ReportFunction(&StoreOverflow);
  const textnum::Extended big = x87::Ex(std::strtold(text, nullptr));
  const StoredDouble stored = TryStoreAsDouble(big);
  EndUnlessDone(stored.outcome);
  std::fprintf(stderr, "child: %g stored\n", stored.value);
}

volatile long double g_zero = 0.0L;
volatile long double g_one = 1.0L;
volatile long double g_huge = 1e4000L;
volatile long double g_result;

__attribute__((noinline)) void ZeroByZero() {
  ReportFunction(&ZeroByZero);
  g_result = g_zero / g_zero;
}

__attribute__((noinline)) void OneByZero() {
  ReportFunction(&OneByZero);
  g_result = g_one / g_zero;
}

__attribute__((noinline)) void Overflow() {
  ReportFunction(&Overflow);
  g_result = g_huge * g_huge;
}

#endif

__attribute__((noinline)) void LogOfZero() {
  ReportFunction(&LogOfZero);
  EndUnlessDone(LogOfZeroOutcome());
}

__attribute__((noinline)) void ErrorHere(int number) {
  ReportFunction(&ErrorHere);
  RaiseRuntimeErrorHere(number);
}

// The value form: the error is handed back to the caller, which ends the
// run with it; it stays located inside this function.
__attribute__((noinline)) Outcome ErrorHereAsValue(int number) {
  ReportFunction(&ErrorHereAsValue);
  return RuntimeErrorHere(number);
}

// Ends by EndRun with an outcome of each kind. An error without an address
// is located at the caller of EndRun: inside this function.
__attribute__((noinline)) void EndRunWith(std::string_view kind, int code) {
  static constexpr std::string_view kTwoLines = "\nfirst line\nsecond line";
  if (kind == "done") EndRun(Outcome::Done());
  if (kind == "refused") EndRun(Outcome::Refused(code, kTwoLines));
  if (kind == "refused-silent") EndRun(Outcome::Refused(code, {}));
  if (kind == "break") EndRun(Outcome::Break());
  ReportFunction(&EndRunWith);
  EndRun(Outcome::RuntimeError(code));
}

// Reads numbers from the console until a stop is pending: shows each
// number, then the stop's kind, code and message (past the stop, as the
// ends show their messages). After it a read gives nothing and a write
// shows nothing, and the end, asked for 0, ends with the stop.
void PendingStops() {
  for (;;) {
    const std::int32_t value = ReadInteger(ConsoleInput());
    const Outcome stop = PendingStop(io);
    if (stop.done()) {
      Say("n=" + std::to_string(value));
      continue;
    }
    ShowOnConsole("kind=" + std::to_string(static_cast<int>(stop.kind)) + " code=" + std::to_string(stop.code) +
                  " [" + std::string(stop.message) + "] value=" + std::to_string(value));
    ShortText text;
    ReadText(ConsoleInput(), text);
    Say("not shown: a stop is pending");
    ShowOnConsole("read [" + std::string(text.view()) + "], checked " +
                  std::to_string(static_cast<int>(IoErrorOutcome(io).kind)));
    EndRun(Outcome::Done());
  }
}

// Writes n bytes of "0123456789..." to file in 10-byte pieces (the last
// may be shorter; the next call starts again at "0").
void WritePattern(TextFile& file, long n) {
  for (long done = 0; done < n; done += 10) {
    WriteText(file, std::string_view("0123456789", static_cast<std::size_t>(n - done < 10 ? n - done : 10)));
  }
}

// Opens path for writing in 128-byte blocks, waits for the break key, then
// writes 1000 bytes to it and to the console and closes it: the break key,
// seen by the console write, holds everything after it, and the end comes
// by the break key.
void BreakThenFile(const char* path) {
  TextFile file{io};
  AssignFile(file, path);
  OpenForWriting(file);
  EndUnlessDone(IoErrorOutcome(io));
  WritePattern(file, 100);
  Say("ready");
  WaitForBreak();
  Say("not shown: the break key is seen here");
  WritePattern(file, 1000);
  CloseFile(file);
  EndRun(IoErrorOutcome(io));
}

// Ends the program in the given way, with file open: halt, error (205),
// fp-trap (a real overflow trap), break (Ctrl-C), term or hup (the
// signal), or shell (the menu's write-out, then 1000 bytes more, the
// pattern from its start, and a close).
[[noreturn]] void StopIn(TextFile& file, std::string_view way) {
  if (way == "halt") HaltProgram(1);
  // The largest finite extended value overflows the double store.
  if (way == "error") EndUnlessDone(TryStoreAsDouble(textnum::Extended::FromBits({0xFFFFFFFFFFFFFFFFu, 0x7FFEu})).outcome);
#if defined(__x86_64__)
  if (way == "fp-trap") g_result = g_huge * g_huge;  // the traps are on for this way
#endif
  if (way == "break") {
    raise(SIGINT);
    EndRun(TakeBreakKey());
  }
  if (way == "term") raise(SIGTERM);
  if (way == "hup") raise(SIGHUP);
  if (way == "shell") {
    EndUnlessDone(TryWriteOutCompleteBlocks());
    WritePattern(file, 1000);
    CloseFile(file);
    EndUnlessDone(IoErrorOutcome(io));
    HaltProgram(0);
  }
  HaltProgram(99);  // not reached
}

// Writes count bytes of the pattern to path through blocks of block bytes,
// in 1 MiB of large storage (or, with "small", in the block buffer alone),
// then ends in the given way (StopIn).
void StopLarge(const char* path, long count, long block, std::string_view way, bool small) {
  static char blocks[65536];
  static char storage[1 << 20];
  TextFile file{io};
  AssignFile(file, path);
  SetTextBuffer(file, blocks, static_cast<std::uint32_t>(block));
  if (!small) SetLargeBuffer(file, storage, sizeof storage);
  OpenForWriting(file);
  WritePattern(file, count);
  EndUnlessDone(IoErrorOutcome(io));
  StopIn(file, way);
}

// Writes `before` bytes of the pattern to path in blocks of 128 through
// 1 MiB of large storage; then the file's descriptor is swapped for a
// read-only one while `during` bytes more are written (a write of the
// storage made then fails), and given back. The error is taken back, as a
// caller that goes on would, and 1000 bytes more are written (none of them
// may reach the file), then the run ends in the given way. With during 0
// the descriptor stays read-only: the stop's own write-out fails.
void FailThenStop(const char* path, long before, long during, std::string_view way) {
  static char storage[1 << 20];
  TextFile file{io};
  AssignFile(file, path);
  SetLargeBuffer(file, storage, sizeof storage);
  OpenForWriting(file);
  WritePattern(file, before);
  EndUnlessDone(IoErrorOutcome(io));
  const int saved = dup(file.handle);
  const int read_only = open(path, O_RDONLY | O_CLOEXEC);
  if (saved < 0 || read_only < 0 || dup2(read_only, file.handle) < 0) HaltProgram(98);
  if (during > 0) {
    WritePattern(file, during);
    if (dup2(saved, file.handle) < 0) HaltProgram(98);
    FetchIoError(io);
    WritePattern(file, 1000);
  }
  StopIn(file, way);
}

// The fatal-signal handler writing into a full pipe: count bytes of the
// pattern are held for the FIFO at path (blocks of block bytes) as a file
// in large blocks holds them, and the signal first is raised. Its handler
// writes the complete blocks into the FIFO, whose reader (the test) sends
// a second signal while the handler waits for room, and only then reads.
void SignalWhileWriting(const char* fifo, long count, long block, int first) {
  static char storage[1 << 20];
  for (long i = 0; i < count; ++i) storage[i] = static_cast<char>('0' + i % 10);
  const int fd = open(fifo, O_WRONLY | O_CLOEXEC);
  if (fd < 0) HaltProgram(98);
  static char* buffer = storage;
  static std::uint32_t held = static_cast<std::uint32_t>(count);
  static std::uint16_t write_error = 0;
  platform::WatchBlocks(fd, &buffer, &held, static_cast<std::uint32_t>(block), &write_error);
  raise(first);
  HaltProgram(99);  // not reached
}

// Writes count bytes of the pattern into the FIFO in one write made with
// the fatal signals held, as every block of an output is written; the
// parent sends its signals while the write waits for room.
void HeldWrite(const char* fifo, long count) {
  static char storage[1 << 20];
  for (long i = 0; i < count; ++i) storage[i] = static_cast<char>('0' + i % 10);
  const int fd = open(fifo, O_WRONLY | O_CLOEXEC);
  if (fd < 0) HaltProgram(98);
  platform::HoldFatalSignals();
  const int error = platform::FileWrite(fd, storage, static_cast<std::uint32_t>(count));
  platform::ReleaseFatalSignals();
  HaltProgram(error == 0 ? 0 : 97);
}

// Copies in to out buffer by buffer, both with 1 MiB of large storage
// (out in blocks of 128), then closes both. The input's storage has 64
// bytes after it, as numfix's has, and every buffer of the input is
// checked to be followed by 64 readable bytes. With "grow", after the first
// buffer the input gets 1000 more bytes ("tail\r\n" lines) appended; with
// "cut", halfway through the first buffer the input is cut to 4096 bytes
// and the copy goes on.
void CopyLarge(const char* in_path, const char* out_path, std::string_view way) {
  static char in_storage[(1 << 20) + 64];
  static char out_storage[1 << 20];
  TextFile in{io};
  TextFile out{io};
  AssignFile(in, in_path);
  SetLargeBuffer(in, in_storage, 1 << 20);
  OpenForReading(in);
  AssignFile(out, out_path);
  SetLargeBuffer(out, out_storage, sizeof out_storage);
  OpenForWriting(out);
  EndUnlessDone(IoErrorOutcome(io));
  bool first = true;
  while (!AtEndOfText(in)) {
    std::string_view buffered = BufferedInput(in);
    volatile char after = buffered.data()[buffered.size() + 63];  // the read slack
    (void)after;
    if (first && way == "cut") {
      const std::size_t half = buffered.size() / 2;
      WriteText(out, buffered.substr(0, half));
      TakeBufferedInput(in, static_cast<std::uint32_t>(half));
      if (truncate(in_path, 4096) != 0) HaltProgram(98);
      buffered = BufferedInput(in);
    }
    WriteText(out, buffered);
    TakeBufferedInput(in, static_cast<std::uint32_t>(buffered.size()));
    if (first && way == "grow") {
      std::FILE* grow = std::fopen(in_path, "ab");
      for (int i = 0; i < 1000 / 6; ++i) std::fputs("tail\r\n", grow);
      std::fputs("tail", grow);
      std::fclose(grow);
    }
    first = false;
  }
  CloseFile(in);
  CloseFile(out);
  EndUnlessDone(IoErrorOutcome(io));
  HaltProgram(0);
}

// Copies two files in large blocks at the same time, in turns of up to 1000
// bytes: in1 to out1 and in2 to out2.
void CopyTwoLarge(const char* in1_path, const char* in2_path, const char* out1_path, const char* out2_path) {
  static char in_storage[2][(1 << 20) + 64];
  static char out_storage[2][1 << 20];
  TextFile in[2]{TextFile(io), TextFile(io)};
  TextFile out[2]{TextFile(io), TextFile(io)};
  const char* in_paths[2] = {in1_path, in2_path};
  const char* out_paths[2] = {out1_path, out2_path};
  for (int i = 0; i < 2; ++i) {
    AssignFile(in[i], in_paths[i]);
    SetLargeBuffer(in[i], in_storage[i], 1 << 20);
    OpenForReading(in[i]);
    AssignFile(out[i], out_paths[i]);
    SetLargeBuffer(out[i], out_storage[i], sizeof out_storage[i]);
    OpenForWriting(out[i]);
  }
  EndUnlessDone(IoErrorOutcome(io));
  for (bool going = true; going;) {
    going = false;
    for (int i = 0; i < 2; ++i) {
      if (AtEndOfText(in[i])) continue;
      going = true;
      const std::string_view buffered = BufferedInput(in[i]);
      const std::string_view turn = buffered.substr(0, 1000);
      WriteText(out[i], turn);
      TakeBufferedInput(in[i], static_cast<std::uint32_t>(turn.size()));
    }
  }
  for (int i = 0; i < 2; ++i) {
    CloseFile(in[i]);
    CloseFile(out[i]);
  }
  EndUnlessDone(IoErrorOutcome(io));
  HaltProgram(0);
}

void HaltWithBuffer(const char* path, long count, long buffer_size) {
  static char buffer[65536];
  TextFile file{io};
  AssignFile(file, path);
  if (buffer_size != 128) SetTextBuffer(file, buffer, static_cast<std::uint32_t>(buffer_size));
  OpenForWriting(file);
  for (long done = 0; done < count; done += 10) {
    long piece = count - done < 10 ? count - done : 10;
    WriteText(file, std::string_view("0123456789", static_cast<std::size_t>(piece)));
  }
  EndUnlessDone(IoErrorOutcome(io));
  HaltProgram(0);
}

// Console operations, one letter each, on standard input and output:
//   P  the prompt "Value: " (no line end)    I  ReadInteger, shown as I=<n>
//   T  ReadText, shown as T=[text]            C  ReadChar, shown as C=<code>
//   S  SkipLine                               E  AtEndOfText, shown as E=0/1
//   F  FetchIoError, shown as F=<n>           K  IoErrorOutcome, the run ended by it
//   R  ReadReal stored with TryStoreAsDouble, shown as R=<%.17g>
void ConsoleOps(const char* ops) {
  TextFile& in = ConsoleInput();
  TextFile& out = ConsoleOutput();
  for (const char* op = ops; *op != '\0'; ++op) {
    switch (*op) {
      case 'P': WriteText(out, "Value: "); break;
      case 'I': {
        std::int32_t value = ReadInteger(in);
        WriteText(out, "I=");
        WriteInteger(out, value);
        WriteLineEnd(out);
        break;
      }
      case 'R': {
        const StoredDouble stored = TryStoreAsDouble(ReadRealExtended(in));
        EndUnlessDone(stored.outcome);
        const double value = stored.value;
        char text[64];
        std::snprintf(text, sizeof text, "R=%.17g", value);
        Say(text);
        break;
      }
      case 'T': {
        ShortText text;
        ReadText(in, text);
        WriteText(out, "T=[");
        WriteText(out, text.view());
        WriteText(out, "]");
        WriteLineEnd(out);
        break;
      }
      case 'C': {
        char c = ReadChar(in);
        WriteText(out, "C=");
        WriteInteger(out, static_cast<unsigned char>(c));
        WriteLineEnd(out);
        break;
      }
      case 'S': SkipLine(in); break;
      case 'E': Say(AtEndOfText(in) ? "E=1" : "E=0"); break;
      case 'F': {
        int error = FetchIoError(io);
        WriteText(out, "F=");
        WriteInteger(out, error);
        WriteLineEnd(out);
        break;
      }
      case 'K': EndUnlessDone(IoErrorOutcome(io)); break;
      default: break;
    }
  }
  // A stop the reads met (the end of the input) ends the run here.
  EndRun(Outcome::Done());
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  const char* arg = argc > 2 ? argv[2] : "";
  bool traps = mode == "zero-by-zero" || mode == "one-by-zero" || mode == "overflow" ||
               ((mode == "stop-large" || mode == "fail-then-stop") && argc > 5 &&
                std::string_view(argv[5]) == "fp-trap");
  StartProgram(argc, argv, io, traps);

  if (mode == "invalid-number") InvalidNumber(arg);
  if (mode == "missing-file") MissingFile(arg);
#if defined(__x86_64__)
  if (mode == "store-overflow") StoreOverflow(arg);
  if (mode == "zero-by-zero") ZeroByZero();
  if (mode == "one-by-zero") OneByZero();
  if (mode == "overflow") Overflow();
#endif
  if (mode == "log-of-zero") LogOfZero();
  if (mode == "error-here") ErrorHere(std::atoi(arg));
  if (mode == "error-here-value") EndRun(ErrorHereAsValue(std::atoi(arg)));
  if (mode == "halt-buffer") HaltWithBuffer(arg, std::atol(argv[3]), std::atol(argv[4]));
  if (mode == "stop-large") {
    StopLarge(arg, std::atol(argv[3]), std::atol(argv[4]), argv[5], argc > 6 && std::string_view(argv[6]) == "small");
  }
  if (mode == "fail-then-stop") FailThenStop(arg, std::atol(argv[3]), std::atol(argv[4]), argv[5]);
  if (mode == "signal-while-writing") SignalWhileWriting(arg, std::atol(argv[3]), std::atol(argv[4]), std::atoi(argv[5]));
  if (mode == "held-write") HeldWrite(arg, std::atol(argv[3]));
  if (mode == "copy-large") CopyLarge(arg, argv[3], argc > 4 ? argv[4] : "");
  if (mode == "copy-two-large" && argc > 5) CopyTwoLarge(arg, argv[3], argv[4], argv[5]);
  if (mode == "console") ConsoleOps(arg);
  // The break key seen by a console write or read is held: nothing more
  // is shown, and the end asked for (0) ends by the break key.
  if (mode == "break-write") {
    Say("ready");
    WaitForBreak();
    Say("not shown: the break key is seen first");
    EndRun(Outcome::Done());
  }
  if (mode == "break-read") {
    Say("ready");
    ReadInteger(ConsoleInput());
    Say("not shown: the break key is seen first");
    EndRun(Outcome::Done());
  }
  if (mode == "break-then-file") BreakThenFile(arg);
  if (mode == "exit") HaltProgram(std::atoi(arg));
  if (mode == "pending-stops") PendingStops();
  if (mode == "end-run") EndRunWith(arg, argc > 3 ? std::atoi(argv[3]) : 0);
  std::fprintf(stderr, "child: mode '%s' did not end the program\n", mode.c_str());
  return 99;
}
