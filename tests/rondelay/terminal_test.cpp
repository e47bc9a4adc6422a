// Runs on a pseudo-terminal, as a user at a terminal meets the program: the
// prompts, the overwrite question, the help screen's pause, the break key,
// the interrupt menu and job control. Every run must leave the terminal as
// it found it.
#include <csignal>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ptydriver.h"
#include "tests/support/files.h"

namespace {

using ptydriver::ExitStatus;
using ptydriver::PtyProcess;

const char kSmallPlot[] = "1\r\n3\r\n1\r\n2\r\n3\r\n";

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

ptydriver::LaunchOptions Options(const std::string& cwd, std::vector<std::string> args) {
  ptydriver::LaunchOptions options;
  options.args = std::move(args);
  options.cwd = cwd;
  return options;
}

std::size_t CountLineEnds(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
    ++count;
  }
  return count;
}

TEST(Terminal, ThreeParametersThenTheFivePromptsInOrder) {
  ptydriver::TempDir dir;
  dir.WriteFile("in.dat", kSmallPlot);
  PtyProcess p;
  ASSERT_TRUE(p.Start(RONDELAY_PATH, Options(dir.path(), {"in", "out", "0"})));
  const char* prompts[] = {"Enter the inner circle value: ", "Enter the number of circles: ",
                           "Enter the step size: ", "Enter the starting angle (degrees): ",
                           "Enter the ending angle (degrees): "};
  const char* answers[] = {"0\r", "2\r", "1.5\r", "0\r", "180\r"};
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(p.WaitFor(prompts[i])) << p.Output();
    p.Type(answers[i]);
  }
  ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 0) << p.Output();
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
  // The typed answers are echoed behind their prompts.
  EXPECT_NE(p.Output().find("Enter the step size: 1.5\r\n"), std::string::npos) << p.Output();
  std::string out = ReadFile(dir.path() + "/out.dat");
  EXPECT_EQ(out.substr(0, 7), "39\r\n3\r\n");  // 1 curve, 36 spokes, 2 circles
}

TEST(Terminal, OverwriteAnsweredXThenY) {
  ptydriver::TempDir dir;
  dir.WriteFile("in.dat", kSmallPlot);
  dir.WriteFile("out.dat", "old contents");
  PtyProcess p;
  ASSERT_TRUE(p.Start(RONDELAY_PATH, Options(dir.path(), {"in", "out", "0", "0", "1", "1", "0", "180"})));
  ASSERT_TRUE(p.WaitFor("out.dat already exists.  Overwrite? (y or n): ")) << p.Output();
  p.Type("x\r");
  ASSERT_TRUE(p.WaitFor("Please enter y or n: ")) << p.Output();
  p.Type("y\r");
  ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 0) << p.Output();
  EXPECT_EQ(p.Unmatched().find("Please enter"), std::string::npos) << "asked once only";
  EXPECT_NE(ReadFile(dir.path() + "/out.dat"), "old contents");
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

TEST(Terminal, OverwriteAnsweredN) {
  ptydriver::TempDir dir;
  dir.WriteFile("in.dat", kSmallPlot);
  dir.WriteFile("out.dat", "old contents");
  PtyProcess p;
  ASSERT_TRUE(p.Start(RONDELAY_PATH, Options(dir.path(), {"in", "out", "0", "0", "1", "1", "0", "180"})));
  ASSERT_TRUE(p.WaitFor("Overwrite? (y or n): ")) << p.Output();
  p.Type("n\r");
  ASSERT_TRUE(p.WaitFor("Program halted.\r\n")) << p.Output();
  ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 1);
  EXPECT_EQ(ReadFile(dir.path() + "/out.dat"), "old contents");
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

TEST(Terminal, HelpScreenEscAtThePause) {
  PtyProcess p;
  ASSERT_TRUE(p.Start(RONDELAY_PATH));
  ASSERT_TRUE(p.WaitFor("--more--")) << p.Output();
  std::string before = p.Output();
  EXPECT_EQ(CountLineEnds(before), 24u) << before;
  p.Type("\x1b");
  ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 0);
  EXPECT_EQ(CountLineEnds(p.Output()), 24u) << p.Output();
  EXPECT_EQ(p.Output().find("The angles are normally"), std::string::npos);
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

