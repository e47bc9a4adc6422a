// Fuzz target: any bytes as the file numfix copies, copied twice between
// files in /dev/shm: once by the literal steps (whole lines read in pieces
// by ReadText, SkipLine, the string FixNumberLine, WriteText, WriteLineEnd,
// AtEndOfText) and once by numfix's own loop (a line wholly in the input
// buffer repaired from there into the output buffer: TakeBufferedWholeLine,
// LineRoom, the buffer FixNumberLine reading into 64 bytes of slack,
// CommitLine, else LineRepair and the general writes; other lines streamed
// through LineRepair in pieces of 255; after each line a run of lines by
// RepairLineRun, once with each vector width the machine has). The first
// byte chooses the buffers: bit 7 an input buffer of numfix's 16384 bytes,
// else 1 to 64 (line ends fall across every block boundary); bit 6 an
// output buffer of 16384 bytes, else 258 to 510 (where the room for a line
// comes and goes). The rest is the file.
// Both copies must equal the model: the data up to the first Ctrl-Z, cut
// after each CR (and the one LF directly after it) and after each other LF,
// each piece (at least one) repaired whole and written with CR LF.
// Repairing a repaired line again changes nothing, and the buffer repair
// of a line held in exactly its own bytes gives the same text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "numfix/fixline.h"
#include "numfix/linerun.h"
#include "platform/console.h"
#include "tests/numfix/fixline_reference.h"
#include "textnum/shorttext.h"
#include "runtime/textfile.h"
#include "tests/support/fuzz_files.h"

