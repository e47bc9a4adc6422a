// The direct line calls (FindLineStop, TakeBufferedLine and
// TakeBufferedWholeLine, LineRoom and CommitLine) against the general ones they stand in for: on the same bytes,
// through buffers of every size from 1 to 300, they must give the same
// lines, consume the same characters and hand the OS the same blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/runtime/helpers.h"
#include "tests/support/guarded.h"
#include "runtime/textfile.h"
#include "textnum/parse.h"

using namespace textnum;
using namespace runtime;

namespace {

TEST(FindLineStop, GivesTheFirstCarriageReturnLineFeedOrCtrlZWithoutReadingPastTheEnd) {
  testsupport::GuardedBuffer guarded;  // Place(bytes): they end at a guard page
  ASSERT_TRUE(guarded.ok());
  struct Case {
    std::string bytes;
    std::uint32_t expected;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"", 0, "nothing to look at"},
      {"7.", 2, "no stop: n"},
      {"\r", 0, "a stop first"},
      {"\x1a\r", 0, "Ctrl-Z counts as a stop"},
      {"12\n34\r", 2, "a line feed is a stop too"},
      {std::string(33, 'x') + "\n\r", 33, "a line feed before a CR"},
      {std::string(15, 'x') + "\r", 15, "last byte of the first 16"},
      {std::string(16, 'x') + "\r", 16, "first byte after 16"},
      {std::string(31, 'x') + "\x1a", 31, "last byte of the first 32"},
      {std::string(32, 'x') + "\r", 32, "first byte after 32"},
      {std::string(47, 'x') + "\r", 47, "in the 16-byte step after a 32-byte one"},
      {std::string(63, 'x') + "\r", 63, "in the scalar tail"},
      {std::string(20, 'x') + "\x1a" + std::string(5, 'x') + "\r", 20, "the earlier of the two"},
      {std::string(40, 'x'), 40, "no stop in a longer run"},
      {std::string(300, '\n'), 0, "line feeds only"},
      {std::string(300, '\t'), 300, "no stop in 300 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const char* p = guarded.Place(c.bytes);
    EXPECT_EQ(FindLineStop(p, static_cast<std::uint32_t>(c.bytes.size())), c.expected);
  }
  // Every length, each kind of stop at every place or nowhere.
  for (const char kind : {'\r', '\n', kCtrlZ}) {
    for (std::uint32_t n = 0; n <= 70; ++n) {
      for (std::uint32_t stop = 0; stop <= n; ++stop) {
        std::string bytes(n, 'a');
        if (stop < n) bytes[stop] = kind;
        ASSERT_EQ(FindLineStop(guarded.Place(bytes), n), stop) << "n " << n << ", stop " << int{kind};
      }
    }
  }
}

// Inputs whose line ends are hard to get right at a buffer boundary. The
// first line of a file always takes the general path (nothing is buffered
// yet); `direct` says whether a later line can take the direct one.
struct Input {
  const char* name;
  std::string bytes;
  bool direct;
};

std::vector<Input> HardInputs() {
  std::string mixed;
  for (int i = 0; i < 40; ++i) mixed += std::string(static_cast<std::size_t>(i * 7 % 23), ' ') + ".5\r\n";
  return {
      {"short CR LF lines", mixed, true},
      {"CR alone, CR CR LF, LF before CR", "a\rb\r\r\nc\n\rd\r\n\r\ne", true},
      {"lines around the 255 cut",
       std::string(254, '1') + "\r\n" + std::string(255, '2') + "\r\n" + std::string(256, '3') + "\r\n" +
           std::string(300, '4') + "\r\n5\r\n",
       true},
      {"line feeds only", std::string(400, 'x') + "\n" + std::string(50, 'y') + "\n1\n\n2\n", true},
      {"LF CR, LF LF, CR LF LF", "a\n\rb\n\nc\r\n\nd\n\r\n", true},
      {"a final LF alone", "1\n2\n", true},
      {"Ctrl-Z inside a line", "12\r\n34\x1a" "56\r\n78\r\n", true},
      {"Ctrl-Z at a line start", "12\r\n\x1a" "34\r\n", false},
      {"Ctrl-Z after 300 characters", std::string(300, 'z') + "\x1a" "tail\r\n", false},
      {"no final line end", "1\r\n2", false},
      {"a final CR alone", "1\r\n2\r", false},
      {"empty", "", false},
  };
}

// Reads a file through a buffer of the given size to its end, a line a
// call of take_line (which records it), and records what follows the end.
// The file reports to io.
template <typename TakeLine>
std::vector<std::string> ReadToEnd(IoState& io, const std::string& path, std::uint32_t size, TakeLine take_line) {
  std::vector<char> buffer(size);
  TextFile file{io};
  AssignFile(file, path);
  SetTextBuffer(file, buffer.data(), size);
  OpenForReading(file);
  std::vector<std::string> lines;
  for (int guard = 0; guard < 10000; ++guard) {
    take_line(file, lines);
    if (AtEndOfText(file)) break;
  }
  lines.push_back(std::string("next: ") + ReadChar(file));
  CloseFile(file);
  return lines;
}

// Reads a file to its end the general way or the direct way, and records
// each line and whether the end followed. max -1 reads whole lines.
std::vector<std::string> ReadAllLines(IoState& io, const std::string& path, std::uint32_t size, int max, bool direct,
                                      int* direct_count) {
  return ReadToEnd(io, path, size, [&](TextFile& file, std::vector<std::string>& lines) {
    std::string_view view;
    if (direct && (max < 0 ? TakeBufferedWholeLine(file, view) : TakeBufferedLine(file, view, max))) {
      lines.emplace_back(view);
      ++*direct_count;
    } else if (max < 0) {
      // A whole line: pieces of 255 until a shorter one.
      std::string line;
      ShortText text;
      do {
        ReadText(file, text);
        line += text.view();
      } while (text.size() == ShortText::kMax);
      SkipLine(file);
      lines.push_back(line);
    } else {
      ShortText text;
      ReadText(file, text, max);
      SkipLine(file);
      lines.emplace_back(text.view());
    }
  });
}

TEST(TakeBufferedLine, GivesWhatReadTextAndSkipLineGiveThroughEveryBufferSize) {
  IoState io;
  files_test::ScratchDir dir;
  for (const Input& input : HardInputs()) {
    SCOPED_TRACE(input.name);
    const std::string path = dir / "in.dat";
    files_test::WriteWholeFile(path, input.bytes);
    // -1: the whole line (TakeBufferedWholeLine).
    for (int max : {255, 7, 0, -1}) {
      int direct_count = 0;
      for (std::uint32_t size = 1; size <= 300; ++size) {
        int unused = 0;
        const auto expected = ReadAllLines(io, path, size, max, false, &unused);
        const auto got = ReadAllLines(io, path, size, max, true, &direct_count);
        ASSERT_EQ(got, expected) << "buffer of " << size << ", max " << max;
        ASSERT_EQ(io.error, 0);
      }
      if (input.direct) {
        EXPECT_GT(direct_count, 0) << "the direct path was never taken";
      }
    }
  }
}

// Reads a file to its end, each line as a number where it is a plain
// decimal alone, else as its text: directly (TakeBufferedPlainDecimal
// first; with run, TakeBufferedPlainDecimals of up to run lines before it)
// or the general way (ReadText, SkipLine, PlainDecimalToDouble).
std::vector<std::string> ReadAllNumbers(IoState& io, const std::string& path, std::uint32_t size, bool direct,
                                        int* direct_count, int run = 0) {
  const auto number = [](double d) {
    char text[40];
    std::snprintf(text, sizeof text, "number %a", d);
    return std::string(text);
  };
  return ReadToEnd(io, path, size, [&](TextFile& file, std::vector<std::string>& lines) {
    double value = 0;
    double values[3] = {};
    const int taken = run > 0 ? TakeBufferedPlainDecimals(file, values, run) : 0;
    if (taken > 0) {
      for (int k = 0; k < taken; ++k) lines.push_back(number(values[k]));
      *direct_count += taken;
    } else if (direct && TakeBufferedPlainDecimal(file, &value)) {
      lines.push_back(number(value));
      ++*direct_count;
    } else {
      ShortText text;
      ReadText(file, text);
      SkipLine(file);
      lines.push_back(PlainDecimalToDouble(text.view(), &value) ? number(value) : "text " + std::string(text.view()));
    }
  });
}

TEST(TakeBufferedPlainDecimal, GivesWhatTheLineAndItsNumberGiveThroughEveryBufferSize) {
  IoState io;
  files_test::ScratchDir dir;
  const struct {
    const char* name;
    std::string bytes;
  } inputs[] = {
      {"data lines", "-12.34\r\n0.000123457\r\n7\r\n-.5\r\n+3.\r\n-40\r\n1234567890123456789\r\n"},
      {"other line ends", "1\n2\r3\r\r\n4\n\r5\r\n"},
      {"not plain decimals alone", "1e5\r\n.\r\n-\r\n1.2.3\r\n 7\r\n7 \r\n12345678901234567890\r\n\r\n8\r\n"},
      {"Ctrl-Z after a number", "12\r\n34\x1a" "56\r\n"},
      {"no final line end", "1\r\n2\r\n3"},
      {"a final CR alone", "1\r\n2\r\n3\r"},
      {"a number longer than the buffer", "1\r\n" + std::string(18, '9') + "\r\n" + std::string(300, '5') + "\r\n6\r\n"},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    const std::string path = dir / "in.dat";
    files_test::WriteWholeFile(path, input.bytes);
    int direct_count = 0;
    int run_count = 0;
    for (std::uint32_t size = 1; size <= 80; ++size) {
      int unused = 0;
      const auto expected = ReadAllNumbers(io, path, size, false, &unused);
      const auto got = ReadAllNumbers(io, path, size, true, &direct_count);
      ASSERT_EQ(got, expected) << "buffer of " << size;
      // Runs of at most three lines, each stopping where the one-line
      // reading would give up: the same lines.
      const auto run = ReadAllNumbers(io, path, size, true, &run_count, 3);
      ASSERT_EQ(run, expected) << "runs, buffer of " << size;
      ASSERT_EQ(io.error, 0);
    }
    EXPECT_GT(direct_count, 0) << "the direct path was never taken";
    EXPECT_GT(run_count, 0) << "no run ever took a line";
  }
}

TEST(TakeBufferedLine, GivesUpWithoutAChangeWhereTheGeneralCallsMustWork) {
  IoState io;
  files_test::ScratchDir dir;
  const std::string path = dir / "in.dat";
  files_test::WriteWholeFile(path, "ab\r\ncd\r");
  char buffer[64];
  TextFile file{io};
  AssignFile(file, path);
  SetTextBuffer(file, buffer, sizeof buffer);
  std::string_view view = "untouched";

  EXPECT_FALSE(TakeBufferedLine(file, view)) << "closed";
  EXPECT_EQ(io.error, 0) << "it sets no error of its own";

  OpenForReading(file);
  ASSERT_FALSE(AtEndOfText(file));  // the first block is in
  io.error = 106;
  EXPECT_FALSE(TakeBufferedLine(file, view)) << "an error pending";
  EXPECT_EQ(file.position, 0u);
  EXPECT_EQ(FetchIoError(io), 106);

  ASSERT_TRUE(TakeBufferedLine(file, view));
  EXPECT_EQ(view, "ab");
  EXPECT_EQ(file.position, 4u);
  EXPECT_FALSE(TakeBufferedLine(file, view)) << "the CR is the last byte: is an LF next?";
  EXPECT_EQ(file.position, 4u);
  EXPECT_EQ(view, "ab");
  CloseFile(file);

  EXPECT_FALSE(TakeBufferedLine(ConsoleInput(), view)) << "typed lines take the general path";
  TextFile output{io};
  AssignFile(output, dir / "out.dat");
  OpenForWriting(output);
  EXPECT_FALSE(TakeBufferedLine(output, view)) << "a file open for writing";
  EXPECT_EQ(io.error, 0) << "no 104: the general call reports that";
  CloseFile(output);
}

// Writes lines the general way or through LineRoom and CommitLine, and
// records the size of the file on disk after each one: the blocks must
// reach the OS at the same moments.
struct Written {
  std::vector<long> sizes;
  std::string bytes;
};

Written WriteAllLines(IoState& io, const std::string& path, std::uint32_t size, bool direct, int* direct_count) {
  std::vector<char> buffer(size);
  TextFile file{io};
  AssignFile(file, path);
  SetTextBuffer(file, buffer.data(), size);
  OpenForWriting(file);
  Written written;
  for (int i = 0; i < 120; ++i) {
    const std::string line(static_cast<std::size_t>(i * 37 % 90), static_cast<char>('a' + i % 26));
    // A bound at or above the line's length, sometimes exactly it.
    const std::uint32_t bound = static_cast<std::uint32_t>(line.size()) + static_cast<std::uint32_t>(i % 3) * 40;
    char* room = direct ? LineRoom(file, bound) : nullptr;
    if (room != nullptr) {
      std::memset(room, '#', bound + 2);  // scratch use of the room is allowed
      std::memcpy(room, line.data(), line.size());
      CommitLine(file, static_cast<std::uint32_t>(line.size()));
      ++*direct_count;
    } else {
      WriteText(file, line);
      WriteLineEnd(file);
    }
    written.sizes.push_back(files_test::FileSizeOnDisk(path));
  }
  CloseFile(file);
  written.bytes = files_test::ReadWholeFile(path);
  return written;
}

TEST(LineRoom, WritesTheSameBytesInTheSameBlocksThroughEveryBufferSize) {
  IoState io;
  files_test::ScratchDir dir;
  int direct_count = 0;
  for (std::uint32_t size = 1; size <= 300; ++size) {
    int unused = 0;
    const Written expected = WriteAllLines(io, dir / "general.dat", size, false, &unused);
    const Written got = WriteAllLines(io, dir / "direct.dat", size, true, &direct_count);
    ASSERT_EQ(got.sizes, expected.sizes) << "buffer of " << size;
    ASSERT_TRUE(got.bytes == expected.bytes) << "buffer of " << size;
    ASSERT_EQ(io.error, 0);
  }
  EXPECT_GT(direct_count, 0) << "the direct path was never taken";
}

TEST(LineRoom, IsGivenOnlyWhileTheLineCannotFillTheBuffer) {
  IoState io;
  files_test::ScratchDir dir;
  char buffer[20];
  TextFile file{io};
  AssignFile(file, dir / "out.dat");
  SetTextBuffer(file, buffer, sizeof buffer);
  EXPECT_EQ(LineRoom(file, 1), nullptr) << "closed";
  OpenForWriting(file);
  WriteText(file, "1234567");  // 13 bytes free: a line of 10 and CR LF leave one
  EXPECT_EQ(LineRoom(file, 10), buffer + 7);
  WriteText(file, "8");  // 12 free: the line could fill the buffer
  EXPECT_EQ(LineRoom(file, 10), nullptr);
  EXPECT_EQ(LineRoom(file, 9), buffer + 8);
  io.error = 101;
  EXPECT_EQ(LineRoom(file, 0), nullptr) << "an error pending";
  EXPECT_EQ(FetchIoError(io), 101);
  CloseFile(file);
  EXPECT_EQ(files_test::ReadWholeFile(dir / "out.dat"), "12345678");

  EXPECT_EQ(LineRoom(ConsoleOutput(), 0), nullptr) << "the console: written out at every call";
  TextFile input{io};
  AssignFile(input, dir / "out.dat");
  OpenForReading(input);
  EXPECT_EQ(LineRoom(input, 0), nullptr) << "a file open for reading";
  EXPECT_EQ(io.error, 0) << "no 105: the general call reports that";
  CloseFile(input);
}

// OutputRoom: all the free room of the buffer in use. In large storage that
// crosses the blocks inside it (the storage goes to the OS only when full,
// so a run may fill several blocks before it commits); with the block
// buffer alone it is the rest of the block.
TEST(OutputRoom, IsTheFreeRoomOfTheWholeBufferInUse) {
  IoState io;
  files_test::ScratchDir dir;
  char block[16];
  char storage[64];
  TextFile file{io};
  AssignFile(file, dir / "large.dat");
  SetTextBuffer(file, block, sizeof block);
  SetLargeBuffer(file, storage, sizeof storage);
  OpenForWriting(file);
  ASSERT_EQ(file.transfer, Transfer::kLargeBlocks);
  WriteText(file, std::string(20, 'a'));
  std::span<char> room = OutputRoom(file);
  EXPECT_EQ(room.data(), storage + 20);
  EXPECT_EQ(room.size(), 44u) << "to the end of the storage, past the blocks at 32 and 48";
  std::memset(room.data(), 'b', 43);
  CommitOutput(file, 43);  // one byte left free: nothing has gone to the OS
  EXPECT_EQ(files_test::FileSizeOnDisk(dir / "large.dat"), 0);
  EXPECT_EQ(OutputRoom(file).size(), 1u);
  WriteText(file, "c");  // the storage is full: the general call writes it
  EXPECT_EQ(files_test::FileSizeOnDisk(dir / "large.dat"), 64);
  CloseFile(file);
  EXPECT_EQ(files_test::ReadWholeFile(dir / "large.dat"), std::string(20, 'a') + std::string(43, 'b') + "c");

  TextFile small{io};
  AssignFile(small, dir / "small.dat");
  SetTextBuffer(small, block, sizeof block);
  OpenForWriting(small);
  WriteText(small, std::string(20, 'a'));  // one block written, 4 bytes held
  room = OutputRoom(small);
  EXPECT_EQ(room.data(), block + 4);
  EXPECT_EQ(room.size(), 12u) << "the rest of the block buffer";
  CloseFile(small);
  EXPECT_EQ(files_test::FileSizeOnDisk(dir / "small.dat"), 20);
}

}  // namespace