TEST(Terminal, HelpScreenAnotherKeyAtThePause) {
  PtyProcess p;
  ASSERT_TRUE(p.Start(RONDELAY_PATH));
  ASSERT_TRUE(p.WaitFor("--more--")) << p.Output();
  p.Type(" ");
  ASSERT_TRUE(p.WaitFor("increses clockwise.\r\n\r\n")) << p.Output();
  ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 1);
  EXPECT_EQ(CountLineEnds(p.Output()), 28u) << p.Output();
  // The pause erased itself: a carriage return, eight blanks, a carriage return.
  EXPECT_NE(p.Output().find("--more--\r        \rThe angles"), std::string::npos) << p.Output();
}

TEST(Terminal, BreakKeyAtAPromptEndsWith255) {
  ptydriver::TempDir dir;
  PtyProcess p;
  ASSERT_TRUE(p.Start(RONDELAY_PATH, Options(dir.path(), {"in"})));
  ASSERT_TRUE(p.WaitFor("Enter the output file name: ")) << p.Output();
  p.Type("\x03");
  ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 255);
  EXPECT_NE(p.Output().find("^C"), std::string::npos) << p.Output();
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

// Ctrl-Z at a prompt with an answer half typed: stopped with the terminal in
// its normal mode; after SIGCONT (as from fg) the prompt and the typed part
// are shown again, the keys are read raw again, and the answer goes on.
TEST(Terminal, CtrlZAtAPromptThenContinue) {
  ptydriver::TempDir dir;
  dir.WriteFile("in.dat", kSmallPlot);
  PtyProcess p;
  ASSERT_TRUE(p.Start(RONDELAY_PATH, Options(dir.path(), {"in"}).AsJob()));
  ASSERT_TRUE(p.WaitFor("Enter the output file name: ")) << p.Output();
  p.Type("ou");
  ASSERT_TRUE(p.WaitFor("ou"));
  p.Type("\x1a");
  ASSERT_TRUE(p.WaitStopped()) << p.Output();
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios())) << "normal while stopped";
  p.Signal(SIGCONT);
  EXPECT_TRUE(p.WaitFor("\rEnter the output file name: ou")) << p.Output();
  EXPECT_EQ(p.CurrentTermios().c_lflag & (ICANON | ECHO), 0u) << "raw again";
  p.Type("t\r");
  ASSERT_TRUE(p.WaitFor("t\r\nEnter the output type: ")) << p.Output();
  for (const char* answer : {"0\r", "0\r", "1\r", "1\r", "0\r", "180\r"}) p.Type(answer);
  ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 0) << p.Output();
  // 1 curve, 36 spokes, 1 circle, into the file named by the answer
  EXPECT_EQ(ReadFile(dir.path() + "/out.dat").substr(0, 7), "38\r\n3\r\n");
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

// A key pressed during the conversion opens the menu at the next curve; the
// key itself is the first answer, so h halts at once with exit code 1. The
// input is a FIFO fed by the test, so the key is known to be waiting before
// the second curve starts.
TEST(Terminal, KeyHDuringTheConversionHalts) {
  ptydriver::TempDir dir;
  std::string fifo = dir.path() + "/in.dat";
  ASSERT_TRUE(testsupport::MakeFifo(fifo));
  PtyProcess p;
  ASSERT_TRUE(p.Start(RONDELAY_PATH, Options(dir.path(), {"in", "out", "0", "0", "1", "1", "0", "180"})));
  int feed = testsupport::OpenWriteOnly(fifo);  // waits for the program to open it
  ASSERT_GE(feed, 0);
  const std::string header = "3\r\n3\r\n";
  ASSERT_EQ(testsupport::WriteOnce(feed, header), static_cast<long long>(header.size()));
  p.ReadFor(200);  // the program now waits for the first curve's values
  p.Type("h");
  p.ReadFor(200);
  const std::string values = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n";
  testsupport::WriteOnce(feed, values);
  ASSERT_TRUE(p.WaitFor("\r\n\r\nEnter option: D = Exit to DOS shell\r\n"
                        "              H = Halt\r\n"
                        "              C = Continue\r\n"))
      << p.Output();
  ExitStatus s = p.Wait();
  testsupport::CloseDescriptor(feed);
  EXPECT_EQ(s.code, 1);
  EXPECT_EQ(p.Unmatched(), "");  // nothing after the menu
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

// Ctrl-C during the conversion ends it at the next curve with "^C" and exit
// code 255, though nothing is shown on the screen meanwhile and no read or
// write of a disk file is ever interrupted by it.
TEST(Terminal, BreakKeyDuringTheConversion) {
  ptydriver::TempDir dir;
  std::string plot = "1000\r\n1000\r\n";
  for (int i = 0; i < 1000 * 1000; ++i) plot += std::to_string(i % 97) + "\r\n";
  dir.WriteFile("in.dat", plot);
  PtyProcess p;
  ASSERT_TRUE(p.Start(RONDELAY_PATH, Options(dir.path(), {"in", "out", "0", "0", "1", "1", "0", "180"})));
  // Wait until the conversion is well under way: the output has grown.
  long long size = -1;
  for (int i = 0; i < 2000; ++i) {
    size = testsupport::FileSize(dir.path() + "/out.dat");
    if (size > 100000) break;
    p.ReadFor(5);
  }
  ASSERT_GT(size, 100000);
  p.Type("\x03");
  ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 255) << p.Output();
  EXPECT_NE(p.Output().find("^C"), std::string::npos) << p.Output();
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
  // Ended soon after the key, far from the whole 50 MB. The bound leaves
  // room for a loaded machine, where a good part of the output may be
  // written before the key arrives.
  size = testsupport::FileSize(dir.path() + "/out.dat");
  ASSERT_GE(size, 0);
  EXPECT_LT(size, 25000000);
}