namespace {

constexpr std::uint32_t kNumfixBufferSize = 16384;
constexpr std::size_t kReadSlack = 64;  // numfix's input buffer has this much more

std::string g_in, g_out;
// The harness's I/O state, given to its files and the console; fresh for
// every input.
runtime::IoState g_io;
runtime::TextFile g_file_in{g_io}, g_file_out{g_io};

void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void WriteWhole(const std::string& path, const char* data, std::size_t size) {
  if (!fuzzsupport::WriteWhole(path, data, size)) Fail("cannot write the input");
}

std::string ReadWhole(const std::string& path) {
  std::string bytes;
  if (!fuzzsupport::ReadWhole(path, bytes)) Fail("cannot open the output");
  return bytes;
}

// The repaired line, with its own properties checked on the way.
std::string Repair(std::string_view line) {
  const std::string fixed = numfix::FixNumberLine(line);
  // The buffer repair of the line in a heap block of exactly its length, so
  // that any read past it is seen; it takes its general path there.
  const int length = static_cast<int>(line.size());
  std::unique_ptr<char[]> exact(new char[line.size() + 1]);
  std::memcpy(exact.get(), line.data(), line.size());
  std::unique_ptr<char[]> out(new char[static_cast<std::size_t>(numfix::FixedLineRoom(length))]);
  const int n = numfix::FixNumberLine(exact.get(), length, length, out.get());
  if (std::string_view(out.get(), static_cast<std::size_t>(n)) != fixed) Fail("buffer repair differs");
  if (numfix::FixNumberLine(fixed) != fixed) Fail("repairing a repaired line changed it");
  return fixed;
}

// What the copy must write, worked out from the bytes alone.
std::string ExpectedCopy(std::string_view data) {
  const std::size_t ctrl_z = data.find('\x1a');
  if (ctrl_z != std::string_view::npos) data = data.substr(0, ctrl_z);
  std::string copy;
  std::size_t at = 0;
  do {
    const std::size_t stop = data.find_first_of("\r\n", at);
    const std::size_t line_end = stop == std::string_view::npos ? data.size() : stop;
    copy += Repair(data.substr(at, line_end - at));
    copy += "\r\n";
    if (stop == std::string_view::npos) break;
    at = stop + 1;
    if (data[stop] == '\r' && at < data.size() && data[at] == '\n') ++at;
  } while (at < data.size());
  return copy;
}

// Opens both files with the chosen buffers (the input's with its slack).
void OpenFiles(char* in_buffer, std::uint32_t in_size, char* out_buffer, std::uint32_t out_size) {
  g_io = {};
  runtime::AssignFile(g_file_in, g_in);
  runtime::SetTextBuffer(g_file_in, in_buffer, in_size);
  runtime::OpenForReading(g_file_in);
  runtime::AssignFile(g_file_out, g_out);
  runtime::SetTextBuffer(g_file_out, out_buffer, out_size);
  runtime::OpenForWriting(g_file_out);
  if (g_io.error != 0) Fail("cannot open the files");
}

std::string CloseFiles() {
  runtime::CloseFile(g_file_in);
  runtime::CloseFile(g_file_out);
  if (g_io.error != 0) Fail("I/O error on close");
  return ReadWhole(g_out);
}

void CountLine(std::size_t& lines, std::size_t file_size) {
  if (g_io.error != 0) Fail("I/O error during the copy");
  if (++lines > file_size + 1) Fail("more lines than the input can hold");
}

// The literal steps of the copy.
std::string CopyByTheSteps(std::size_t file_size) {
  textnum::ShortText piece;
  std::size_t lines = 0;
  for (;;) {
    std::string line;
    do {
      runtime::ReadText(g_file_in, piece);
      line += piece.view();
    } while (piece.size() == textnum::ShortText::kMax);
    runtime::SkipLine(g_file_in);
    runtime::WriteText(g_file_out, numfix_test::FixNumberLineStepByStep(line));
    runtime::WriteLineEnd(g_file_out);
    CountLine(lines, file_size);
    if (runtime::AtEndOfText(g_file_in)) break;
  }
  return CloseFiles();
}

void WriteOut(std::string_view text) { runtime::WriteText(g_file_out, text); }

// numfix's own loop: lines straight from buffer to buffer where they can.
std::string CopyAsNumfix(const char* in_buffer_end, std::size_t file_size) {
  std::size_t lines = 0;
  for (;;) {
    std::string_view text;
    numfix::LineRepair repair;
    if (runtime::TakeBufferedWholeLine(g_file_in, text)) {
      const int length = static_cast<int>(text.size());
      const int needed = std::max(numfix::FixedLineRoom(length), int{textnum::ShortText::kMax});
      if (char* room = runtime::LineRoom(g_file_out, static_cast<std::uint32_t>(needed))) {
        const int readable = static_cast<int>(in_buffer_end - text.data());
        runtime::CommitLine(g_file_out, static_cast<std::uint32_t>(numfix::FixNumberLine(text.data(), length, readable, room)));
      } else {
        repair.Feed(text, WriteOut);
        repair.Finish(WriteOut);
        runtime::WriteLineEnd(g_file_out);
      }
    } else {
      textnum::ShortText piece;
      do {
        runtime::ReadText(g_file_in, piece);
        repair.Feed(piece.view(), WriteOut);
      } while (piece.size() == textnum::ShortText::kMax);
      runtime::SkipLine(g_file_in);
      repair.Finish(WriteOut);
      runtime::WriteLineEnd(g_file_out);
    }
    CountLine(lines, file_size);
    if (runtime::AtEndOfText(g_file_in)) break;
    const std::string_view input = runtime::BufferedInput(g_file_in);
    const std::span<char> room = runtime::OutputRoom(g_file_out);
    if (!input.empty() && !room.empty()) {
      const numfix::LineRun run = numfix::RepairLineRun(input.data(), input.data() + input.size(), room.data(),
                                                        room.data() + room.size());
      runtime::TakeBufferedInput(g_file_in, static_cast<std::uint32_t>(run.in - input.data()));
      runtime::CommitOutput(g_file_out, static_cast<std::uint32_t>(run.out - room.data()));
      if (run.at_end) break;
    }
  }
  return CloseFiles();
}

// Every written line ends with CR LF, and no CR or LF stands inside one.
void CheckLines(const std::string& written) {
  for (std::size_t at = 0; at < written.size();) {
    const std::size_t end = written.find_first_of("\r\n", at);
    if (end == std::string::npos || written.compare(end, 2, "\r\n") != 0) Fail("a written line without CR LF");
    at = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime::BindConsole(g_io);
  g_in = fuzzsupport::ScratchPath("numfix", ".in");
  g_out = fuzzsupport::ScratchPath("numfix", ".out");
  platform::KeyPending();  // no terminal: clears the one-load key test, so that runs go on
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint32_t in_size = (data[0] & 0x80) != 0 ? kNumfixBufferSize : (data[0] & 0x3Fu) + 1u;
  const std::uint32_t out_size = (data[0] & 0x40) != 0 ? kNumfixBufferSize : 258u + (data[0] & 0x3Fu) * 4u;
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  WriteWhole(g_in, file.data(), file.size());
  // Heap buffers of exactly their size, so that ASan sees any access past them.
  std::unique_ptr<char[]> in_buffer(new char[in_size + kReadSlack]);
  std::unique_ptr<char[]> out_buffer(new char[out_size]);
  const std::string expected = ExpectedCopy(file);

  OpenFiles(in_buffer.get(), in_size, out_buffer.get(), out_size);
  const std::string by_steps = CopyByTheSteps(file.size());
  if (by_steps != expected) Fail("the steps' copy differs from the line model");
  CheckLines(by_steps);

  // numfix's loop once with each width the runs of lines have here.
  for (const numfix::VectorWidth width : {numfix::VectorWidth::kPortable, numfix::VectorWidth::k16Bytes,
                                          numfix::VectorWidth::k32Bytes, numfix::VectorWidth::k64Bytes}) {
    if (!numfix::UseVectorWidth(width)) continue;
    OpenFiles(in_buffer.get(), in_size, out_buffer.get(), out_size);
    const std::string as_numfix = CopyAsNumfix(in_buffer.get() + in_size + kReadSlack, file.size());
    if (as_numfix != expected) Fail("numfix's copy differs from the line model");
  }
  return 0;
}
