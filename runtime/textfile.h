// Text files: buffered reading and writing of lines and numbers, with one
// pending I/O error and one pending stop for the whole program, held in its
// IoState.
//
// While an I/O error is pending every read, write and end-of-text test is a
// no-op (giving 0, 0.0, the empty text, Ctrl-Z or false); opening and closing
// still work, and closing an output file still writes out its buffer.
// Disk files hand their buffer to the OS only when it is full or the file is
// closed; devices (the console, character devices) after every write call.
// A regular file given large storage (SetLargeBuffer) writes many blocks at
// once and looks the same from outside at every stop.
// Line ends are written CR LF in files and "\n" on the console; when a
// file is read, CR LF, CR alone and LF alone each end a line.
//
// The text files never end the run. A stop they meet is held as the
// pending stop (PendingStop): the break key (Ctrl-C) seen by a console
// write, a console read or a refill of any file (so that a read that never
// ends, a line or a run of blanks from /dev/zero, can be broken off), and
// a console input that has ended while a read needs a further line (it
// never loops or waits on ended input). From then on every read, write,
// end-of-text test, open and close of the files of that state does
// nothing: no byte reaches the console or a file after the stop, and the
// program takes it as the outcome of its next check (IoErrorOutcome,
// PendingStop, TakeStop) and ends with it (runtime::EndRun ends with the
// console's pending stop whatever it is given). The console input is
// filled a typed line at a time (128 bytes, CR LF stored at the end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "runtime/outcome.h"
#include "textnum/extended_arith.h"
#include "textnum/parse.h"
#include "textnum/shorttext.h"

namespace runtime {

inline constexpr char kCtrlZ = 26;
inline constexpr std::uint32_t kDefaultBufferSize = 128;

enum class FileMode : std::uint8_t { kClosed, kInput, kOutput };

// The I/O state of a run: its one pending I/O error and its pending stop.
// The program owns it and gives it to every file it makes (TextFile's
// constructor) and to the console files (StartProgram); every call on a
// file reads and sets the state the file was given, and no call consults
// any other.
//   IoState io;  TextFile in{io};  OpenForReading(in) of a missing file
//     -> io.error 2;  ReadInteger(in) -> 0 (nothing done);
//     IoErrorOutcome(io) -> run-time error 2;  FetchIoError(io) -> 2, io.error 0
struct IoState {
  // The pending I/O error (0: none): the DOS or run-time error number of the
  // first call that failed since the last FetchIoError (a later failure
  // overwrites it).
  std::uint16_t error = 0;
  // 1 while a stop is pending (stop holds it), else 0. Beside error, so
  // that the hot paths test both with one load (Held).
  std::uint16_t stopped = 0;
  // The pending stop (done: none): break, or the end-of-input refusal of
  // EndOfConsoleInput. It is never taken back: the run ends with it.
  Outcome stop;
  // The DOS error number of the first failed write to a file of this state
  // while it is pending (0: none): every end but a fatal signal reports it
  // in place of its own (runtime/termination.h), and FetchIoError, whose
  // caller reports it, forgets it.
  int failed_write = 0;

