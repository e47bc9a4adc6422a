// Text files over the platform's file services, with one pending I/O error
// and one pending stop for the whole program, in the IoState each file was
// given.
//
// Reading works on the buffer with FindLineStop and plain loops; the buffer
// is refilled only when it is used up, and every refill looks at the break
// key first: once seen, it is the pending stop and the refill gives no
// data. Writing appends with memcpy; a buffer that becomes full is
// handed to the OS at once, the rest of a disk file's buffer only on close,
// a device's at the end of every write call. The console files never touch
// their buffer on output: every write call goes straight to the screen,
// which is the same bytes at the same moments.
//
// A file's transfer mode (console, block buffer, large blocks) is chosen
// when it is opened, and every read and write is made at once by the
// program itself. A regular file written with large storage fills many
// blocks before one write hands them over; it is watched
// (platform/heldblocks.h) while open, so that every stop writes out its
// complete blocks, and only those. A write that failed is the file's last:
// nothing more is written to it.
#include "runtime/textfile.h"

#include <cstring>

#include "platform/console.h"
#include "platform/fileio.h"
#include "platform/heldblocks.h"
#include "textnum/format.h"
#include "textnum/parse.h"
#include "runtime/termination.h"

namespace runtime {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr int kIntegerTokenLength = 32;
constexpr int kRealTokenLength = 64;
constexpr std::uint32_t kConsoleLineBuffer = 128;  // what ReadConsoleLine fills

void SetError(TextFile& file, int code) { file.io->error = static_cast<std::uint16_t>(code); }

// The two console files, with the state they use until the program gives
// them its own.
struct ConsoleFiles {
  IoState own_state;
  TextFile input{own_state};
  TextFile output{own_state};
  ConsoleFiles() {
    Init(input, FileMode::kInput, 0);
    Init(output, FileMode::kOutput, 1);
  }
  static void Init(TextFile& file, FileMode mode, int handle) {
    file.mode = mode;
    file.transfer = Transfer::kConsole;
    file.is_device = true;
    file.is_console = true;
    file.handle = handle;
  }
};

ConsoleFiles& Consoles() {
  static ConsoleFiles files;
  return files;
}

// True while the last character shown on the console is not a line end
// (a prompt is waiting for its answer).
bool g_console_line_open = false;

// The first stop met is the run's; later ones change nothing.
void HoldStop(IoState& io, const Outcome& stop) {
  if (io.stop.done() && stop.ends()) {
    io.stop = stop;
    io.stopped = 1;
  }
}

// True when a stop is pending, the break key seen here included (it becomes
// the pending stop, located here).
bool Stopped(IoState& io) {
  if (io.stop.ends()) return true;
  if (!platform::BreakPending()) return false;
  HoldStop(io, TakeBreakKey());
  return true;
}

// Everything shown on the console passes here; the break key is looked at
// before any output, and once a stop is pending nothing is shown.
void ConsoleOut(IoState& io, const char* data, std::size_t size) {
  if (Stopped(io) || size == 0) return;
  platform::ConsoleWrite(data, size);
  g_console_line_open = data[size - 1] != kLF;
}

// One typed line into the console's 128-byte buffer (the previous line stays
// there until the new one overwrites it, for the recall keys). False when a
// stop gives no line: the break key, or the console input that has ended.
// Our decision for a console whose input has ended (a pipe or file that
// runs dry, /dev/null): a read that needs a typed line can never be
// satisfied, so the run ends with the end-of-input refusal instead of
// looping or waiting.
bool FillConsole(TextFile& file) {
  file.buffer = file.own_buffer;
  file.buffer_size = kDefaultBufferSize;
  file.capacity = kDefaultBufferSize;
  for (;;) {
    if (Stopped(*file.io)) return false;
    int n = platform::ReadConsoleLine(file.own_buffer);
    if (n == platform::kBreak) continue;  // the break key, taken above
    if (n <= 0) {
      HoldStop(*file.io, EndOfConsoleInput());
      return false;
    }
    if (static_cast<std::uint32_t>(n) > kConsoleLineBuffer) n = kConsoleLineBuffer;
    // On a terminal the typed line was echoed with its line end.
    if (platform::StdinIsTerminal()) g_console_line_open = false;
    file.position = 0;
    file.end = static_cast<std::uint32_t>(n);
    return true;
  }
}

// Makes data available when the buffer is used up. False at the end of the
// data; a read error becomes pending and also looks like the end of the data.
bool Fill(TextFile& file) {
  if (file.position < file.end) return true;
  if (file.is_console) return FillConsole(file);
  // Each buffer of a file is a step of a read that may never end (a line
  // or a run of blanks from /dev/zero): the break key is looked at here.
  if (Stopped(*file.io)) return false;
  file.position = 0;
  file.end = 0;
  if (file.end_of_data) return false;
  std::uint32_t got = 0;
  int error = platform::FileRead(file.handle, file.buffer, file.capacity, &got);
  if (error == platform::kCutByStop && Stopped(*file.io)) return false;  // a FIFO waiting for data
  if (error != 0) {
    SetError(file, error);
    file.end_of_data = true;
    return false;
  }
  if (got == 0) {
    file.end_of_data = true;
    return false;
  }
  file.end = got;
  return true;
}

// The input check of every reading operation: nothing happens while an error
// is pending, and a file not open for reading makes 104 pending.
bool InputReady(TextFile& file) {
  if (file.io->Held()) return false;
  if (file.mode != FileMode::kInput) {
    SetError(file, 104);
    return false;
  }
  return true;
}

bool OutputReady(TextFile& file) {
  if (file.io->Held()) return false;
  if (file.mode != FileMode::kOutput) {
    SetError(file, 105);
    return false;
  }
  if (file.write_error != 0) {  // nothing after a failed write
    SetError(file, file.write_error);
    file.io->NoteFailedWrite(file.write_error);
    return false;
  }
  return true;
}

// Hands the buffered bytes to the OS in one write. A failure becomes
// pending, is noted for the stops (runtime/termination.h) and is the
// file's last write: its error stays with the file, and neither a later
// call nor a stop writes to it again (bytes given after it are dropped,
// with the error made pending again). The bytes are dropped either way.
// Every write is made with the fatal signals held: the handler never sees
// a block of a file in large blocks both in the buffer and written, and a
// pipe's or FIFO's reader gets the whole block (waiting a bounded time for
// it once a stop is pending). A write that the stop cut short is no error
// of the file but the last write all the same; the break key then becomes
// the pending stop, a fatal signal ends the program at the release.
bool FlushBuffer(TextFile& file) {
  if (file.write_error != 0) {
    if (file.position == 0) return true;  // nothing came after it
    file.position = 0;
    SetError(file, file.write_error);
    file.io->NoteFailedWrite(file.write_error);
    return false;
  }
  if (file.position == 0) return true;
  platform::HoldFatalSignals();
  const int error = platform::FileWrite(file.handle, file.buffer, file.position);
  file.position = 0;
  if (error != 0) file.write_error = static_cast<std::uint16_t>(error);
  platform::ReleaseFatalSignals();
  if (error == platform::kCutByStop && Stopped(*file.io)) return false;
  if (error != 0) {
    SetError(file, error);
    file.io->NoteFailedWrite(error);
    return false;
  }
  return true;
}

// The transfer mode of a file just opened, and the buffer it uses: the
// console its own; with large storage (whole blocks, at least two), a file
// read, whatever it is, and a regular file written (watched for the stops)
// use all of it; everything else the block buffer.
void ChooseTransfer(TextFile& file) {
  file.buffer = file.block_buffer;
  file.capacity = file.buffer_size;
  if (file.is_console) {
    file.transfer = Transfer::kConsole;
    return;
  }
  file.transfer = Transfer::kBlocks;
  const std::uint32_t capacity = file.large_size / file.buffer_size * file.buffer_size;
  if (file.large_buffer == nullptr || capacity < 2 * file.buffer_size) return;
  if (file.mode == FileMode::kOutput) {
    if (file.is_device || !platform::FileIsRegular(file.handle)) return;
    if (!platform::WatchBlocks(file.handle, &file.buffer, &file.position, file.buffer_size, &file.write_error)) {
      return;
    }
  }
  file.transfer = Transfer::kLargeBlocks;
  file.buffer = file.large_buffer;
  file.capacity = capacity;
}

// Appends the characters of one write call (the checks are done).
void Put(TextFile& file, const char* data, std::size_t size) {
  if (file.is_console) {
    ConsoleOut(*file.io, data, size);
    return;
  }
  if (size == 0) return;  // an empty field writes nothing
  while (size > 0) {
    std::size_t room = file.capacity - file.position;
    if (size < room) {
      std::memcpy(file.buffer + file.position, data, size);
      file.position += static_cast<std::uint32_t>(size);
      break;
    }
    // The buffer becomes full: it goes to the OS at once.
    std::memcpy(file.buffer + file.position, data, room);
    file.position = file.capacity;
    data += room;
    size -= room;
    if (!FlushBuffer(file)) return;
  }
  if (file.is_device) FlushBuffer(file);
}

// Passes over blanks (codes 0-32 except Ctrl-Z), consuming them. True when a
// token character follows; false at Ctrl-Z or the end of the data.
bool SkipBlanks(TextFile& file) {
  for (;;) {
    if (file.position >= file.end && !Fill(file)) return false;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(file.buffer) + file.position;
    const unsigned char* stop = reinterpret_cast<const unsigned char*>(file.buffer) + file.end;
    while (p < stop && *p <= 32 && *p != kCtrlZ) ++p;
    file.position = static_cast<std::uint32_t>(p - reinterpret_cast<const unsigned char*>(file.buffer));
    if (p < stop) return *p != kCtrlZ;
  }
}

// Consumes the whole token (characters above code 32) and keeps its first
// `limit` characters in out. Returns how many were kept.
int TakeToken(TextFile& file, char* out, int limit) {
  int kept = 0;
  for (;;) {
    if (file.position >= file.end && !Fill(file)) break;
    const unsigned char* base = reinterpret_cast<const unsigned char*>(file.buffer);
    const unsigned char* p = base + file.position;
    const unsigned char* stop = base + file.end;
    while (p < stop && *p > 32) {
      if (kept < limit) out[kept++] = static_cast<char>(*p);
      ++p;
    }
    file.position = static_cast<std::uint32_t>(p - base);
    if (p < stop) break;
  }
  return kept;
}

}  // namespace

