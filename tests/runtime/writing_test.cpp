// Writing text files, file modes, opening and closing, and the rule that a
// pending I/O error turns every read and write into a no-op.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.h"
#include "runtime/textfile.h"

using namespace textnum;
using namespace runtime;

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  IoState io;  // each test's own

  std::string Make(const std::string& name, const std::string& bytes) {
    std::string path = dir_ / name;
    files_test::WriteWholeFile(path, bytes);
    return path;
  }

  files_test::ScratchDir dir_;
};

struct WriteStep {
  std::size_t size;        // bytes written by one WriteText call
  long on_disk;            // what the OS holds after it
};

struct BufferCase {
  const char* why;
  std::uint32_t buffer_size;  // 0: the file's own 128 bytes
  std::vector<WriteStep> steps;
};

TEST_F(TextFileTest, DiskFilesReachTheOsOnlyInWholeBuffers) {
  const std::vector<BufferCase> table = {
      {"one short of full stays in the buffer; the byte that fills it sends it", 0,
       {{127, 0}, {1, 128}, {100, 128}}},
      {"a write larger than the buffer sends every buffer it fills", 0,
       {{100, 0}, {1000, 1024}, {51, 1024}, {1, 1152}}},
      {"an exact multiple goes out whole", 0, {{256, 256}, {0, 256}}},
      {"numfix's 16384 bytes", 16384, {{16383, 0}, {1, 16384}, {20000, 32768}}},
  };
  for (const BufferCase& c : table) {
    std::string path = dir_ / "out.txt";
    std::vector<char> buffer(c.buffer_size == 0 ? 1 : c.buffer_size);
    TextFile file{io};
    if (c.buffer_size != 0) SetTextBuffer(file, buffer.data(), c.buffer_size);
    AssignFile(file, path);
    OpenForWriting(file);
    std::string expected;
    for (const WriteStep& step : c.steps) {
      std::string text;
      for (std::size_t i = 0; i < step.size; ++i) text += static_cast<char>('A' + (expected.size() + i) % 26);
      WriteText(file, text);
      expected += text;
      EXPECT_EQ(files_test::FileSizeOnDisk(path), step.on_disk) << c.why << " after " << expected.size();
    }
    CloseFile(file);
    EXPECT_EQ(files_test::ReadWholeFile(path), expected) << c.why;
    EXPECT_EQ(io.error, 0) << c.why;
  }
}

TEST_F(TextFileTest, WriteCallsAppendTheirFields) {
  std::string path = dir_ / "out.txt";
  TextFile file{io};
  AssignFile(file, path);
  OpenForWriting(file);
  WriteText(file, "abc");
  WriteChar(file, '!');
  WriteLineEnd(file);
  WriteInteger(file, 30, 5);
  WriteInteger(file, -1);
  WriteLineEnd(file);
  WriteReal(file, textnum::FromInt32(1));
  WriteReal(file, textnum::FromDouble(-3.25).value, 10, 1);
  WriteLineEnd(file);
  WriteChar(file, kCtrlZ);  // an ordinary character when written
  WriteText(file, std::string_view());  // nothing at all
  CloseFile(file);
  EXPECT_EQ(files_test::ReadWholeFile(path),
            "abc!\r\n   30-1\r\n 1.00000000000000E+0000      -3.3\r\n\x1a");
}

// The line every program writes: its text, then CR LF; an empty text gives
// the line end alone.
TEST_F(TextFileTest, WriteLineIsTheTextThenTheLineEnd) {
  std::string path = dir_ / "lines.txt";
  TextFile file{io};
  AssignFile(file, path);
  OpenForWriting(file);
  WriteLine(file, "y");
  WriteLine(file, std::string_view());
  WriteLine(file, "-1");
  CloseFile(file);
  EXPECT_EQ(files_test::ReadWholeFile(path), "y\r\n\r\n-1\r\n");
}

// A line that fits the room left goes in whole with its CR LF; one whose
// text or line end fills the buffer sends it where the text and the line
// end written apart would: the buffer goes out when full, never earlier.
TEST_F(TextFileTest, WriteLineFillsTheBufferAsTextAndLineEndWould) {
  const struct {
    const char* why;
    std::size_t first;  // a text of this size written first
    std::size_t line;   // then WriteLine of this size
    long on_disk;       // what the OS holds after the line
  } cases[] = {
      {"the line and its CR LF end one short of full: kept", 100, 25, 0},
      {"the LF fills the buffer: sent", 100, 26, 128},
      {"the CR fills the buffer, the LF starts the next", 100, 27, 128},
      {"the text fills the buffer, CR LF start the next", 100, 28, 128},
      {"a line longer than the buffer", 10, 300, 256},
      {"the empty line's CR LF fill the buffer", 126, 0, 128},
  };
  for (const auto& c : cases) {
    std::string path = dir_ / "lines.txt";
    TextFile file{io};
    AssignFile(file, path);
    OpenForWriting(file);
    const std::string first(c.first, 'a');
    const std::string line(c.line, 'b');
    WriteText(file, first);
    WriteLine(file, line);
    EXPECT_EQ(files_test::FileSizeOnDisk(path), c.on_disk) << c.why;
    CloseFile(file);
    EXPECT_EQ(files_test::ReadWholeFile(path), first + line + "\r\n") << c.why;
  }
}

