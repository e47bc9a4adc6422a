// The progress line of a long run: on standard error when it is a terminal
// (or with --progress), after about a second, rewritten in place and erased
// before the menu and at the end; never otherwise, and never a byte of the
// output file or of the console's own text changed by it. The runs read a
// FIFO that the test feeds in two parts, with a pause longer than the
// second before the line, so that they last without large files.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fifo_snapshot.h"
#include "tests/support/process.h"

namespace {

constexpr auto kPause = std::chrono::milliseconds(1400);

// Many short lines, so that the copy's main loop turns often after the pause.
std::string NumfixLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += (i % 2 == 0 ? "  ." : "") + std::to_string(i) + "\r\n";
  return text;
}

// A plot file of `curves` curves of three values: its header and first
// curves, then the rest.
std::string PlotHead(int curves) { return std::to_string(curves) + "\r\n3\r\n"; }
std::string PlotCurves(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "1\r\n2\r\n3\r\n";
  return text;
}

struct FedRun {
  const char* program;
  std::vector<std::string> args;  // in.dat is the FIFO, out.dat the output
  std::string first, rest;
  std::string expected;            // the output file
};

FedRun NumfixRun(std::vector<std::string> options) {
  FedRun run{NUMFIX_PATH, {"in", "out"}, NumfixLines(100), NumfixLines(20000), ""};
  run.args.insert(run.args.end(), options.begin(), options.end());
  return run;
}

FedRun RondelayRun(std::vector<std::string> options) {
  FedRun run{RONDELAY_PATH, {"in", "out", "0", "0", "1", "1", "0", "180"}, PlotHead(3000) + PlotCurves(3),
          PlotCurves(2997), ""};
  run.args.insert(run.args.end(), options.begin(), options.end());
  return run;
}

// Runs the program with standard error a pipe; the FIFO gets the first part,
// then after the pause the rest.
testsupport::ChildResult RunPiped(const FedRun& run, const ptydriver::TempDir& dir) {
  EXPECT_TRUE(testsupport::MakeFifo(dir.path() + "/in.dat"));
  testsupport::ChildRequest request;
  request.argv = {run.program};
  request.argv.insert(request.argv.end(), run.args.begin(), run.args.end());
  request.folder = dir.path();
  request.time_limit_seconds = 30;
  testsupport::RunningChild child = testsupport::StartChild(request);
  const int fd = testsupport::OpenFifoWriter(dir.path() + "/in.dat");
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(testsupport::FeedFifo(fd, run.first));
  std::this_thread::sleep_for(kPause);
  EXPECT_TRUE(testsupport::FeedFifo(fd, run.rest));
  testsupport::CloseDescriptor(fd);
  return testsupport::FinishChild(child);
}

const std::regex kNumfixLine("\rnumfix: [0-9]+ MB written, [0-9]+\\.[0-9] MB/s");
const std::regex kRondelayLine("\rrondelay: curve [0-9]+ of 3000, [0-9]+ MB written, [0-9]+\\.[0-9] MB/s");