Outcome EndOfConsoleInput() {
  // After a prompt without its line end, the message starts a line.
  static constexpr std::string_view kMessage =
      "\nError: end of input reached while a value was expected.  Program halted.";
  return Outcome::Refused(1, g_console_line_open ? kMessage : kMessage.substr(1));
}

// A break taken here is located at the poll that asked.
__attribute__((noinline)) Outcome TakeStop(IoState& io) {
  if (io.stop.done()) {
    if (Outcome key = TakeBreakKey(); key.ends()) {
      key.address = RUNTIME_CALLER_ADDRESS();
      HoldStop(io, key);
    }
  }
  return io.stop;
}

// Straight to the console, past the pending error and stop.
void ShowOnConsole(std::string_view text) {
  if (!text.empty()) platform::ConsoleWrite(text.data(), text.size());
  platform::ConsoleWrite("\n", 1);
  g_console_line_open = false;
}

TextFile& ConsoleInput() { return Consoles().input; }
TextFile& ConsoleOutput() { return Consoles().output; }

void BindConsole(IoState& io) {
  Consoles().input.io = &io;
  Consoles().output.io = &io;
}

void AssignFile(TextFile& file, std::string_view name) {
  std::size_t n = name.size() < textnum::ShortText::kMax ? name.size() : textnum::ShortText::kMax;
  if (n != 0) std::memcpy(file.name, name.data(), n);
  file.name[n] = '\0';
}