TEST_F(TextFileTest, ADeviceIsWrittenOutAtEveryWriteCall) {
  // /dev/full is a character device that refuses every byte: the first write
  // call already fails, although its 3 bytes would fit in the buffer.
  TextFile file{io};
  AssignFile(file, "/dev/full");
  OpenForWriting(file);
  ASSERT_EQ(io.error, 0);
  EXPECT_TRUE(file.is_device);
  WriteText(file, "abc");
  EXPECT_EQ(FetchIoError(io), 101);
  CloseFile(file);
  EXPECT_EQ(FetchIoError(io), 0);  // nothing left to write out
}

TEST_F(TextFileTest, WrongModesMakeTheirErrorsPending) {
  std::string in_path = Make("in.txt", "42\r\n");
  struct Case {
    const char* why;
    void (*operation)(TextFile&);
    FileMode mode;
    int error;
  };
  const std::vector<Case> table = {
      {"ReadInteger from an output file", [](TextFile& f) { ReadInteger(f); }, FileMode::kOutput, 104},
      {"ReadText from a closed file", [](TextFile& f) { ShortText t; ReadText(f, t); }, FileMode::kClosed, 104},
      {"AtEndOfText of a closed file", [](TextFile& f) { AtEndOfText(f); }, FileMode::kClosed, 104},
      {"SkipLine of an output file", [](TextFile& f) { SkipLine(f); }, FileMode::kOutput, 104},
      {"WriteText to an input file", [](TextFile& f) { WriteText(f, "x"); }, FileMode::kInput, 105},
      {"WriteLineEnd to a closed file", [](TextFile& f) { WriteLineEnd(f); }, FileMode::kClosed, 105},
      {"WriteLine to an input file", [](TextFile& f) { WriteLine(f, "x"); }, FileMode::kInput, 105},
      {"WriteReal to an input file", [](TextFile& f) { WriteReal(f, textnum::FromInt32(1)); }, FileMode::kInput, 105},
  };
  for (const Case& c : table) {
    TextFile file{io};
    if (c.mode == FileMode::kInput) {
      AssignFile(file, in_path);
      OpenForReading(file);
    } else if (c.mode == FileMode::kOutput) {
      AssignFile(file, dir_ / "out.txt");
      OpenForWriting(file);
    }
    c.operation(file);
    EXPECT_EQ(FetchIoError(io), c.error) << c.why;
    CloseFile(file);
  }
}

TEST_F(TextFileTest, AfterAFailedOpenEverythingButOpenAndCloseIsANoOp) {
  std::string in_path = Make("in.txt", "42 43\r\n");
  std::string out_path = dir_ / "out.txt";
  TextFile missing{io}, in{io}, out{io};
  AssignFile(missing, dir_ / "missing.txt");
  OpenForReading(missing);
  EXPECT_EQ(missing.mode, FileMode::kClosed);
  EXPECT_EQ(io.error, 2);

  AssignFile(in, in_path);
  OpenForReading(in);           // opening still works
  AssignFile(out, out_path);
  OpenForWriting(out);
  EXPECT_EQ(in.mode, FileMode::kInput);
  EXPECT_EQ(out.mode, FileMode::kOutput);

  EXPECT_EQ(ReadInteger(in), 0);  // no-ops: nothing consumed, nothing written
  EXPECT_EQ(ReadChar(in), kCtrlZ);
  EXPECT_FALSE(AtEndOfText(in));
  WriteText(out, "lost");
  ReadInteger(out);             // a wrong mode does not overwrite the error
  CloseFile(missing);           // closing a file that is not open: nothing
  EXPECT_EQ(FetchIoError(io), 2);

  EXPECT_EQ(ReadInteger(in), 42);
  WriteText(out, "kept");
  CloseFile(out);
  CloseFile(in);
  EXPECT_EQ(files_test::ReadWholeFile(out_path), "kept");
  EXPECT_EQ(io.error, 0);
}

