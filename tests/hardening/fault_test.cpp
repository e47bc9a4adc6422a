// Failing files and devices, inputs cut short and endless inputs, for both
// programs (off a terminal, endless inputs on one): each ends in its
// documented way (a message or a run-time error line, and its exit code)
// within the time limit, and no file in the folder but the named output is
// touched.
#include <csignal>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fifo_snapshot.h"
#include "ptydriver.h"

namespace {

using testsupport::Snapshot;

const char kPlot[] = "1\r\n3\r\n1\r\n2\r\n3\r\n";

// A folder with an input, a second file, a folder holding a file, and a
// link to the full device.
void Populate(const ptydriver::TempDir& dir) {
  dir.WriteFile("in.dat", kPlot);
  dir.WriteFile("other.dat", ".5\r\n");
  std::filesystem::create_directory(dir.path() + "/dir.dat");
  dir.WriteFile("dir.dat/inside.dat", "7.\r\n");
  std::filesystem::create_symlink("/dev/full", dir.path() + "/full.dat");
}

std::string RuntimeErrorLine(const char* number) {
  return std::string("Runtime error ") + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\.\n";
}

// /dev/full itself cannot be named: a name without an extension gains
// ".dat", so the device is reached through the link full.dat.
TEST(FailingFiles, EachEndsWithItsMessageAndChangesNoOtherFile) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string typed;
    int code;
    std::string output;  // a regular expression for the whole console text
    const char* output_entry;  // the named output, which may change
    const char* why;
  };
  auto R = [](std::string in, std::string out) {
    return std::vector<std::string>{std::move(in), std::move(out), "0", "0", "1", "1", "0", "360"};
  };
  const Case cases[] = {
      {RONDELAY_PATH, R("in", "full"), "y\n", 101,
       "full\\.dat already exists\\.  Overwrite\\? \\(y or n\\): " + RuntimeErrorLine("101"), "/full.dat",
       "the full device: the header's write fails"},
      {NUMFIX_PATH, {"in", "full"}, "", 101, RuntimeErrorLine("101"), "/full.dat",
       "the full device: the first block fails at the close"},
      {RONDELAY_PATH, R("dir", "out"), "", 5, RuntimeErrorLine("005"), "/out.dat",
       "a folder as the input: found by the search, unreadable (the output is already made)"},
      {NUMFIX_PATH, {"dir", "out"}, "", 1, "dir\\.dat does not exists\\.  Program halted\\.\n", "/out.dat",
       "a folder as the input: the trial opening fails, nothing is created"},
      {RONDELAY_PATH, R("in", "nodir/out"), "y\n", 3,
       "nodir/out\\.dat already exists\\.  Overwrite\\? \\(y or n\\): " + RuntimeErrorLine("003"), "/nodir",
       "an output in a missing folder: 'exists' (path not found), then cannot be made"},
      {NUMFIX_PATH, {"in", "nodir/out"}, "", 3, RuntimeErrorLine("003"), "/nodir",
       "an output in a missing folder"},
      {RONDELAY_PATH, R("in", "dir"), "y\n", 5,
       "dir\\.dat already exists\\.  Overwrite\\? \\(y or n\\): " + RuntimeErrorLine("005"), "/dir.dat",
       "a folder as the output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ptydriver::TempDir dir;
    Populate(dir);
    const Snapshot before = testsupport::TakeSnapshot(dir.path());
    ptydriver::PipedResult r = ptydriver::RunPiped(c.program, ptydriver::LaunchOptions().Args(c.args).Cwd(dir.path()), c.typed);
    EXPECT_FALSE(r.status.timed_out);
    EXPECT_EQ(r.status.code, c.code);
    EXPECT_TRUE(std::regex_match(r.output, std::regex(c.output))) << r.output;
    EXPECT_EQ(testsupport::Without(testsupport::TakeSnapshot(dir.path()), c.output_entry),
              testsupport::Without(before, c.output_entry));
    EXPECT_EQ(testsupport::ReadFile(dir.path() + "/in.dat"), kPlot);
  }
}

// The input is a FIFO whose writer sends part of the file and closes it while
// the program waits for more: the program sees the end of its input and
// ends as it does for a file of that length. For the converter that is a
// stop at the first missing value, with the output cut as an invalid data
// line in its place cuts it.
TEST(InputCutShort, RondelayStopsAtTheFirstMissingValue) {
  signal(SIGPIPE, SIG_IGN);
  ptydriver::TempDir dir;
  testsupport::FifoWriter writer(dir.path() + "/in.dat", "2\r\n3\r\n1\r\n2\r\n");  // two values of six
  ASSERT_TRUE(writer.made());
  ptydriver::PipedResult r = ptydriver::RunPiped(
      RONDELAY_PATH, ptydriver::LaunchOptions().Args({"in", "out", "0", "0", "1", "1", "0", "180"}).Cwd(dir.path()), "");
  writer.Join();
  EXPECT_FALSE(r.status.timed_out);
  EXPECT_EQ(r.status.code, 1);
  EXPECT_EQ(r.output, "Error: the data file ends after 2 of 6 values.\n");
  // The same run with a line without a number where the third value is due.
  ptydriver::TempDir invalid;
  invalid.WriteFile("in.dat", "2\r\n3\r\n1\r\n2\r\nabc\r\n");
  ptydriver::PipedResult w = ptydriver::RunPiped(
      RONDELAY_PATH, ptydriver::LaunchOptions().Args({"in", "out", "0", "0", "1", "1", "0", "180"}).Cwd(invalid.path()), "");
  ASSERT_EQ(w.status.code, 1);
  EXPECT_EQ(testsupport::ReadFile(dir.path() + "/out.dat"), testsupport::ReadFile(invalid.path() + "/out.dat"));
}