// A null buffer or a size of 0 brings back the file's own 128 bytes. The
// console files keep their own buffers whatever is given: a typed line
// needs exactly those 128 bytes, and console output is never buffered.
// Data still held in the old buffer is dropped: call it before opening.
void SetTextBuffer(TextFile& file, char* buffer, std::uint32_t size) {
  if (file.is_console) return;
  if (buffer == nullptr || size == 0) {
    file.block_buffer = file.own_buffer;
    file.buffer_size = kDefaultBufferSize;
  } else {
    file.block_buffer = buffer;
    file.buffer_size = size;
  }
  file.buffer = file.block_buffer;
  file.capacity = file.buffer_size;
  file.position = 0;
  file.end = 0;
}

void SetLargeBuffer(TextFile& file, char* storage, std::uint32_t size) {
  if (file.is_console) return;
  file.large_buffer = size == 0 ? nullptr : storage;
  file.large_size = storage == nullptr ? 0 : size;
}

namespace {

// Opens file in mode through the platform's opener (an open file is closed
// first) and chooses its transfer mode.
void OpenFile(TextFile& file, FileMode mode, int (*open)(const char*, int*, bool*)) {
  if (Stopped(*file.io)) return;
  if (file.mode != FileMode::kClosed) CloseFile(file);
  file.position = 0;
  file.end = 0;
  file.end_of_data = false;
  file.write_error = 0;
  if (file.is_console) {
    file.mode = mode;
    return;
  }
  int handle = -1;
  bool is_device = false;
  int error = open(file.name, &handle, &is_device);
  if (error == platform::kCutByStop && Stopped(*file.io)) return;  // a FIFO waiting for its partner
  if (error != 0) {
    SetError(file, error);
    return;
  }
  file.handle = handle;
  file.is_device = is_device;
  file.mode = mode;
  ChooseTransfer(file);
}

}  // namespace