// The pending error lives in the state a file was given: a failure in one
// state holds the files of that state only, and each state's checks see
// only their own error.
TEST_F(TextFileTest, EachStateHoldsOnlyItsOwnFiles) {
  std::string in_path = Make("in.txt", "42\r\n");
  std::string out_path = dir_ / "out.txt";
  IoState other;
  TextFile missing{io}, held_in{io}, in{other}, out{other};
  AssignFile(held_in, in_path);
  OpenForReading(held_in);
  AssignFile(missing, dir_ / "missing.txt");
  OpenForReading(missing);
  ASSERT_EQ(io.error, 2);

  AssignFile(in, in_path);
  OpenForReading(in);
  AssignFile(out, out_path);
  OpenForWriting(out);
  EXPECT_EQ(ReadInteger(held_in), 0) << "held by its state's error";
  EXPECT_EQ(ReadInteger(in), 42) << "the other state has no error";
  WriteText(out, "kept");
  CloseFile(out);
  EXPECT_EQ(files_test::ReadWholeFile(out_path), "kept");
  EXPECT_TRUE(IoErrorOutcome(other).done());
  EXPECT_EQ(FetchIoError(other), 0);
  const Outcome held = IoErrorOutcome(io);
  EXPECT_EQ(held.kind, Outcome::Kind::kRuntimeError);
  EXPECT_EQ(held.code, 2);
  EXPECT_EQ(FetchIoError(io), 2);
  EXPECT_EQ(ReadInteger(held_in), 42) << "taken back, the file reads again";
  CloseFile(in);
  CloseFile(held_in);
}

TEST_F(TextFileTest, CloseWritesOutTheBufferEvenWhileAnErrorIsPending) {
  std::string path = dir_ / "out.txt";
  TextFile file{io}, closed{io};
  AssignFile(file, path);
  OpenForWriting(file);
  WriteText(file, "abc");
  ReadInteger(closed);  // 104
  CloseFile(file);
  EXPECT_EQ(files_test::ReadWholeFile(path), "abc");
  EXPECT_EQ(FetchIoError(io), 104);
}

TEST_F(TextFileTest, OpeningAnOpenFileClosesItFirst) {
  std::string first = dir_ / "first.txt";
  std::string second = dir_ / "second.txt";
  TextFile file{io};
  AssignFile(file, first);
  OpenForWriting(file);
  WriteText(file, "abc");
  AssignFile(file, second);
  OpenForWriting(file);
  EXPECT_EQ(files_test::ReadWholeFile(first), "abc");  // written out by the implicit close
  WriteText(file, "x");
  OpenForReading(file);  // the same name again: closed (written out), then read
  EXPECT_EQ(ReadChar(file), 'x');
  CloseFile(file);
  EXPECT_EQ(io.error, 0);
}

TEST_F(TextFileTest, OpenFailuresGiveDosNumbers) {
  Make("plain.txt", "x");
  ASSERT_EQ(mkdir((dir_ / "sub").c_str(), 0777), 0);
  struct Case {
    const char* why;
    std::string name;
    bool writing;
    int error;
  };
  const std::vector<Case> table = {
      {"a missing file", dir_ / "missing.txt", false, 2},
      {"a missing file in the current directory", "no-such-file-here.txt", false, 2},
      {"a missing directory", dir_ / "nodir/x.txt", false, 3},
      {"a missing directory, creating", dir_ / "nodir/x.txt", true, 3},
      {"a file used as a directory", dir_ / "plain.txt/x.txt", false, 3},
      {"a directory opened for reading", dir_ / "sub", false, 5},
      {"a directory opened for writing", dir_ / "sub", true, 5},
      {"an empty name", "", false, 2},
  };
  for (const Case& c : table) {
    TextFile file{io};
    AssignFile(file, c.name);
    if (c.writing) {
      OpenForWriting(file);
    } else {
      OpenForReading(file);
    }
    EXPECT_EQ(FetchIoError(io), c.error) << c.why;
    EXPECT_EQ(file.mode, FileMode::kClosed) << c.why;
  }
}

TEST_F(TextFileTest, CreatingEmptiesAnExistingFile) {
  std::string path = Make("old.txt", "old contents\r\n");
  TextFile file{io};
  AssignFile(file, path);
  OpenForWriting(file);
  WriteText(file, "new");
  CloseFile(file);
  EXPECT_EQ(files_test::ReadWholeFile(path), "new");
}

TEST_F(TextFileTest, NamesAreKeptUpTo255Characters) {
  TextFile file{io};
  AssignFile(file, std::string_view());
  EXPECT_EQ(std::string(file.name), "");
  AssignFile(file, std::string(300, 'n'));
  EXPECT_EQ(std::string(file.name), std::string(255, 'n'));
  // A 255-character name is used whole (a directory path that long exists).
  std::string deep = dir_.path();
  while (deep.size() < 230) {
    deep += "/dddddddddd";
    ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
  }
  std::string name = deep + "/" + std::string(255 - deep.size() - 1, 'f');
  ASSERT_EQ(name.size(), 255u);
  AssignFile(file, name);
  OpenForWriting(file);
  WriteText(file, "z");
  CloseFile(file);
  EXPECT_EQ(files_test::ReadWholeFile(name), "z");
}

TEST_F(TextFileTest, ConsoleFilesAreOpenFromTheStart) {
  EXPECT_EQ(ConsoleInput().mode, FileMode::kInput);
  EXPECT_EQ(ConsoleOutput().mode, FileMode::kOutput);
  EXPECT_TRUE(ConsoleInput().is_console);
  EXPECT_TRUE(ConsoleOutput().is_device);
}

}  // namespace