// numfix opens its input twice: the trial opening of the existence test,
// then the copy's own. The writer holds its end open across both, so what it
// writes reaches the copy; then it closes early, mid-line. The copy ends
// with what came, as a shorter file would: the last line without its line
// end is repaired and written.
TEST(InputCutShort, NumfixCopiesWhatArrived) {
  signal(SIGPIPE, SIG_IGN);
  ptydriver::TempDir dir;
  testsupport::FifoWriter writer(dir.path() + "/in.dat", "  .5\r\n-7.\r\n12");
  ASSERT_TRUE(writer.made());
  ptydriver::PipedResult r =
      ptydriver::RunPiped(NUMFIX_PATH, ptydriver::LaunchOptions().Args({"in", "out"}).Cwd(dir.path()), "");
  writer.Join();
  EXPECT_FALSE(r.status.timed_out);
  EXPECT_EQ(r.status.code, 0) << r.output;
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(testsupport::ReadFile(dir.path() + "/out.dat"), "0.5\r\n-7.0\r\n12\r\n");
}

// A one-shot writer, as `echo .5 > data.dat` is: it opens the FIFO once a
// reader comes, writes and closes. The existence test must not be that
// reader, or the copy's own opening would wait for a writer that is gone.
TEST(InputCutShort, NumfixTakesAOneShotWriterOfAFifo) {
  signal(SIGPIPE, SIG_IGN);
  ptydriver::TempDir dir;
  testsupport::FifoWriter writer(dir.path() + "/in.dat", ".5\r\n", /*one_shot=*/true);
  ASSERT_TRUE(writer.made());
  ptydriver::PipedResult r = ptydriver::RunPiped(
      NUMFIX_PATH, ptydriver::LaunchOptions().Args({"in", "out"}).Cwd(dir.path()), "", 5000);
  writer.Join();
  EXPECT_FALSE(r.status.timed_out) << "numfix waited for a second writer";
  EXPECT_EQ(r.status.code, 0) << r.output;
  EXPECT_EQ(testsupport::ReadFile(dir.path() + "/out.dat"), "0.5\r\n");
}

// An input that never ends: the input file is a link to /dev/zero, so the
// header's first number (rondelay) skips NUL blanks for ever and numfix's
// first line never ends. Each buffer refill acts on the break key: Ctrl-C
// typed at the terminal, or SIGINT sent by another program, ends the run
// with "^C" and 255, the terminal restored.
TEST(EndlessInput, CtrlCEndsAReadOfDevZeroWith255) {
  struct Case {
    const char* name;
    const char* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"rondelay", RONDELAY_PATH, {"z.dat", "o.dat", "0", "0", "2", "1", "0", "90"}},
      {"numfix", NUMFIX_PATH, {"z.dat", "o.dat"}},
  };
  for (const Case& c : cases) {
    for (const bool typed : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (typed ? ", Ctrl-C typed" : ", SIGINT sent"));
      ptydriver::TempDir dir;
      std::filesystem::create_symlink("/dev/zero", dir.path() + "/z.dat");
      ptydriver::PtyProcess p;
      ASSERT_TRUE(p.Start(c.program, ptydriver::LaunchOptions().Args(c.args).Cwd(dir.path())));
      // The output is created after the break key is set up and before the
      // endless read starts; then the read is given a moment to be deep in
      // (a short one: numfix streams the endless line into o.dat meanwhile).
      for (int waited = 0; waited < 20000 && !std::filesystem::exists(dir.path() + "/o.dat"); waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ASSERT_TRUE(std::filesystem::exists(dir.path() + "/o.dat")) << p.Output();
      p.ReadFor(50);
      ASSERT_EQ(p.Output(), "") << "still reading, nothing shown";
      if (typed) {
        p.Type("\x03");
      } else {
        p.Signal(SIGINT);
      }
      EXPECT_TRUE(p.WaitFor("^C\r\n", 30000)) << p.Output();
      ptydriver::ExitStatus s = p.Wait(30000);
      EXPECT_FALSE(s.timed_out);
      EXPECT_EQ(s.code, 255);
      EXPECT_EQ(p.Unmatched(), "");
      EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
    }
  }
}

}  // namespace