void OpenForReading(TextFile& file) { OpenFile(file, FileMode::kInput, platform::FileOpenRead); }

void OpenForWriting(TextFile& file) { OpenFile(file, FileMode::kOutput, platform::FileCreate); }

// Closing a file that is not open does nothing (and sets no error), so a
// program may close both of its files at the end even after a failed open,
// whose error number then stays the one reported. After a stop the file
// stays as the stop left it: its buffer is not written out (the end writes
// the complete blocks of a file in large blocks, as at every stop).
void CloseFile(TextFile& file) {
  if (file.mode == FileMode::kClosed || file.io->stop.ends()) return;
  if (file.mode == FileMode::kOutput && file.transfer == Transfer::kLargeBlocks) {
    // The rest goes out and the file leaves the watch with the signals
    // held: a signal then finds it either watched and whole or done.
    platform::HoldFatalSignals();
    FlushBuffer(file);
    platform::UnwatchBlocks(file.handle);
    platform::ReleaseFatalSignals();
  } else if (file.mode == FileMode::kOutput && !file.is_console) {
    FlushBuffer(file);
  }
  if (!file.is_console) {
    int error = platform::FileClose(file.handle);
    if (error != 0) SetError(file, error);
    file.handle = -1;
  }
  file.mode = FileMode::kClosed;
  file.transfer = file.is_console ? Transfer::kConsole : Transfer::kBlocks;
  file.buffer = file.block_buffer;
  file.capacity = file.buffer_size;
  file.position = 0;
  file.end = 0;
  file.end_of_data = false;
}

void WriteText(TextFile& file, std::string_view text) {
  if (!OutputReady(file)) return;
  Put(file, text.data(), text.size());
}

void WriteChar(TextFile& file, char c) {
  if (!OutputReady(file)) return;
  if (!file.is_device && file.position + 1 < file.capacity) {
    file.buffer[file.position++] = c;
    return;
  }
  Put(file, &c, 1);
}

void WriteInteger(TextFile& file, std::int32_t value, int width) {
  if (!OutputReady(file)) return;
  char text[textnum::kIntegerTextCapacity];
  int length = textnum::FormatInteger(value, width, text);
  Put(file, text, static_cast<std::size_t>(length));
}

void WriteReal(TextFile& file, textnum::Extended value, int width, int decimals) {
  if (!OutputReady(file)) return;
  char text[textnum::kRealTextCapacity];
  int length = textnum::FormatReal(value, width, decimals, text);
  Put(file, text, static_cast<std::size_t>(length));
}

void WriteLineEnd(TextFile& file) {
  if (!OutputReady(file)) return;
  if (file.is_console) {
    ConsoleOut(*file.io, "\n", 1);
  } else {
    Put(file, "\r\n", 2);
  }
}

void WriteLine(TextFile& file, std::string_view text) {
  // A line that fits in the room left in a file's buffer (not the console,
  // not a device) goes in with its CR LF at once: the same bytes and the
  // same state as the text and the line end written one after the other,
  // neither of which would fill the buffer or flush it.
  if (!file.io->Held() && file.mode == FileMode::kOutput && file.write_error == 0 &&
      !file.is_console && !file.is_device && text.size() + 2 < file.capacity - file.position) {
    char* p = file.buffer + file.position;
    if (!text.empty()) std::memcpy(p, text.data(), text.size());  // an empty view may hold no pointer
    p[text.size()] = '\r';
    p[text.size() + 1] = '\n';
    file.position += static_cast<std::uint32_t>(text.size() + 2);
    return;
  }
  WriteText(file, text);
  WriteLineEnd(file);
}

std::int32_t ReadInteger(TextFile& file) {
  if (!InputReady(file)) return 0;
  if (!SkipBlanks(file)) return 0;
  char token[kIntegerTokenLength];
  int length = TakeToken(file, token, kIntegerTokenLength);
  std::int32_t value = 0;
  if (textnum::TextToInteger(std::string_view(token, static_cast<std::size_t>(length)), &value) != 0) {
    SetError(file, 106);
    return 0;
  }
  return value;
}

textnum::Extended ReadRealExtended(TextFile& file) {
  if (!InputReady(file)) return textnum::Extended{};
  if (!SkipBlanks(file)) return textnum::Extended{};
  char token[kRealTokenLength];
  int length = TakeToken(file, token, kRealTokenLength);
  textnum::Extended value;
  if (textnum::TextToReal(std::string_view(token, static_cast<std::size_t>(length)), &value) != 0) {
    SetError(file, 106);
    return textnum::Extended{};
  }
  return value;
}

