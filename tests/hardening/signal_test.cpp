// Signals on a terminal, to the real programs in the middle of a run: the
// terminating ones leave the terminal as it was, Ctrl-C at the interrupt
// menu ends with "^C" and 255, and Ctrl-C typed while the menu's shell runs
// is the shell's alone. The input is a FIFO fed by the test, so the program
// is known to be mid-run, waiting for data, when the signal comes.
#include <csignal>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/fifo_snapshot.h"
#include "ptydriver.h"
#include "tests/support/files.h"

namespace {

using ptydriver::PtyProcess;

constexpr const char* kMenu =
    "Enter option: D = Exit to DOS shell\r\n"
    "              H = Halt\r\n"
    "              C = Continue\r\n";

const std::vector<std::string> kRondelayArgs{"in", "out", "0", "0", "1", "1", "0", "180"};

using testsupport::FifoRun;

TEST(SignalsMidRun, TerminatingSignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP}) {
    for (bool fixer : {false, true}) {
      SCOPED_TRACE(std::string(fixer ? "numfix" : "rondelay") + " signal " + std::to_string(sig));
      FifoRun run;
      ASSERT_TRUE(fixer ? run.Start(NUMFIX_PATH, {"in", "out"}, ".5\r\n")
                        : run.Start(RONDELAY_PATH, kRondelayArgs, "2\r\n3\r\n1\r\n"));
      ASSERT_TRUE(run.p.Running());
      run.p.Signal(sig);
      ptydriver::ExitStatus s = run.p.Wait();
      EXPECT_FALSE(s.timed_out);
      EXPECT_EQ(s.signal, sig);
      EXPECT_TRUE(ptydriver::SameMode(run.p.InitialTermios(), run.p.CurrentTermios()));
      run.ExpectOnlyTheOutputChanged();
    }
  }
}

TEST(SignalsMidRun, CtrlCAtTheInterruptMenuEndsWith255) {
  for (bool fixer : {false, true}) {
    SCOPED_TRACE(fixer ? "numfix" : "rondelay");
    FifoRun run;
    // The key comes while the program waits for data; the poll before the
    // next line (numfix) or the next curve (rondelay) finds it.
    ASSERT_TRUE(fixer ? run.Start(NUMFIX_PATH, {"in", "out"}, ".5\r\n")
                      : run.Start(RONDELAY_PATH, kRondelayArgs, "2\r\n3\r\n"));
    run.p.Type("x");
    run.p.ReadFor(100);
    ASSERT_TRUE(run.Feed(fixer ? "7.\r\n" : "1\r\n2\r\n3\r\n"));
    ASSERT_TRUE(run.p.WaitFor(kMenu)) << run.p.Output();
    run.p.Type("\x03");
    EXPECT_TRUE(run.p.WaitFor("^C\r\n")) << run.p.Output();
    ptydriver::ExitStatus s = run.p.Wait();
    EXPECT_EQ(s.code, 255);
    EXPECT_EQ(run.p.Unmatched(), "");
    EXPECT_TRUE(ptydriver::SameMode(run.p.InitialTermios(), run.p.CurrentTermios()));
    run.ExpectOnlyTheOutputChanged();
  }
}

// D at the menu runs $SHELL, here a script that sleeps; Ctrl-C typed while
// it runs reaches the whole foreground group. The converter goes on after
// the shell and completes its run.
TEST(SignalsMidRun, CtrlCDuringTheShellLeavesTheConverterRunning) {
  ptydriver::TempDir shell_dir;
  const std::string shell = shell_dir.WriteFile("shell.sh", "#!/bin/sh\necho sleeping\nsleep 1\n", 0755);
  FifoRun run;
  ASSERT_TRUE(run.Start(RONDELAY_PATH, kRondelayArgs, "2\r\n3\r\n", ptydriver::LaunchOptions().Env("SHELL", shell)));
  run.p.Type("x");
  run.p.ReadFor(100);
  ASSERT_TRUE(run.Feed("1\r\n2\r\n3\r\n"));
  ASSERT_TRUE(run.p.WaitFor(kMenu)) << run.p.Output();
  run.p.Type("d");
  ASSERT_TRUE(run.p.WaitFor("sleeping\r\n")) << run.p.Output();
  run.p.Type("\x03");
  ASSERT_TRUE(run.p.WaitFor("Continuing program execution...\r\n")) << run.p.Output();
  ASSERT_TRUE(run.Feed("4\r\n5\r\n6\r\n"));
  testsupport::CloseDescriptor(run.fd);
  run.fd = -1;
  ptydriver::ExitStatus s = run.p.Wait();
  EXPECT_EQ(s.code, 0) << run.p.Output();
  EXPECT_EQ(run.p.Unmatched().find("^C"), std::string::npos) << run.p.Output();
  EXPECT_TRUE(ptydriver::SameMode(run.p.InitialTermios(), run.p.CurrentTermios()));
  // A whole output: header (5 lines), two curves of 3 points, 36 spokes
  // (396 lines), one circle (731 lines).
  const std::string out = testsupport::ReadFile(run.dir.path() + "/out.dat");
  std::size_t lines = 0;
  for (std::size_t at = out.find("\r\n"); at != std::string::npos; at = out.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 2u + (2 + 6) + (4 + 6) + 396 + 731);
  run.ExpectOnlyTheOutputChanged();
}

}  // namespace
