// A file written in large blocks looks, at every way a program can stop
// before closing it, exactly like one written a block at a time: it holds
// the complete blocks written so far and nothing more. The child writes a
// counted pattern through 1 MiB of large storage and then stops; the file
// must be the pattern cut to whole blocks.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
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
    {"fp-trap", 205, 0, "a run-time error from the floating-point trap handler"},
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

TEST(LargeBlocks, EveryStopLeavesTheCompleteBlocksAndNoMore) {
  files_test::ScratchDir dir;
  for (const Size& size : kSizes) {
    const std::string expected = Pattern(size.written / size.block * size.block);
    for (const Stop& stop : kStops) {
      SCOPED_TRACE(std::string(stop.why) + "; " + size.why);
      const std::string path = dir / "out.dat";
      ChildResult result = RunChild(
          {"stop-large", path, std::to_string(size.written), std::to_string(size.block), stop.way});
      EXPECT_EQ(result.exit_code, stop.exit_code) << result.out << result.err;
      EXPECT_EQ(result.signal, stop.signal);
      const std::string kept = files_test::ReadWholeFile(path);
      EXPECT_EQ(kept.size(), expected.size());
      EXPECT_TRUE(kept == expected) << "the bytes differ from the pattern";
    }
  }
}

// The interrupt menu writes out the complete blocks and the run goes on:
// nothing written then is lost or written twice by the close.
TEST(LargeBlocks, WritingOutMidRunThenClosingGivesTheWholeFile) {
  files_test::ScratchDir dir;
  for (const Size& size : kSizes) {
    SCOPED_TRACE(size.why);
    const std::string path = dir / "out.dat";
    ChildResult result =
        RunChild({"stop-large", path, std::to_string(size.written), std::to_string(size.block), "shell"});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_TRUE(files_test::ReadWholeFile(path) == Pattern(size.written) + Pattern(1000));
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

// A regular file read in large blocks reads one half of its storage and
// has the next read ahead in the background, by turns: the bytes are the
// same at every size around the half (512 KiB) and the whole storage, each
// buffer is followed by 64 readable bytes, and a short read ends the reads
// made ahead.
TEST(LargeReads, ReadsMadeAheadGiveTheFileAsItIs) {
  const struct {
    long length;
    const char* why;
  } kLengths[] = {
      {0, "an empty file"},
      {1, "one byte"},
      {kMiB / 2 - 1, "one byte short of a half: one short read"},
      {kMiB / 2, "exactly one half: the read ahead finds the end"},
      {kMiB / 2 + 1, "a half and one byte"},
      {kMiB, "exactly both halves: the program's next read finds the end"},
      {kMiB + 1, "both halves and one byte: the program reads into the first half again"},
      {2 * kMiB, "four whole halves"},
      {3 * kMiB + 5000, "six halves and a part"},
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

// Two files read in large blocks at the same time: one reads ahead, the
// other reads as it goes (the reads made ahead are taken in turn, whoever
// made them), and both copies are whole.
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

// An output that ends exactly where a half of its storage ends has that
// half in flight in the background when it is closed: the close waits for
// it. (Without the wait about one run in ten lost it, so the copy is made
// thirty times.)
TEST(LargeReads, TheCloseWaitsForTheLastHalfInFlight) {
  files_test::ScratchDir dir;
  const std::string text = Lines(2 * kMiB);
  files_test::WriteWholeFile(dir / "in.dat", text);
  for (int run = 0; run < 30; ++run) {
    ChildResult result = RunChild({"copy-large", dir / "in.dat", dir / "out.dat"});
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    ASSERT_EQ(files_test::FileSizeOnDisk(dir / "out.dat"), 2 * kMiB) << "run " << run;
  }
}

// What is appended to a file while it is read is read too, as it would be
// by reading it block by block; and a file cut short while it is read is
// copied as far as the reads found it: the buffer read before the cut
// whole, at most the half read ahead after it, and the run ends as at any
// end. (A read that meets the cut may give zero bytes for what went, as
// any read racing a truncation may: only the part before is compared.)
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
  ASSERT_GE(copy.size(), static_cast<std::size_t>(kMiB / 2)) << "the buffer read before the cut is lost";
  EXPECT_LE(copy.size(), static_cast<std::size_t>(kMiB)) << "more than the buffers read before the cut";
  EXPECT_TRUE(copy.compare(0, kMiB / 2, text, 0, kMiB / 2) == 0) << "the buffer read before the cut differs";
}

}  // namespace