  // True while an I/O error or a stop is pending: reads and writes do
  // nothing.
  void NoteFailedWrite(int number) {
    if (failed_write == 0) failed_write = number;
  }
  bool Held() const {
    std::uint32_t both;  // error and stopped, the first four bytes
    std::memcpy(&both, this, sizeof both);
    return both != 0;
  }
};
static_assert(offsetof(IoState, stopped) == sizeof(std::uint16_t) && std::is_standard_layout_v<IoState>,
              "Held reads error and stopped as one word");

// How a file's bytes go to and from the OS, chosen when it is opened. Every
// read and write is made by the program itself, at once.
enum class Transfer : std::uint8_t {
  kConsole,      // one of the two console files: a typed line at a time in,
                 // every write call straight to standard output
  kBlocks,       // the block buffer: a block goes to the OS as soon as it is
                 // full (a device after every write call); for output to a
                 // device, FIFO or socket, and for files without large storage
  kLargeBlocks,  // the large storage: many blocks per read or write. Reading:
                 // any file but the console; writing: a regular file, watched
                 // so that every stop writes its complete blocks
};

struct TextFile {
  IoState* io;                   // the run's state, which every call on the file uses
  char name[textnum::ShortText::kMax + 1] = {};  // NUL-terminated, at most 255 characters
  FileMode mode = FileMode::kClosed;
  Transfer transfer = Transfer::kBlocks;
  bool is_device = false;        // console or character device: flushed per write
  bool is_console = false;       // one of the two console files
  bool end_of_data = false;      // the OS delivered no more data
  // The DOS error of a write to this file that failed (0: none). From then
  // on nothing more is written to the file, by any call or stop; every
  // later write reports it again.
  std::uint16_t write_error = 0;
  int handle = -1;
  char* buffer = own_buffer;      // the bytes in use: block_buffer or large_buffer
  // The block size: a disk file is seen to receive its bytes in blocks of
  // this size, each as soon as it is full.
  std::uint32_t buffer_size = kDefaultBufferSize;
  // The bytes of buffer in use (whole blocks): what a refill reads, what
  // fills before a write to the OS.
  std::uint32_t capacity = kDefaultBufferSize;
  std::uint32_t position = 0;    // next character to read / next free slot
  std::uint32_t end = 0;         // end of the valid data (reading)
  char* block_buffer = own_buffer;  // the block-sized buffer (SetTextBuffer)
  char* large_buffer = nullptr;     // storage for large blocks (SetLargeBuffer)
  std::uint32_t large_size = 0;
  char own_buffer[kDefaultBufferSize];

