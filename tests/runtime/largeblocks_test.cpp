// A file written in large blocks looks, at every way a program can stop
// before closing it, exactly like one written a block at a time: it holds
// the complete blocks written so far and nothing more. The child writes a
// counted pattern through 1 MiB of large storage (or through the block
// buffer alone, the other transfer mode of an output) and then stops; the
// file must be the pattern cut to whole blocks. Two fatal signals in a row
// write the blocks once, and after a failed write nothing more reaches the
// file while every stop reports the error.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "helpers.h"

namespace {

using files_test::ChildResult;
using files_test::RunChild;

constexpr long kMiB = 1 << 20;

std::string Pattern(long length) {
  std::string text;
  for (long i = 0; i < length; ++i) text += static_cast<char>('0' + i % 10);
  return text;
}

struct Stop {
  const char* way;
  int exit_code;  // -1: ended by the signal
  int signal;
  const char* why;
};

const Stop kStops[] = {
    {"halt", 1, 0, "a halt (an invalid data line, H in the menu, a data file that ends early)"},
    {"error", 205, 0, "a run-time error raised by the program"},
#if defined(__x86_64__)  // only the x87 traps
    {"fp-trap", 205, 0, "a run-time error from the floating-point trap handler"},
#endif
    {"break", 255, 0, "Ctrl-C"},
    {"term", -1, SIGTERM, "SIGTERM: the signal handler writes the blocks"},
    {"hup", -1, SIGHUP, "SIGHUP, the same handler"},
};

struct Size {
  long written;
  long block;
  const char* why;
};

const Size kSizes[] = {
    {127, 128, "one byte short of a block: an empty file"},
    {128, 128, "exactly one block"},
    {129, 128, "a block and one byte"},
    {kMiB - 1, 128, "the large storage one byte short of full"},
    {kMiB, 128, "the storage full: written as it fills"},
    {kMiB + 129, 128, "past a full storage, into the next"},
    {3 * kMiB + 5000, 128, "far beyond the storage"},
    {16383, 16384, "numfix's block: one byte short"},
    {16384, 16384, "numfix's block exactly"},
    {16385, 16384, "numfix's block and one byte"},
    {kMiB + 16385, 16384, "numfix's blocks past a full storage"},
    {3 * kMiB + 5000, 16384, "numfix's blocks far beyond the storage"},
};

// Both transfer modes of an output file: large blocks, and the block
// buffer alone (a device, FIFO or socket, or no large storage).
const char* const kModes[] = {"large", "small"};

TEST(LargeBlocks, EveryStopLeavesTheCompleteBlocksAndNoMore) {
  files_test::ScratchDir dir;
  for (const char* mode : kModes) {
    for (const Size& size : kSizes) {
      const std::string expected = Pattern(size.written / size.block * size.block);
      for (const Stop& stop : kStops) {
        SCOPED_TRACE(std::string(mode) + ": " + stop.why + "; " + size.why);
        const std::string path = dir / "out.dat";
        ChildResult result = RunChild(
            {"stop-large", path, std::to_string(size.written), std::to_string(size.block), stop.way, mode});
        EXPECT_EQ(result.exit_code, stop.exit_code) << result.out << result.err;
        EXPECT_EQ(result.signal, stop.signal);
        const std::string kept = files_test::ReadWholeFile(path);
        EXPECT_EQ(kept.size(), expected.size());
        EXPECT_TRUE(kept == expected) << "the bytes differ from the pattern";
      }
    }
  }
}

// The interrupt menu writes out the complete blocks and the run goes on:
// nothing written then is lost or written twice by the close.
TEST(LargeBlocks, WritingOutMidRunThenClosingGivesTheWholeFile) {
  files_test::ScratchDir dir;
  for (const char* mode : kModes) {
    for (const Size& size : kSizes) {
      SCOPED_TRACE(std::string(mode) + ": " + size.why);
      const std::string path = dir / "out.dat";
      ChildResult result =
          RunChild({"stop-large", path, std::to_string(size.written), std::to_string(size.block), "shell", mode});
      EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
      EXPECT_TRUE(files_test::ReadWholeFile(path) == Pattern(size.written) + Pattern(1000));
    }
  }
}

// A write that fails is the file's last: the child's descriptor is read-only
// for one write of the storage (or for the stop's own write-out), the
// error is taken back and 1000 bytes more are written. Whatever the stop,
// the file holds exactly what was written before the failure, and every
// stop but a signal ends with that write's run-time error (a write to a
// read-only descriptor: 162) instead of its own ending.
TEST(LargeBlocks, AFailedWriteIsTheLastAndEveryStopReportsIt) {
  const struct {
    long before, during, kept;
    const char* why;
  } kFailures[] = {
      {1000, kMiB, 0, "the first write of the storage fails"},
      {kMiB + 1000, kMiB, kMiB, "the second write fails, after a whole storage was written"},
      {300000, 0, 0, "the stop's own write-out of the complete blocks fails"},
  };
  files_test::ScratchDir dir;
  for (const auto& failure : kFailures) {
    for (const Stop& stop : kStops) {
      SCOPED_TRACE(std::string(failure.why) + "; " + stop.why);
      const std::string path = dir / "out.dat";
      ChildResult result = RunChild({"fail-then-stop", path, std::to_string(failure.before),
                                     std::to_string(failure.during), stop.way});
      if (stop.signal != 0) {
        EXPECT_EQ(result.signal, stop.signal);
      } else {
        EXPECT_EQ(result.exit_code, 162) << result.out << result.err;
        EXPECT_TRUE(std::regex_search(result.out, std::regex("Runtime error 162 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
            << result.out;
      }
      const std::string kept = files_test::ReadWholeFile(path);
      EXPECT_EQ(kept.size(), static_cast<std::size_t>(failure.kept)) << "data after the failed write";
      EXPECT_TRUE(kept == Pattern(failure.kept)) << "the bytes before the failure differ";
    }
  }
  // The menu's write-out after the failure (the shell way) reports it too.
  for (const auto& failure : kFailures) {
    SCOPED_TRACE(std::string(failure.why) + "; the menu's write-out");
    const std::string path = dir / "out.dat";
    ChildResult result = RunChild(
        {"fail-then-stop", path, std::to_string(failure.before), std::to_string(failure.during), "shell"});
    EXPECT_EQ(result.exit_code, 162) << result.out << result.err;
    EXPECT_EQ(files_test::ReadWholeFile(path).size(), static_cast<std::size_t>(failure.kept));
  }
}

// What a child that writes into a FIFO left full by the test did: how it
// ended and what the FIFO received.
struct FifoWrite {
  testsupport::ChildResult result;
  std::string got;
};

// Runs the child in `mode` with a new FIFO of dir and the further
// arguments; the test holds the FIFO's reading end without reading until
// the FIFO is full (the child waits for room in a write), then `signal`
// sends the signals, and then the FIFO is read to its end.
FifoWrite WriteIntoAFullFifo(const files_test::ScratchDir& dir, const std::string& mode,
                             const std::vector<std::string>& arguments, const std::function<void(int pid)>& signal) {
  FifoWrite write;
  const std::string fifo = dir / "fifo";
  unlink(fifo.c_str());
  EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_GE(reader, 0);
  testsupport::ChildRequest request;
  request.argv = {FILES_CHILD_PATH, mode, fifo};
  request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
  request.core_files = false;
  request.time_limit_seconds = 20;
  testsupport::RunningChild child = testsupport::StartChild(request);
  int queued = 0;
  for (int i = 0; i < 5000 && queued < 65536; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ioctl(reader, FIONREAD, &queued), 0);
  }
  EXPECT_EQ(queued, 65536) << "the child did not fill the FIFO";
  signal(child.pid());
  fcntl(reader, F_SETFL, 0);
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(reader, chunk, sizeof chunk);
    if (n <= 0) break;
    write.got.append(chunk, static_cast<std::size_t>(n));
  }
  close(reader);
  write.result = testsupport::FinishChild(child);
  return write;
}

// Two fatal signals in a row while the handler writes the held blocks: the
// handler writes into a FIFO that the test leaves full, the second signal
// comes while it waits for room, and only then is the FIFO read to its end.
// The blocks arrive exactly once and whole, and the run ends by the first
// signal, whichever the second is (the same one included).
TEST(LargeBlocks, TwoSignalsInARowWriteTheBlocksOnce) {
  const struct {
    int first, second;
    const char* why;
  } kPairs[] = {
      {SIGTERM, SIGHUP, "TERM then HUP: a second handler would write the blocks again"},
      {SIGQUIT, SIGTERM, "QUIT then TERM"},
      {SIGHUP, SIGPIPE, "HUP then PIPE"},
      {SIGTERM, SIGTERM, "TERM twice: the second must not end the run while the first writes"},
      {SIGHUP, SIGINT, "HUP then Ctrl-C"},
  };
  const struct {
    long held, block;
  } kHeld[] = {{300000, 128}, {200000, 16384}};
  files_test::ScratchDir dir;
  for (const auto& pair : kPairs) {
    for (const auto& held : kHeld) {
      SCOPED_TRACE(std::string(pair.why) + "; " + std::to_string(held.held) + " bytes held");
      // The child raises the first signal itself; the handler fills the FIFO.
      const FifoWrite write = WriteIntoAFullFifo(
          dir, "signal-while-writing",
          {std::to_string(held.held), std::to_string(held.block), std::to_string(pair.first)}, [&](int pid) {
            EXPECT_TRUE(testsupport::SendSignal(pid, pair.second));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
          });
      EXPECT_EQ(write.result.signal_number, pair.first) << write.result.output << write.result.errors;
      const long expected = held.held / held.block * held.block;
      EXPECT_EQ(write.got.size(), static_cast<std::size_t>(expected));
      EXPECT_TRUE(write.got == Pattern(expected)) << "the blocks differ from the pattern";
    }
  }
}

// Two fatal signals while a block is written with the signals held (the
// write waits for a FIFO's reader, which the test leaves full): the run
// ends by the one that came first once the write is done, although the
// kernel would deliver the lower-numbered one first; the block arrives
// whole.
TEST(LargeBlocks, TheFirstOfTwoSignalsDuringAHeldWriteDecides) {
  const struct {
    int first, second;
    const char* why;
  } kPairs[] = {
      {SIGTERM, SIGHUP, "TERM then HUP: HUP has the lower number"},
      {SIGTERM, SIGQUIT, "TERM then QUIT"},
      {SIGPIPE, SIGHUP, "PIPE then HUP"},
      {SIGHUP, SIGTERM, "HUP then TERM: the lower number first anyway"},
      {SIGTERM, SIGTERM, "TERM twice"},
  };
  constexpr long kCount = 300000;
  files_test::ScratchDir dir;
  for (const auto& pair : kPairs) {
    SCOPED_TRACE(pair.why);
    const FifoWrite write = WriteIntoAFullFifo(dir, "held-write", {std::to_string(kCount)}, [&](int pid) {
      // Each signal taken before the next is sent: their order is known.
      EXPECT_TRUE(testsupport::SendSignalAndWaitTaken(pid, pair.first, 1000)) << "the first signal was held back";
      testsupport::SendSignalAndWaitTaken(pid, pair.second, 1000);  // the run may have ended by the first
    });
    EXPECT_EQ(write.result.signal_number, pair.first) << "exit code " << write.result.exit_code;
    EXPECT_TRUE(write.got == Pattern(kCount)) << write.got.size() << " bytes: the held write did not arrive whole";
  }
}

// Lines of several lengths, CR LF ended, length bytes in all.
std::string Lines(long length) {
  std::string text;
  for (long i = 0; static_cast<long>(text.size()) < length; ++i) {
    text += std::string(static_cast<std::size_t>(i % 37), static_cast<char>('a' + i % 26));
    text += "\r\n";
  }
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// A file read in large blocks fills its whole storage at each read: the
// bytes are the same at every size around the half (512 KiB) and the whole
// storage, each buffer is followed by 64 readable bytes, and a short read
// is no end.
TEST(LargeReads, ReadsGiveTheFileAsItIs) {
  const struct {
    long length;
    const char* why;
  } kLengths[] = {
      {0, "an empty file"},
      {1, "one byte"},
      {kMiB / 2 - 1, "one byte short of a half"},
      {kMiB / 2, "exactly one half"},
      {kMiB / 2 + 1, "a half and one byte"},
      {kMiB, "exactly the storage: the next read finds the end"},
      {kMiB + 1, "the storage and one byte: the storage is read into again"},
      {2 * kMiB, "two whole storages"},
      {3 * kMiB + 5000, "three storages and a part"},
  };
  files_test::ScratchDir dir;
  for (const auto& row : kLengths) {
    SCOPED_TRACE(row.why);
    const std::string text = Lines(row.length);
    files_test::WriteWholeFile(dir / "in.dat", text);
    ChildResult result = RunChild({"copy-large", dir / "in.dat", dir / "out.dat"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_TRUE(files_test::ReadWholeFile(dir / "out.dat") == text) << "the copy differs";
  }
}

// Two files read and written in large blocks at the same time, in turns:
// both copies are whole.
TEST(LargeReads, TwoFilesReadAtOnceEachGetTheirOwnBytes) {
  files_test::ScratchDir dir;
  const std::string first = Lines(2 * kMiB + 300);
  std::string second = Lines(kMiB + 7000);
  std::reverse(second.begin(), second.end());
  files_test::WriteWholeFile(dir / "in1.dat", first);
  files_test::WriteWholeFile(dir / "in2.dat", second);
  ChildResult result = RunChild({"copy-two-large", dir / "in1.dat", dir / "in2.dat", dir / "out1.dat", dir / "out2.dat"});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_TRUE(files_test::ReadWholeFile(dir / "out1.dat") == first) << "the first copy differs";
  EXPECT_TRUE(files_test::ReadWholeFile(dir / "out2.dat") == second) << "the second copy differs";
}

// An output that ends exactly where its storage ends has written it all
// before the close, which then has nothing left to write.
TEST(LargeReads, AnOutputEndingAtItsStorageEndIsWhole) {
  files_test::ScratchDir dir;
  const std::string text = Lines(2 * kMiB);
  files_test::WriteWholeFile(dir / "in.dat", text);
  for (int run = 0; run < 3; ++run) {
    ChildResult result = RunChild({"copy-large", dir / "in.dat", dir / "out.dat"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    ASSERT_EQ(files_test::FileSizeOnDisk(dir / "out.dat"), 2 * kMiB) << "run " << run;
  }
}

// What is appended to a file while it is read is read too, as it would be
// by reading it block by block; and a file cut short while it is read is
// copied as far as the reads found it: exactly the storage read before the
// cut, and the run ends as at any end.
TEST(LargeReads, AFileThatGrowsOrIsCutWhileItIsRead) {
  files_test::ScratchDir dir;
  const std::string text = Lines(3 * kMiB + 5000);
  std::string tail;
  for (int i = 0; i < 1000 / 6; ++i) tail += "tail\r\n";
  tail += "tail";

  files_test::WriteWholeFile(dir / "in.dat", text);
  ChildResult grown = RunChild({"copy-large", dir / "in.dat", dir / "out.dat", "grow"});
  EXPECT_EQ(grown.exit_code, 0) << grown.out << grown.err;
  EXPECT_TRUE(files_test::ReadWholeFile(dir / "out.dat") == text + tail) << "the appended bytes are missing";

  files_test::WriteWholeFile(dir / "in.dat", text);
  ChildResult cut = RunChild({"copy-large", dir / "in.dat", dir / "out.dat", "cut"});
  EXPECT_EQ(cut.exit_code, 0) << cut.out << cut.err;
  const std::string copy = files_test::ReadWholeFile(dir / "out.dat");
  EXPECT_EQ(copy.size(), static_cast<std::size_t>(kMiB)) << "not the storage read before the cut";
  EXPECT_TRUE(copy.compare(0, std::string::npos, text, 0, kMiB) == 0) << "the storage read before the cut differs";
}

}  // namespace
