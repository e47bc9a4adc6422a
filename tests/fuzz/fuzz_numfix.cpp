// Fuzz target: any bytes as the file numfix copies, through the copy loop's
// own steps (ReadText, SkipLine, FixNumberLine, WriteText, WriteLineEnd,
// AtEndOfText) between two files in /dev/shm. The first byte chooses the
// buffer size of both files (bit 7 set: numfix's 16384 bytes, else 1 to 128,
// so that line ends fall across every block boundary); the rest is the file.
// The copy must equal the model: the data up to the first Ctrl-Z, cut after
// each CR and the one LF directly after it, each piece (at least one, and
// one per CR) cut at 255 characters before the CR, repaired, and written with
// CR LF. Every written line is at most 255 characters before its CR LF,
// and repairing a repaired line again changes nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "numfix/fixline.h"
#include "textnum/shorttext.h"
#include "textnum/textfile.h"

namespace {

constexpr std::uint32_t kNumfixBufferSize = 16384;

std::string g_in, g_out;
textnum::TextFile g_file_in, g_file_out;
char g_in_buffer[kNumfixBufferSize];
char g_out_buffer[kNumfixBufferSize];

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void WriteWhole(const std::string& path, const char* data, std::size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) Fail("cannot create the input");
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) Fail("cannot write the input");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  close(fd);
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) Fail("cannot open the output");
  char buffer[4096];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

void RemoveTempFiles() {
  unlink(g_in.c_str());
  unlink(g_out.c_str());
}

// The repaired line, with its own properties checked on the way.
std::string_view Repair(const textnum::ShortText& line, textnum::ShortText& fixed) {
  numfix::FixNumberLine(line, fixed);  // a ShortText: 255 characters at most
  textnum::ShortText again;
  numfix::FixNumberLine(fixed, again);
  if (again.view() != fixed.view()) Fail("repairing a repaired line changed it");
  return fixed.view();
}

// What the copy must write, worked out from the bytes alone.
std::string ExpectedCopy(std::string_view data) {
  const std::size_t ctrl_z = data.find('\x1a');
  if (ctrl_z != std::string_view::npos) data = data.substr(0, ctrl_z);
  std::string copy;
  std::size_t at = 0;
  do {
    std::size_t cr = data.find('\r', at);
    std::size_t line_end = cr == std::string_view::npos ? data.size() : cr;
    textnum::ShortText line(data.substr(at, line_end - at));  // cut at 255
    textnum::ShortText fixed;
    copy += Repair(line, fixed);
    copy += "\r\n";
    if (cr == std::string_view::npos) break;
    at = cr + 1;
    if (at < data.size() && data[at] == '\n') ++at;
  } while (at < data.size());
  return copy;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string base = "/dev/shm/fuzz_numfix_" + std::to_string(getpid());
  g_in = base + ".in";
  g_out = base + ".out";
  std::atexit(RemoveTempFiles);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint32_t buffer_size = (data[0] & 0x80) != 0 ? kNumfixBufferSize : (data[0] & 0x7Fu) + 1u;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  WriteWhole(g_in, file.data(), file.size());

  textnum::pending_io_error = 0;
  textnum::AssignFile(g_file_in, g_in);
  textnum::SetTextBuffer(g_file_in, g_in_buffer, buffer_size);
  textnum::OpenForReading(g_file_in);
  textnum::AssignFile(g_file_out, g_out);
  textnum::SetTextBuffer(g_file_out, g_out_buffer, buffer_size);
  textnum::OpenForWriting(g_file_out);
  if (textnum::pending_io_error != 0) Fail("cannot open the files");

  textnum::ShortText line;
  textnum::ShortText fixed;
  std::size_t lines = 0;
  for (;;) {
    textnum::ReadText(g_file_in, line);
    textnum::SkipLine(g_file_in);
    textnum::WriteText(g_file_out, Repair(line, fixed));
    textnum::WriteLineEnd(g_file_out);
    if (textnum::pending_io_error != 0) Fail("I/O error during the copy");
    ++lines;
    if (lines > file.size() + 1) Fail("more lines than the input can hold");
    if (textnum::AtEndOfText(g_file_in)) break;
  }
  textnum::CloseFile(g_file_in);
  textnum::CloseFile(g_file_out);
  if (textnum::pending_io_error != 0) Fail("I/O error on close");

  const std::string written = ReadWhole(g_out);
  if (written != ExpectedCopy(file)) Fail("copy differs from the line model");
  // Every written line: at most 255 characters and CR LF, no other CR.
  for (std::size_t at = 0; at < written.size();) {
    std::size_t end = written.find("\r\n", at);
    if (end == std::string::npos || end - at > 255) Fail("written line too long or without CR LF");
    at = end + 2;
  }
  return 0;
}