  explicit TextFile(IoState& state) : io(&state) {}
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
};

// The console files: standard input (typed lines) and standard output.
// They use the state the program gives them with BindConsole (StartProgram
// does it), and a state of their own until then.
TextFile& ConsoleInput();
TextFile& ConsoleOutput();
void BindConsole(IoState& io);
// The state the console files use: the program's, once bound.
inline IoState& ConsoleIo() { return *ConsoleOutput().io; }

// Naming and buffers. A name is kept up to 255 characters.
void AssignFile(TextFile& file, std::string_view name);
// Gives the file a buffer of the caller's before it is opened. A null
// buffer or size 0 brings back the file's own 128 bytes; the console files
// keep theirs whatever is given.
void SetTextBuffer(TextFile& file, char* buffer, std::uint32_t size);
// Gives a file storage for large blocks, before it is opened (nullptr or 0:
// none); the storage's whole blocks are used (at least two, else none).
// Reading then fills all of it at a time (what a read delivers is taken as
// it comes, so nothing changes but the number of reads). Writing a regular
// file fills all of it before it goes to the OS in one write, while the
// block size stays what is seen: at every earlier end of the program (a run-time error, a halt,
// Ctrl-C, a fatal signal) and when the interrupt menu opens, the complete
// blocks held are written out, so the file holds the very bytes that
// writing each block as it fills gives. Devices, FIFOs and sockets, whose
// reader sees the bytes as they come, are written from the block buffer.
//   block 128, storage 1 MiB: 300000 bytes written -> 0 on disk while running,
//   299904 (2343 blocks) after a halt, 300000 after the close
void SetLargeBuffer(TextFile& file, char* storage, std::uint32_t size);

// Open an existing file for reading / create or empty a file for writing /
// close. An open file is closed first. These work while an error is pending;
// a failure stores the DOS error number (2 not found, 3 path not found,
// 5 access denied or a directory, ...) as the file's pending error. Closing a file
// that is not open does nothing and sets no error. The console files are
// never closed at the OS level. While a stop is pending all three do
// nothing: no file is created and no buffer written out after it.
void OpenForReading(TextFile& file);
void OpenForWriting(TextFile& file);
void CloseFile(TextFile& file);

// Writing: each call appends exactly the characters of its field.
// A write to a file not open for writing makes error 105 pending.
//   WriteInteger(f, 30, 5) -> "   30";  WriteReal(f, 1) -> " 1.00000000000000E+0000"
//   WriteLineEnd(f) -> "\r\n" in a file, "\n" on the console
void WriteText(TextFile& file, std::string_view text);
void WriteChar(TextFile& file, char c);
void WriteInteger(TextFile& file, std::int32_t value, int width = 0);
// Default shape: the 23-character exponent form.
void WriteReal(TextFile& file, textnum::Extended value, int width = 23, int decimals = -1);
void WriteLineEnd(TextFile& file);
// WriteText and then WriteLineEnd: the one way every program writes a line.
//   WriteLine(f, "n") -> "n\r\n" in a file, "n\n" on the console
void WriteLine(TextFile& file, std::string_view text);

// Reading. A read from a file not open for reading makes error 104 pending.
// Numbers: blanks (codes 0-32 but Ctrl-Z) and line ends are skipped, the
// token runs to the next code <= 32 and is consumed whole, but only its first
// 32 (integer) or 64 (real) characters count; an invalid token gives 0 with
// error 106 pending. End of data or Ctrl-Z before a token gives 0, no error.
//   "12 34"    -> 12, " 34" left          "12abc def" -> 0 and 106, " def" left
//   "$10"      -> 16;  "-$10" -> -16      "0x10"      -> 0 and 106
//   "\r\n\r\n 7" -> 7 (line ends are blanks)   "\x1a 7" -> 0, no error, Ctrl-Z stays
std::int32_t ReadInteger(TextFile& file);
textnum::Extended ReadRealExtended(TextFile& file);
// Up to the next CR, LF or Ctrl-Z, at most max characters; the stop stays.
//   "ab\r\ncd" -> "ab", "\r\ncd" left      "ab\ncd" -> "ab", "\ncd" left
void ReadText(TextFile& file, textnum::ShortText& text, int max = textnum::ShortText::kMax);
// The next character, consumed; Ctrl-Z (not consumed) at the end.
char ReadChar(TextFile& file);
// Consumes through the next CR or LF, whichever comes first, and after a
// CR one LF directly after it; stops before a Ctrl-Z. So CR LF, CR and LF
// each end one line, and LF CR is two line ends.
//   "ab\r\ncd" -> "cd" left   "ab\rcd" -> "cd"   "ab\n\rcd" -> "\rcd"
void SkipLine(TextFile& file);
// True when the next character is Ctrl-Z or no more data comes. Inline
// below: a test of the next buffered character, else AtEndOfTextFill.
inline bool AtEndOfText(TextFile& file);
// The general AtEndOfText: the input check, then a refill of a used-up buffer.
bool AtEndOfTextFill(TextFile& file);

// The end of a console whose input has ended while an answer is needed, as
// an outcome: refused with exit code 1 and
// "Error: end of input reached while a value was expected.  Program halted.",
// with a line end in front while a prompt waits on its line. A console read
// that needs a further line once the input has ended makes it the pending
// stop and gives no data, as at the end of a file.
Outcome EndOfConsoleInput();

// The pending stop, done when none: what a prompt or a program's check
// takes after console reads and writes.
//   typed "7\n"                      -> ReadInteger 7, PendingStop(io) done
//   Ctrl-C at the read               -> ReadInteger 0, PendingStop(io) break
//   the input ended, prompt waiting  -> ReadText "", PendingStop(io) refused, 1,
//     "\nError: end of input reached while a value was expected.  Program halted."
inline Outcome PendingStop(const IoState& io) { return io.stop; }
// The poll of a loop that reads keys or writes nothing for a while: the
// pending stop, else the break key (TakeBreakKey), which then becomes the
// pending stop, located at the caller; done when neither.
Outcome TakeStop(IoState& io);

// Writes text and a line end on the console whatever I/O error or stop is
// pending (a refusal's message is always shown): the ends' own message.
void ShowOnConsole(std::string_view text);

// Returns the pending I/O error and resets it to 0. The error of a failed
// write taken so is the caller's to report: the program's ends do not
// report it again (runtime/termination.h).
std::uint16_t FetchIoError(IoState& io);
// The pending stop, else the pending error as an outcome: done when neither
// is pending, else the stop or the error's run-time error located at the
// call site (both stay pending). Kept out of line: its return address is
// the location, right behind the call.
//   nothing pending -> done     106 pending -> run-time error 106
//   Ctrl-C seen by a refill -> break
Outcome IoErrorOutcome(const IoState& io);

// ---------------------------------------------------------------------------
// Value forms of the readers, for a caller that keeps no pending error:
// each is the reader above, then the error it left pending taken back (so
// none stays pending) and given with the value as its run-time error,
// located at the caller. An error already pending before the call comes
// back the same way (the read itself did nothing); a pending stop comes
// back as itself, and stays. The outcome is done on
// success; else a run-time error with the DOS or run-time error number
// (106 an invalid number, 104 a file not open for reading, 2.. an OS
// error), value 0.
//   "12 34"      -> {12, done}, " 34" left     "12abc def" -> {0, 106}, " def" left
//   "\x1a 7"     -> {0, done}, Ctrl-Z stays     a file not open -> {0, 104}
//   "1e4999"     -> {0.0L, 106}                 "ab\r\ncd" as text -> "ab", done
template <class T>
struct ReadResult {
  T value{};
  Outcome outcome;
  bool ok() const { return outcome.done(); }
};
ReadResult<std::int32_t> TryReadInteger(TextFile& file);
ReadResult<textnum::Extended> TryReadRealExtended(TextFile& file);
// The text goes into text (as ReadText puts it); the result is the outcome.
Outcome TryReadText(TextFile& file, textnum::ShortText& text, int max = textnum::ShortText::kMax);

// ---------------------------------------------------------------------------
// Copying lines without a copy: the calls below do in place, on the file's
// buffer, exactly what the general calls do, when the line lies wholly in
// the buffer. They never touch the OS, never set an error, and give up
// (changing nothing) in every other case, for the caller to take the
// general path.

// The position of the first CR, LF or Ctrl-Z among the n bytes at p, else n.
//   "12.5\r\n" -> 4     "7\n8" -> 1     "\x1a7" -> 0     "7." -> 2 (n = 2)
// Out of line (runtime/linestop.cpp, with SSE2 where the machine has it):
// one call a line, and no vector code in this header.
std::uint32_t FindLineStop(const char* p, std::uint32_t n);

// Whole runs of lines, for a caller that walks the buffers itself: the
// bytes read ahead and not yet taken, of a file open for reading (not the
// console) with no error or stop pending; empty in every other case. The view is
// valid until the next operation on the file.
//   after a refill of "1\r\n2\r\n", one line taken -> "2\r\n"
inline std::string_view BufferedInput(const TextFile& file) {
  if (file.io->Held() || file.mode != FileMode::kInput || file.is_console) return {};
  return std::string_view(file.buffer + file.position, file.end - file.position);
}
// Takes count bytes (at most BufferedInput's size) as read.
inline void TakeBufferedInput(TextFile& file, std::uint32_t count) { file.position += count; }

// The free room of the buffer in use (the block buffer, or all of the
// large storage) of a disk file open for writing, with no error or stop
// pending and no failed write; empty in every other case. A caller may use all of
// it as scratch but must leave at least one byte free by CommitOutput: a
// buffer that fills goes to the OS at once, which only the general calls
// do. Blocks filled inside large storage are held as the general calls
// hold them: every stop writes the complete ones committed.
inline std::span<char> OutputRoom(TextFile& file) {
  if (file.io->Held() || file.mode != FileMode::kOutput || file.is_device || file.write_error != 0) return {};
  return std::span<char>(file.buffer + file.position, file.capacity - file.position);
}
// Appends the count bytes written at the start of OutputRoom (fewer than
// its size) as written.
inline void CommitOutput(TextFile& file, std::uint32_t count) { file.position += count; }

// ReadText followed by SkipLine for a line of any length, when the line
// and what ends it lie in the buffer of a file open for reading (not the
// console) and no error is pending: gives the whole line as a view into the
// buffer (valid until the next operation on the file), consumes what the
// two calls consume, and returns true. Otherwise it returns false and
// nothing has changed.
//   buffered "  .5\r\n7." -> "  .5", the next line starts at "7."
//   buffered "7\n\r8"      -> "7", the next line is the empty one before "8"
//   buffered "ab\x1a..."   -> "ab", the Ctrl-Z stays next
//   buffered "ab\r" (the CR last) or "ab" -> false: a refill decides
inline bool TakeBufferedWholeLine(TextFile& file, std::string_view& line) {
  const std::string_view buffered = BufferedInput(file);
  const char* p = buffered.data();
  const auto available = static_cast<std::uint32_t>(buffered.size());
  const std::uint32_t stop = FindLineStop(p, available);
  std::uint32_t next;
  if (stop == available) return false;  // no line end in the buffer
  if (p[stop] == kCtrlZ) {
    next = stop;  // the text ends here and the Ctrl-Z stays
  } else if (p[stop] == '\n') {
    next = stop + 1;
  } else {
    if (stop + 1 == available) return false;  // is a line feed next?
    next = stop + 1 + (p[stop + 1] == '\n' ? 1 : 0);
  }
  line = std::string_view(p, stop);
  file.position += next;
  return true;
}

// ReadText(file, text, max) followed by SkipLine(file), in the same cases
// as TakeBufferedWholeLine: the line's first max characters (at most 255),
// the rest of it skipped as SkipLine skips it.
inline bool TakeBufferedLine(TextFile& file, std::string_view& line, int max = textnum::ShortText::kMax) {
  if (!TakeBufferedWholeLine(file, line)) return false;
  const std::size_t limit = max < 0 ? 0 : max > textnum::ShortText::kMax ? textnum::ShortText::kMax : static_cast<std::size_t>(max);
  if (line.size() > limit) line = line.substr(0, limit);
  return true;
}

// TakeBufferedLine(file, line) followed by textnum::PlainDecimalToDouble
// of the line, in one scan, for a line that holds a plain decimal alone
// (the usual data line): the number is converted where it lies and the
// line taken when the character that stops it is where the line ends, in
// the same cases as TakeBufferedWholeLine; no search for the line end
// runs first. In every other case false, with nothing taken: the general
// reading follows.
//   buffered "-13.26\r\n7" -> true, the double nearest -13.26; "7" next
//   buffered "7\x1a"       -> true, 7; the Ctrl-Z stays next
//   buffered "1e5\r\n" or "A\r\n" or "7\r" (the CR last) -> false
inline bool TakeBufferedPlainDecimal(TextFile& file, double* value) {
  const std::string_view buffered = BufferedInput(file);
  double taken_value = 0;
  const std::size_t taken = textnum::PlainDecimalPrefixToDouble(buffered, &taken_value);
  if (taken == 0 || taken == buffered.size()) return false;  // no number, or no stop in the buffer
  std::size_t next;
  const char stop = buffered[taken];
  if (stop == '\n') {
    next = taken + 1;
  } else if (stop == '\r') {
    if (taken + 1 == buffered.size()) return false;  // is a line feed next?
    next = taken + 1 + (buffered[taken + 1] == '\n' ? 1 : 0);
  } else if (stop == kCtrlZ) {
    next = taken;  // the text ends here and the Ctrl-Z stays
  } else {
    return false;  // more than a plain decimal on the line
  }
  file.position += static_cast<std::uint32_t>(next);
  *value = taken_value;
  return true;
}

// TakeBufferedPlainDecimal repeated while it takes a value, at most max
// times: the values go to values[0 ..], and how many were taken comes back.
// The file's state is looked at once for all of them.
//   buffered "1\r\n2\r\nA\r\n", max 9 -> 2 (1 and 2); "A\r\n" next
inline int TakeBufferedPlainDecimals(TextFile& file, double* values, int max) {
  const std::string_view buffered = BufferedInput(file);
  std::size_t used = 0;
  const std::size_t taken = textnum::PlainDecimalLinesToDoubles(buffered, values, max < 0 ? 0 : static_cast<std::size_t>(max), &used);
  file.position += static_cast<std::uint32_t>(used);
  return static_cast<int>(taken);
}

// Room to write a line of at most max_length characters and its line end
// straight into the buffer of a disk file open for writing, with no error
// pending: the next free place in the buffer, or nullptr when the buffer
// has not more than max_length + 2 bytes free (the line could fill it, and
// a full buffer must go to the OS at once) or the file is not such a file.
// The caller then uses WriteText and WriteLineEnd. All the room may be used
// as scratch; only what CommitLine takes counts.
inline char* LineRoom(TextFile& file, std::uint32_t max_length) {
  const std::span<char> room = OutputRoom(file);
  return room.size() > max_length + 2 ? room.data() : nullptr;
}

// After LineRoom: appends the length characters written at the room and a
// CR LF, as WriteText of them and WriteLineEnd would (length at most the
// max_length given to LineRoom).
inline void CommitLine(TextFile& file, std::uint32_t length) {
  char* end = file.buffer + file.position + length;
  end[0] = '\r';
  end[1] = '\n';
  file.position += length + 2;
}

inline bool AtEndOfText(TextFile& file) {
  if (!file.io->Held() && file.mode == FileMode::kInput && file.position < file.end) {
    return file.buffer[file.position] == kCtrlZ;
  }
  return AtEndOfTextFill(file);
}

}  // namespace runtime