void ReadText(TextFile& file, textnum::ShortText& text, int max) {
  text.Clear();
  if (!InputReady(file)) return;
  if (max > textnum::ShortText::kMax) max = textnum::ShortText::kMax;
  std::size_t count = 0;
  std::size_t limit = max > 0 ? static_cast<std::size_t>(max) : 0;
  while (count < limit) {
    if (file.position >= file.end && !Fill(file)) break;
    const char* p = file.buffer + file.position;
    std::uint32_t take = file.end - file.position;
    if (take > limit - count) take = static_cast<std::uint32_t>(limit - count);
    const std::uint32_t stop = FindLineStop(p, take);
    std::memcpy(text.chars + count, p, stop);
    count += stop;
    file.position += stop;
    if (stop < take) break;  // a CR, LF or Ctrl-Z: it stays
  }
  text.length = static_cast<std::uint8_t>(count);
}

char ReadChar(TextFile& file) {
  if (!InputReady(file)) return kCtrlZ;
  if (file.position >= file.end && !Fill(file)) return kCtrlZ;
  char c = file.buffer[file.position];
  if (c != kCtrlZ) ++file.position;
  return c;
}

void SkipLine(TextFile& file) {
  if (!InputReady(file)) return;
  for (;;) {
    if (file.position >= file.end && !Fill(file)) return;
    const char* p = file.buffer + file.position;
    const std::uint32_t available = file.end - file.position;
    // After ReadText the line end is usually the next character.
    const std::uint32_t stop = *p == kCR || *p == kLF ? 0 : FindLineStop(p, available);
    if (stop == available) {
      file.position = file.end;
      continue;
    }
    file.position += stop;
    if (p[stop] == kCtrlZ) return;  // the text ends: the Ctrl-Z stays
    ++file.position;
    if (p[stop] == kLF) return;
    // One line feed directly after the carriage return. A typed line always
    // holds its CR LF together, so the console never waits for another line
    // just to look for it.
    if (file.position < file.end || (!file.is_console && Fill(file))) {
      if (file.buffer[file.position] == kLF) ++file.position;
    }
    return;
  }
}

namespace {

// The error a read left pending, taken back as its run-time error located
// at where (done when none was pending); a pending stop comes back as
// itself and stays.
Outcome TakeReadError(IoState& io, std::uintptr_t where) {
  if (io.stop.ends()) return io.stop;
  const std::uint16_t error = FetchIoError(io);
  return error != 0 ? Outcome::RuntimeError(error, where) : Outcome::Done();
}

}  // namespace

// The value forms of the readers: the reader, then its error taken back,
// located at the caller.
__attribute__((noinline)) ReadResult<std::int32_t> TryReadInteger(TextFile& file) {
  ReadResult<std::int32_t> result;
  result.value = ReadInteger(file);
  result.outcome = TakeReadError(*file.io, RUNTIME_CALLER_ADDRESS());
  if (result.outcome.ends()) result.value = 0;
  return result;
}

__attribute__((noinline)) ReadResult<textnum::Extended> TryReadRealExtended(TextFile& file) {
  ReadResult<textnum::Extended> result;
  result.value = ReadRealExtended(file);
  result.outcome = TakeReadError(*file.io, RUNTIME_CALLER_ADDRESS());
  if (result.outcome.ends()) result.value = textnum::Extended{};
  return result;
}

__attribute__((noinline)) Outcome TryReadText(TextFile& file, textnum::ShortText& text, int max) {
  ReadText(file, text, max);
  return TakeReadError(*file.io, RUNTIME_CALLER_ADDRESS());
}

bool AtEndOfTextFill(TextFile& file) {
  if (!InputReady(file)) return false;
  if (file.position >= file.end && !Fill(file)) return true;
  return file.buffer[file.position] == kCtrlZ;
}

// The caller that takes the error reports it; the ends do not report it again.
std::uint16_t FetchIoError(IoState& io) {
  const std::uint16_t error = io.error;
  io.error = 0;
  io.failed_write = 0;
  return error;
}

__attribute__((noinline)) Outcome IoErrorOutcome(const IoState& io) {
  if (io.stop.ends()) return io.stop;
  if (io.error == 0) return Outcome::Done();
  return Outcome::RuntimeError(io.error, RUNTIME_CALLER_ADDRESS());
}

}  // namespace runtime
