// The three programs as background jobs of an interactive shell with job
// control on a pseudo-terminal: started with `&` they take no terminal
// mode, read no key and never stop for terminal I/O, so each finishes with
// its normal output and exit code; brought to the foreground with `fg`, a
// key typed opens the interrupt menu again.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ptydriver.h"
#include "tests/support/fifo_snapshot.h"

namespace {

constexpr const char* kShell = "/bin/bash";
constexpr const char* kMenu = "Enter option: D = Exit to DOS shell\r\n";

// An interactive bash (job control on) in dir, with a plain prompt and the
// programs' folder first on PATH.
bool StartShell(ptydriver::PtyProcess& p, const ptydriver::TempDir& dir) {
  const std::string bin = std::string(NUMFIX_PATH).substr(0, std::string(NUMFIX_PATH).rfind('/'));
  const char* path = std::getenv("PATH");
  return p.Start(kShell, ptydriver::LaunchOptions()
                             .Args({"--norc", "--noprofile", "-i"})
                             .Env("PS1", "$ ")
                             .Env("PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"))
                             .Unset("HISTFILE")
                             .Unset("PROMPT_COMMAND")
                             .Cwd(dir.path())) &&
         p.WaitFor("$ ");
}

// A plot file of one curve of n values.
std::string Plot(int n) {
  std::string text = "1\r\n" + std::to_string(n) + "\r\n";
  for (int i = 0; i < n; ++i) text += std::to_string(i % 9 + 1) + "\r\n";
  return text;
}

TEST(JobControl, EachProgramRunsToItsEndInTheBackground) {
  ptydriver::TempDir dir;
  std::string lines;
  for (int i = 0; i < 20000; ++i) lines += "  ." + std::to_string(i % 10) + "\n";
  dir.WriteFile("big.csv", lines);
  dir.WriteFile("small.dat", Plot(361));
  ptydriver::PtyProcess p;
  ASSERT_TRUE(StartShell(p, dir)) << p.Output();
  struct Step {
    const char* command;
    const char* reason;
  } steps[] = {
      {"numfix big.csv o.csv & wait $!; echo \"numfix=$?\"", "numfix=0"},
      {"rondelay small.dat h.dat 0 0 4 1 0 360 & wait $!; echo \"rondelay=$?\"", "rondelay=0"},
      {"plotsvg h.dat p.svg & wait $!; echo \"plotsvg=$?\"", "plotsvg=0"},
      // A program that fails in the background says why and ends with 1.
      {"numfix missing.dat o2.dat & wait $!; echo \"missing=$?\"", "missing=1"},
  };
  for (const Step& s : steps) {
    p.Type(std::string(s.command) + "\r");
    // The echo of the command line holds "=$?", never the value itself.
    EXPECT_TRUE(p.WaitFor(std::string(s.reason) + "\r\n", 30000)) << s.command << "\n" << p.Unmatched();
  }
  EXPECT_EQ(p.Output().find("Stopped"), std::string::npos) << p.Output();
  EXPECT_NE(p.Output().find("missing.dat does not exists.  Program halted."), std::string::npos);
  p.Type("exit\r");
  p.Wait();
  const std::string fixed = testsupport::ReadFile(dir.path() + "/o.csv");
  EXPECT_EQ(fixed.substr(0, 15), "0.0\r\n0.1\r\n0.2\r\n");
  EXPECT_EQ(fixed.size(), 20000u * 5);
  EXPECT_FALSE(testsupport::ReadFile(dir.path() + "/h.dat").empty());
  EXPECT_NE(testsupport::ReadFile(dir.path() + "/p.svg").find("</svg>"), std::string::npos);
}

// A run started in the background, fed slowly through a FIFO by another
// job, and brought to the foreground by `fg` (a running job: bash sends no
// SIGCONT): the first key typed opens the menu, and H halts with exit 1.
TEST(JobControl, BroughtToTheForegroundAKeyOpensTheMenu) {
  struct Case {
    const char* command;
    // "sleep 0.5; fg %2": the keystrokes of the line come while the job is
    // in the background, the hand-over half a second later with none.
    bool fg_after_a_pause;
    const char* reason;
  } cases[] = {
      {"numfix feed.dat out.dat &", false, "numfix: the key is dropped, H answers the menu"},
      {"rondelay feed.dat out.dat 0 0 1 1 0 180 &", false, "rondelay: the key (no answer) is dropped"},
      {"numfix feed.dat out.dat &", true, "fg without a keystroke after it"},
  };
  for (const Case& c : cases) {
    ptydriver::TempDir dir;
    ptydriver::PtyProcess p;
    ASSERT_TRUE(StartShell(p, dir)) << p.Output();
    // rondelay reads a header and a curve per check: many curves of one value.
    p.Type("mkfifo feed.dat; (echo 15000; echo 2; while :; do echo 5; sleep 0.02; done) > feed.dat &\r");
    ASSERT_TRUE(p.WaitFor("$ ")) << p.Output();
    p.Type(std::string(c.command) + "\r");
    ASSERT_TRUE(p.WaitFor("$ ")) << p.Output();
    p.ReadFor(300);
    if (c.fg_after_a_pause) {
      p.Type("sleep 0.5; fg %2\r");
      p.ReadFor(1500);
      p.Type("x");
    } else {
      p.Type("fg %2\r");
      ASSERT_TRUE(p.WaitFor("out.dat")) << p.Output();
      p.ReadFor(300);
      p.Type("x");
    }
    EXPECT_TRUE(p.WaitFor(kMenu)) << c.reason << "\n" << p.Output();
    p.Type("h");
    p.ReadFor(200);
    p.Type("echo \"status=$?\"\r");
    EXPECT_TRUE(p.WaitFor("status=1\r\n")) << c.reason << "\n" << p.Output();
    EXPECT_EQ(p.Output().find("Stopped"), std::string::npos) << c.reason << "\n" << p.Output();
    p.Type("kill %1; exit\r");
    p.Wait();
  }
}

// A foreground run whose data comes through standard input ("-") from a
// pipe: its keys come from the terminal, so a key still opens the menu.
TEST(JobControl, WithTheDataOnStandardInputKeysComeFromTheTerminal) {
  const char* cases[] = {
      "numfix - out.dat",
      "rondelay - - 0 0 1 1 0 180 > out.dat",
  };
  for (const char* command : cases) {
    ptydriver::TempDir dir;
    ptydriver::PtyProcess p;
    ASSERT_TRUE(StartShell(p, dir)) << p.Output();
    p.Type(std::string("(echo 15000; echo 2; while :; do echo 5; sleep 0.02; done) | ") + command + "\r");
    p.ReadFor(500);
    p.Type("x");
    EXPECT_TRUE(p.WaitFor(kMenu)) << command << "\n" << p.Output();
    p.Type("h");
    p.ReadFor(200);
    p.Type("echo \"status=${PIPESTATUS[1]}\"\r");
    EXPECT_TRUE(p.WaitFor("status=1\r\n")) << command << "\n" << p.Output();
    p.Type("exit\r");
    p.Wait();
  }
}

}  // namespace
