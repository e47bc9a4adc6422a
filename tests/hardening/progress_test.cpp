// The progress line of a long run: on standard error when it is a terminal
// (or with --progress), after about a second, rewritten in place and erased
// before the menu and at the end; never otherwise, and never a byte of the
// output file or of the console's own text changed by it. The runs read a
// FIFO that the test feeds in two parts, with a pause longer than the
// second before the line, so that they last without large files.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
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

// plotsvg reads the same plot file (a FIFO: no offset, so the line shows
// the time) and draws it as an SVG picture.
FedRun PlotsvgRun(std::vector<std::string> options) {
  FedRun run{PLOTSVG_PATH, {"in.dat", "out.dat", "--format=svg"}, PlotHead(3000) + PlotCurves(3), PlotCurves(2997),
             ""};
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
const std::regex kPlotsvgLine("\rplotsvg: [0-9]+ s");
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
      {PlotsvgRun({}), false, kPlotsvgLine, "plotsvg, standard error a pipe"},
      {PlotsvgRun({"--progress"}), true, kPlotsvgLine, "plotsvg, forced"},
      {PlotsvgRun({"--progress", "--no-progress"}), false, kPlotsvgLine, "plotsvg: the later option holds"},
      {PlotsvgRun({"--no-progress", "--progress"}), true, kPlotsvgLine, "plotsvg: the later option holds"},
  };
  std::string numfix_bytes, rondelay_bytes, plotsvg_bytes;
  for (const Case& c : cases) {
    ptydriver::TempDir dir;
    testsupport::ChildResult r = RunPiped(c.run, dir);
    EXPECT_EQ(r.exit_code, 0) << c.reason << ": " << r.output << r.errors;
    EXPECT_EQ(r.output, "") << c.reason;
    const std::string program = c.run.program;
    std::string& expected = program == NUMFIX_PATH ? numfix_bytes : program == RONDELAY_PATH ? rondelay_bytes
                                                                                             : plotsvg_bytes;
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
  EXPECT_NE(plotsvg_bytes.find("</svg>"), std::string::npos) << "a whole picture";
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

// plotsvg on a terminal: the line comes by itself during a read that lasts,
// is erased before the picture is finished, and the picture is the one drawn
// with --no-progress. A read that fails erases the line before its message;
// a stop (the break key, SIGTERM) in the middle of the read erases it too.
TEST(ProgressLine, PlotsvgOnATerminal) {
  struct Case {
    std::vector<std::string> options;
    std::string rest;  // after the pause
    int stop;          // the signal sent once the line shows (the input left open); 0: none
    int exit_code;     // -1: ended by the signal
    const char* output;  // what the terminal shows, as a pattern
    const char* reason;
  } cases[] = {
      {{}, PlotCurves(2997), 0, 0, "^\rplotsvg: [0-9]+ s(\rplotsvg: [0-9]+ s *)*\r +\r$",
       "a read that lasts shows the line"},
      {{"--no-progress"}, PlotCurves(2997), 0, 0, "^$", "--no-progress: nothing on the terminal"},
      {{}, PlotCurves(5) + "x\r\n", 0, 1, "^\rplotsvg: [0-9]+ s[^\n]*\r +\rplotsvg: in.dat: line [0-9]+: [^\r]*\r\n$",
       "the message comes after the erased line"},
      {{}, PlotCurves(5), SIGINT, 255, "^\rplotsvg: [0-9]+ s[^\n]*\r +\r\\^C\r\n$", "the break key"},
      {{}, PlotCurves(5), SIGTERM, -1, "^\rplotsvg: [0-9]+ s[^\n]*\r +\r$", "SIGTERM"},
  };
  std::string bytes[2];
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    testsupport::FifoRun run;
    std::vector<std::string> args{"in.dat", "out.dat", "--format=svg"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_TRUE(run.Start(PLOTSVG_PATH, args, PlotHead(3000) + PlotCurves(3))) << c.reason;
    std::this_thread::sleep_for(kPause);
    ASSERT_TRUE(run.Feed(c.rest)) << c.reason;
    if (c.stop != 0) {
      // Stopped while it waits for more of the input.
      ASSERT_TRUE(run.p.WaitFor("\rplotsvg: ")) << c.reason << ": " << run.p.Output();
      run.p.Signal(c.stop);
    } else {
      ::close(run.fd);
      run.fd = -1;
    }
    const ptydriver::ExitStatus status = run.p.Wait();
    const std::string output = run.p.Output();
    if (c.exit_code < 0) {
      EXPECT_EQ(status.signal, c.stop) << c.reason;
    } else {
      EXPECT_EQ(status.code, c.exit_code) << c.reason << ": " << output;
    }
    EXPECT_TRUE(std::regex_search(output, std::regex(c.output))) << c.reason << ": " << output;
    if (c.exit_code == 0) {
      bytes[i] = testsupport::ReadFile(run.dir.path() + "/out.dat");
    } else {
      run.ExpectOnlyTheOutputChanged();
      EXPECT_FALSE(std::filesystem::exists(run.dir.path() + "/out.dat")) << c.reason << ": nothing written";
    }
  }
  EXPECT_NE(bytes[0].find("</svg>"), std::string::npos);
  EXPECT_EQ(bytes[0], bytes[1]) << "the picture does not depend on the line";
}

}  // namespace
