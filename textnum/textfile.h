// Text files: buffered reading and writing of lines and numbers, with one
// pending I/O error for the whole program.
//
// While pending_io_error is not 0 every read, write and end-of-text test is a
// no-op (giving 0, 0.0, the empty text, Ctrl-Z or false); opening and closing
// still work, and closing an output file still writes out its buffer.
// Disk files hand their buffer to the OS only when it is full or the file is
// closed; devices (the console, character devices) after every write call.
// Line ends are CR LF in files and "\n" on the console.
//
// The console input is filled a typed line at a time (128 bytes, CR LF
// stored at the end). When standard input has ended, a read that needs a
// further line writes "Error: end of input reached while a value was
// expected.  Program halted." on a line of its own and ends the program with
// exit code 1: it never loops or waits on ended input.
#pragma once

#include <cstdint>
#include <string_view>

#include "textnum/shorttext.h"

namespace textnum {

inline constexpr char kCtrlZ = 26;
inline constexpr std::uint32_t kDefaultBufferSize = 128;

enum class FileMode : std::uint8_t { kClosed, kInput, kOutput };

struct TextFile {
  char name[ShortText::kMax + 1] = {};  // NUL-terminated, at most 255 characters
  FileMode mode = FileMode::kClosed;
  bool is_device = false;        // console or character device: flushed per write
  bool is_console = false;       // one of the two console files
  bool end_of_data = false;      // the OS delivered no more data
  int handle = -1;
  char* buffer = own_buffer;
  std::uint32_t buffer_size = kDefaultBufferSize;
  std::uint32_t position = 0;    // next character to read / next free slot
  std::uint32_t end = 0;         // end of the valid data (reading)
  char own_buffer[kDefaultBufferSize];

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
};

// The one pending I/O error of the program (0: none).
extern std::uint16_t pending_io_error;

// The console files: standard input (typed lines) and standard output.
TextFile& ConsoleInput();
TextFile& ConsoleOutput();

// Naming and buffers. A name is kept up to 255 characters.
void AssignFile(TextFile& file, std::string_view name);
// Gives the file a buffer of the caller's before it is opened. A null
// buffer or size 0 brings back the file's own 128 bytes; the console files
// keep theirs whatever is given.
void SetTextBuffer(TextFile& file, char* buffer, std::uint32_t size);

// Open an existing file for reading / create or empty a file for writing /
// close. An open file is closed first. These work while an error is pending;
// a failure stores the DOS error number (2 not found, 3 path not found,
// 5 access denied or a directory, ...) in pending_io_error. Closing a file
// that is not open does nothing and sets no error. The console files are
// never closed at the OS level.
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
void WriteReal(TextFile& file, long double value, int width = 23, int decimals = -1);
void WriteLineEnd(TextFile& file);

// Reading. A read from a file not open for reading makes error 104 pending.
// Numbers: blanks (codes 0-32 but Ctrl-Z) and line ends are skipped, the
// token runs to the next code <= 32 and is consumed whole, but only its first
// 32 (integer) or 64 (real) characters count; an invalid token gives 0 with
// error 106 pending. End of data or Ctrl-Z before a token gives 0, no error.
//   "12 34"    -> 12, " 34" left          "12abc def" -> 0 and 106, " def" left
//   "$10"      -> 16;  "-$10" -> -16      "0x10"      -> 0 and 106
//   "\r\n\r\n 7" -> 7 (line ends are blanks)   "\x1a 7" -> 0, no error, Ctrl-Z stays
std::int32_t ReadInteger(TextFile& file);
long double ReadReal(TextFile& file);
// Up to the next CR or Ctrl-Z, at most max characters; the CR stays.
void ReadText(TextFile& file, ShortText& text, int max = ShortText::kMax);
// The next character, consumed; Ctrl-Z (not consumed) at the end.
char ReadChar(TextFile& file);
// Consumes through the next CR and one LF directly after it.
void SkipLine(TextFile& file);
// True when the next character is Ctrl-Z or no more data comes.
bool AtEndOfText(TextFile& file);

// Returns the pending I/O error and resets it to 0.
std::uint16_t FetchIoError();
// Ends the program with the pending error as a run-time error, located at
// the call site; does nothing when no error is pending.
void CheckIoError();

}  // namespace textnum