// Off a terminal: nothing, unless --progress (the later of it and
// --no-progress holds). Either way the output file is the same.
TEST(ProgressLine, OffATerminalOnlyWithTheOption) {
  struct Case {
    FedRun run;
    bool shown;
    const std::regex& line;
    const char* reason;
  } cases[] = {
      {NumfixRun({}), false, kNumfixLine, "numfix, standard error a pipe"},
      {NumfixRun({"--progress"}), true, kNumfixLine, "numfix, forced"},
      {NumfixRun({"--progress", "--no-progress"}), false, kNumfixLine, "the later option holds"},
      {NumfixRun({"--no-progress", "--progress"}), true, kNumfixLine, "the later option holds"},
      {RondelayRun({}), false, kRondelayLine, "rondelay, standard error a pipe"},
      {RondelayRun({"--progress"}), true, kRondelayLine, "rondelay, forced: the curve and its count"},
  };
  std::string numfix_bytes, rondelay_bytes;
  for (const Case& c : cases) {
    ptydriver::TempDir dir;
    testsupport::ChildResult r = RunPiped(c.run, dir);
    EXPECT_EQ(r.exit_code, 0) << c.reason << ": " << r.output << r.errors;
    EXPECT_EQ(r.output, "") << c.reason;
    std::string& expected = c.run.program == std::string(NUMFIX_PATH) ? numfix_bytes : rondelay_bytes;
    const std::string bytes = testsupport::ReadFile(dir.path() + "/out.dat");
    if (expected.empty()) expected = bytes;
    EXPECT_EQ(bytes, expected) << c.reason << ": the output does not depend on the line";
    if (!c.shown) {
      EXPECT_EQ(r.errors, "") << c.reason;
      continue;
    }
    EXPECT_TRUE(std::regex_search(r.errors, c.line)) << c.reason << ": " << r.errors;
    // Erased at the end: a carriage return, blanks, a carriage return.
    EXPECT_TRUE(std::regex_search(r.errors, std::regex("\r +\r$"))) << c.reason;
    EXPECT_EQ(r.errors.find('\n'), std::string::npos) << c.reason << ": one line, never a line end";
  }
  EXPECT_FALSE(numfix_bytes.empty());
  EXPECT_FALSE(rondelay_bytes.empty());
}

// On a terminal the line comes by itself, rewritten in place; the menu
// erases it first and nothing is drawn while the menu waits; the end
// erases it. --no-progress keeps the terminal free of it.
TEST(ProgressLine, OnATerminalPausedByTheMenuAndErasedAtTheEnd) {
  testsupport::FifoRun run;
  ASSERT_TRUE(run.Start(NUMFIX_PATH, {"in", "out"}, NumfixLines(100)));
  std::this_thread::sleep_for(kPause);
  ASSERT_TRUE(run.Feed(NumfixLines(20000)));
  ASSERT_TRUE(run.p.WaitFor("\rnumfix: ")) << run.p.Output();
  run.p.Type("x");  // opens the menu at a next line
  bool menu = false;
  for (int i = 0; i < 100 && !menu; ++i) {
    ASSERT_TRUE(run.Feed(NumfixLines(20)));
    menu = run.p.WaitFor("              C = Continue\r\n", 100);
  }
  ASSERT_TRUE(menu) << run.p.Unmatched();
  const std::string before_menu = run.p.Output();
  EXPECT_TRUE(std::regex_search(before_menu, std::regex("\rnumfix: [^\r]*\r +\r\r\nEnter option: D = Exit")))
      << "the line is erased before the menu's first line";
  EXPECT_EQ(run.p.ReadFor(1300), "") << "nothing is drawn while the menu waits";
  run.p.Type("c");
  ASSERT_TRUE(run.p.WaitFor("Continuing program execution...\r\n"));
  // Drawn again as the copy goes on.
  bool drawn = false;
  for (int i = 0; i < 100 && !drawn; ++i) {
    ASSERT_TRUE(run.Feed(NumfixLines(2000)));
    drawn = run.p.WaitFor("\rnumfix: ", 100);
  }
  ASSERT_TRUE(drawn) << run.p.Unmatched();
  ::close(run.fd);
  run.fd = -1;
  ptydriver::ExitStatus status = run.p.Wait();
  EXPECT_EQ(status.code, 0);
  EXPECT_TRUE(std::regex_search(run.p.Output(), std::regex("\r +\r$"))) << "erased at the end";

  testsupport::FifoRun quiet;
  ASSERT_TRUE(quiet.Start(NUMFIX_PATH, {"in", "out", "--no-progress"}, NumfixLines(100)));
  std::this_thread::sleep_for(kPause);
  ASSERT_TRUE(quiet.Feed(NumfixLines(20000)));
  ::close(quiet.fd);
  quiet.fd = -1;
  EXPECT_EQ(quiet.p.Wait().code, 0);
  EXPECT_EQ(quiet.p.Output(), "") << "--no-progress: nothing on the terminal";
}

}  // namespace
