/*
 * Tests two things: platform::DosCodeFromStartErrno, which turns an errno from starting a program
 * into a DOS-style code, and platform::RunShell, which starts the program named by SHELL. RunShell
 * returns 0 once that program has run, or the mapped code when it cannot be started. The ShellRun
 * fixture saves SHELL in SetUp and puts it back or removes it in TearDown, and it also removes
 * POLAR_BIG, so each test can change the environment freely. The last test runs the console probe
 * through a pipe to watch the fallback to /bin/sh.
 */
#include "platform/shell.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ptydriver.h"
#include "tests/support/process.h"

namespace {

TEST(ShellStartCodes, ErrnoMapsToTheDosCodes) {
  struct Case {
    int err, code;
  } cases[] = {{ENOENT, 2}, {ENOMEM, 8}, {EAGAIN, 8}, {E2BIG, 10}, {ENOEXEC, 11},
               {EACCES, 13}, {ETXTBSY, ETXTBSY}, {ELOOP, ELOOP}};
  // Errnos that have no DOS equivalent, such as ETXTBSY and ELOOP, come back unchanged.
  for (const Case& c : cases) EXPECT_EQ(platform::DosCodeFromStartErrno(c.err), c.code) << c.err;
}

// Sets SHELL for one test and puts the old value back.
class ShellRun : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("SHELL");
    had_ = old != nullptr;
    if (had_) old_ = old;
  }
  void TearDown() override {
    // had_ tells an unset SHELL apart from an empty one, so an unset variable is removed again
    // rather than set to "".
    if (had_) testsupport::SetEnvironment("SHELL", old_);
    else testsupport::UnsetEnvironment("SHELL");
    testsupport::UnsetEnvironment("POLAR_BIG");
  }
  int RunWith(const std::string& shell) {
    testsupport::SetEnvironment("SHELL", shell);
    return platform::RunShell();
  }
  ptydriver::TempDir dir_;
  bool had_ = false;
  std::string old_;
};

TEST_F(ShellRun, ARunShellGivesZeroWhateverItsExitStatus) {
  EXPECT_EQ(RunWith("/bin/true"), 0);
  EXPECT_EQ(RunWith("/bin/false"), 0) << "the shell's own status is not examined";
}

TEST_F(ShellRun, FailuresToStartGiveTheirCodes) {
  EXPECT_EQ(RunWith(dir_.path() + "/missing"), 2);
  // WriteFile returns the path it wrote. Mode 0644 has no execute bit, so starting the file fails
  // with EACCES.
  EXPECT_EQ(RunWith(dir_.WriteFile("plain", "echo hi\n", 0644)), 13) << "not executable";
  EXPECT_EQ(RunWith(dir_.WriteFile("junk", "\x01\x02\x03 not a program\n", 0755)), 11)
      << "executable, but neither a binary nor a #! script";
  EXPECT_EQ(RunWith(dir_.path()), 13) << "a directory";
}

TEST_F(ShellRun, AnEnvironmentTooBigForExecIsCode10) {
  // exec then fails with E2BIG, which maps to 10. TearDown removes the variable again.
  setenv("POLAR_BIG", std::string(200000, 'x').c_str(), 1);  // above the kernel's 128 KiB per string
  EXPECT_EQ(RunWith("/bin/true"), 10);
}

TEST_F(ShellRun, ARelativeShellNameFallsBackToBinSh) {
  // SHELL=true is not absolute, so /bin/sh runs; on the probe's piped input
  // (which the console has not read ahead) it finds a command and runs it.
  std::string marker = dir_.path() + "/ran";
  ptydriver::PipedResult r = ptydriver::RunPiped(
      CONSOLE_PROBE, ptydriver::LaunchOptions().Args({"shell"}).Env("SHELL", "true"), "touch " + marker + "\n");
  EXPECT_EQ(r.status.code, 0) << r.output;
  // The output must hold the probe's report of code 0 directly followed by its end marker.
  EXPECT_NE(r.output.find("shell 0\n<end>"), std::string::npos) << r.output;
  EXPECT_TRUE(std::filesystem::exists(marker)) << "/bin/sh ran the piped command";
}

}  // namespace