// Ctrl-Z during a conversion: the run stops where it is (the output stops
// growing), the terminal is normal meanwhile, and after SIGCONT the run goes
// on to the same output as a run never stopped.
TEST(Terminal, CtrlZDuringTheConversionThenContinue) {
  ptydriver::TempDir dir;
  std::string plot = "500\r\n1000\r\n";
  for (int i = 0; i < 500 * 1000; ++i) plot += std::to_string(i % 97) + "\r\n";
  dir.WriteFile("in.dat", plot);
  const std::vector<std::string> args = {"in", "out", "0", "0", "1", "1", "0", "180"};
  PtyProcess p;
  ASSERT_TRUE(p.Start(RONDELAY_PATH, Options(dir.path(), args).AsJob()));
  const std::string out = dir.path() + "/out.dat";
  long long size = -1;
  for (int i = 0; i < 2000; ++i) {
    size = testsupport::FileSize(out);
    if (size > 100000) break;
    p.ReadFor(5);
  }
  ASSERT_GT(size, 100000);
  p.Type("\x1a");
  ASSERT_TRUE(p.WaitStopped()) << p.Output();
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
  const long long stopped_at = testsupport::FileSize(out);
  ASSERT_GE(stopped_at, 0);
  p.ReadFor(300);
  size = testsupport::FileSize(out);
  ASSERT_GE(size, 0);
  EXPECT_EQ(size, stopped_at) << "nothing written while stopped";
  p.Signal(SIGCONT);
  ExitStatus s = p.Wait(60000);
  EXPECT_EQ(s.code, 0) << p.Output();
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
  const std::string stopped_output = ReadFile(out);
  std::remove(out.c_str());
  ptydriver::PipedResult whole = ptydriver::RunPiped(RONDELAY_PATH, Options(dir.path(), args), "", 60000);
  ASSERT_EQ(whole.status.code, 0) << whole.output;
  EXPECT_TRUE(stopped_output == ReadFile(out)) << "the stopped run wrote what an unbroken run writes";
}

// Standard input that never ends a line (NUL bytes are ignored control
// codes) at a prompt: Ctrl-C's signal still ends the run, with ^C and 255.
TEST(Terminal, BreakKeyWhileAPromptReadsEndlessInput) {
  ptydriver::TempDir dir;
  dir.WriteFile("in.dat", kSmallPlot);
  PtyProcess p;
  const std::string command = std::string("exec ") + RONDELAY_PATH + " in </dev/zero";
  ASSERT_TRUE(p.Start("/bin/sh", Options(dir.path(), {"-c", command})));
  ASSERT_TRUE(p.WaitFor("Enter the output file name: ")) << p.Output();
  p.ReadFor(300);  // reading NUL bytes meanwhile
  p.Signal(SIGINT);
  ExitStatus s = p.Wait(30000);
  EXPECT_EQ(s.code, 255) << "timed out: " << s.timed_out;
  EXPECT_EQ(p.Unmatched(), "^C\r\n");
}

}  // namespace
