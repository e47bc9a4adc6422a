// --atomic: the output goes into a temporary file beside the old one and
// takes its place only when the run is complete. Every other end (a refused
// input, H at the menu, Ctrl-C, a fatal signal, a failed write, a full disk)
// leaves the old file byte for byte and no temporary file; SIGKILL may
// leave the temporary file, under a name that says whose it is. Devices,
// FIFOs and "-" are written straight into, a hard-linked file in place.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fifo_snapshot.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "ptydriver.h"

namespace {

using testsupport::FifoRun;

constexpr const char* kMenu = "Enter option: D = Exit to DOS shell\r\n";
const std::string kOld = "the old output, kept byte for byte\r\n";

// Two curves of three values, and the lines numfix gets.
const std::string kPlot = "2\r\n3\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n";
const std::string kLines = "  .5\r\n7.\r\n-.25\r\n";

std::vector<std::string> Args(const char* program, std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"in", "out"};
  if (std::string(program) == RONDELAY_PATH) {
    args.insert(args.end(), {"0", "0", "1", "1", "0", "180", "-f"});
  }
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const std::string& InputOf(const char* program) { return std::string(program) == RONDELAY_PATH ? kPlot : kLines; }

// The entries of the folder whose names end in ".tmp".
std::vector<std::string> TempFiles(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) found.push_back(name);
  }
  return found;
}

ptydriver::PipedResult RunIn(const char* program, const ptydriver::TempDir& dir, const std::vector<std::string>& args) {
  return ptydriver::RunPiped(program, ptydriver::LaunchOptions().Args(args).Cwd(dir.path()), "");
}

// What a run without --atomic writes into a new out.dat.
std::string Converted(const char* program) {
  ptydriver::TempDir dir;
  dir.WriteFile("in.dat", InputOf(program));
  EXPECT_EQ(RunIn(program, dir, Args(program)).status.code, 0);
  return testsupport::ReadWholeFile(dir.path() + "/out.dat");
}

const char* const kPrograms[] = {RONDELAY_PATH, NUMFIX_PATH};

// A complete run puts the new output in place by every kind of name, and
// --atomic changes no byte of it (it holds an a, but is no /alt).
TEST(AtomicOutput, ACompleteRunReplacesTheOutputByEveryKindOfName) {
  for (const char* program : kPrograms) {
    const std::string converted = Converted(program);
    {
      SCOPED_TRACE(std::string(program) + ": a new file, then a regular one whose mode stays");
      ptydriver::TempDir dir;
      dir.WriteFile("in.dat", InputOf(program));
      ASSERT_EQ(RunIn(program, dir, Args(program, {"--atomic"})).status.code, 0);
      EXPECT_EQ(testsupport::ReadWholeFile(dir.path() + "/out.dat"), converted);
      dir.WriteFile("out.dat", kOld, 0640);
      chmod((dir.path() + "/out.dat").c_str(), 0640);
      ASSERT_EQ(RunIn(program, dir, Args(program, {"--atomic"})).status.code, 0);
      EXPECT_EQ(testsupport::ReadWholeFile(dir.path() + "/out.dat"), converted);
      struct stat st {};
      ASSERT_EQ(stat((dir.path() + "/out.dat").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      EXPECT_TRUE(TempFiles(dir.path()).empty());
    }
    {
      SCOPED_TRACE(std::string(program) + ": a symbolic link stays, its target in another folder is replaced");
      ptydriver::TempDir dir;
      dir.WriteFile("in.dat", InputOf(program));
      ASSERT_TRUE(testsupport::MakeFolder(dir.path() + "/pics"));
      dir.WriteFile("pics/target.dat", kOld);
      ASSERT_TRUE(testsupport::MakeSymlink("pics/target.dat", dir.path() + "/out.dat"));
      ASSERT_EQ(RunIn(program, dir, Args(program, {"--atomic"})).status.code, 0);
      EXPECT_EQ(std::filesystem::read_symlink(dir.path() + "/out.dat"), "pics/target.dat");
      EXPECT_EQ(testsupport::ReadWholeFile(dir.path() + "/pics/target.dat"), converted);
      EXPECT_TRUE(TempFiles(dir.path()).empty());
    }
    {
      SCOPED_TRACE(std::string(program) + ": a file with another hard link is written in place");
      ptydriver::TempDir dir;
      dir.WriteFile("in.dat", InputOf(program));
      dir.WriteFile("out.dat", kOld + kOld + kOld);
      ASSERT_TRUE(testsupport::MakeHardLink(dir.path() + "/out.dat", dir.path() + "/other.dat"));
      ASSERT_EQ(RunIn(program, dir, Args(program, {"--atomic"})).status.code, 0);
      EXPECT_EQ(testsupport::ReadWholeFile(dir.path() + "/out.dat"), converted);
      EXPECT_EQ(testsupport::ReadWholeFile(dir.path() + "/other.dat"), converted);
      EXPECT_TRUE(TempFiles(dir.path()).empty());
    }
    {
      SCOPED_TRACE(std::string(program) + ": a FIFO is written straight into and stays a FIFO");
      ptydriver::TempDir dir;
      dir.WriteFile("in.dat", InputOf(program));
      ASSERT_TRUE(testsupport::MakeFifo(dir.path() + "/out.dat"));
      const int reader = testsupport::OpenReadWrite(dir.path() + "/out.dat");
      ASSERT_GE(reader, 0);
      ASSERT_EQ(RunIn(program, dir, Args(program, {"--atomic"})).status.code, 0);
      std::string got(converted.size() + 100, '\0');
      const long long n = read(reader, got.data(), got.size());
      got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      testsupport::CloseDescriptor(reader);
      EXPECT_EQ(got, converted);
      struct stat st {};
      ASSERT_EQ(lstat((dir.path() + "/out.dat").c_str(), &st), 0);
      EXPECT_TRUE(S_ISFIFO(st.st_mode));
      EXPECT_TRUE(TempFiles(dir.path()).empty());
    }
    {
      SCOPED_TRACE(std::string(program) + ": - is standard output");
      ptydriver::TempDir dir;
      dir.WriteFile("in.dat", InputOf(program));
      std::vector<std::string> args = Args(program, {"--atomic"});
      args[1] = "-";
      const ptydriver::PipedResult r = RunIn(program, dir, args);
      EXPECT_EQ(r.status.code, 0);
      EXPECT_EQ(r.output, converted);
      EXPECT_TRUE(TempFiles(dir.path()).empty());
    }
  }
}

// Ends that come before the run is complete, with the input in a file.
TEST(AtomicOutput, ARefusedInputOrAFailedWriteLeavesTheOldFile) {
  std::string big;
  while (big.size() < 400000) big += "  .5\r\n-7.\r\n";
  std::string big_plot = "4\r\n4000\r\n";
  for (int i = 0; i < 16000; ++i) big_plot += "5\r\n";
  const struct {
    const char* program;
    std::string input;
    const char* type;      // rondelay's output type
    long long size_limit;  // ulimit -f, or -1
    int code;
    const char* why;
  } kEnds[] = {
      {RONDELAY_PATH, "0\r\n3\r\n", "0", -1, 1, "a header with no lines is refused"},
      {RONDELAY_PATH, "1\r\n3\r\n1\r\nx\r\n3\r\n", "0", -1, 1, "an invalid data line"},
      {RONDELAY_PATH, "1\r\n3\r\n1\r\n0\r\n3\r\n", "2", -1, 207, "the logarithm of zero"},
      {RONDELAY_PATH, big_plot, "0", 100000, 162, "a write past the file size limit"},
      {NUMFIX_PATH, big, "0", 100000, 162, "a write past the file size limit"},
  };
  for (const auto& end : kEnds) {
    SCOPED_TRACE(std::string(end.program) + ": " + end.why);
    ptydriver::TempDir dir;
    dir.WriteFile("in.dat", end.input);
    dir.WriteFile("out.dat", kOld);
    const testsupport::Snapshot before = testsupport::TakeSnapshot(dir.path());
    std::vector<std::string> args = Args(end.program, {"--atomic"});
    if (std::string(end.program) == RONDELAY_PATH) args[2] = end.type;
    testsupport::ChildRequest request;
    request.argv = {end.program};
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.folder = dir.path();
    request.file_size_limit = end.size_limit;
    request.file_size_signal = true;
    const testsupport::ChildResult r = testsupport::RunChild(request);
    EXPECT_EQ(r.exit_code, end.code) << r.output << r.errors;
    EXPECT_TRUE(testsupport::TakeSnapshot(dir.path()) == before) << "the folder changed";
  }
}

// Ends that come mid-run, with the input a FIFO the test feeds: H at the
// menu, Ctrl-C, SIGTERM and SIGHUP leave the old file and no temporary
// file; SIGKILL leaves the old file and the temporary file, .out.dat.*.tmp.
TEST(AtomicOutput, EveryStopMidRunLeavesTheOldFile) {
  enum class Stop { kHalt, kCtrlC, kTerm, kHup, kKill };
  const struct {
    Stop stop;
    const char* why;
  } kStops[] = {
      {Stop::kHalt, "H at the interrupt menu"}, {Stop::kCtrlC, "Ctrl-C"}, {Stop::kTerm, "SIGTERM"},
      {Stop::kHup, "SIGHUP"},                   {Stop::kKill, "SIGKILL"},
  };
  for (const char* program : kPrograms) {
    const bool rondelay = std::string(program) == RONDELAY_PATH;
    // The first lines, then (for the menu) the rest of rondelay's first curve.
    const std::string first = rondelay ? "2\r\n3\r\n1\r\n2\r\n" : "  .5\r\n";
    const std::string then = rondelay ? "3\r\n" : "7.\r\n";
    for (const auto& stop : kStops) {
      SCOPED_TRACE(std::string(program) + ": " + stop.why);
      FifoRun run;
      run.dir.WriteFile("out.dat", kOld);
      ASSERT_TRUE(run.Start(program, Args(program, {"--atomic"}), first));
      const testsupport::Snapshot before = testsupport::Without(run.before, "/in.dat");
      ASSERT_EQ(TempFiles(run.dir.path()).size(), 1u) << "no temporary file while running";
      switch (stop.stop) {
        case Stop::kHalt:
          run.p.Type("x");
          run.p.ReadFor(100);
          ASSERT_TRUE(run.Feed(then));
          ASSERT_TRUE(run.p.WaitFor(kMenu)) << run.p.Output();
          run.p.Type("h");
          EXPECT_EQ(run.p.Wait().code, 1);
          break;
        case Stop::kCtrlC:
          run.p.Type("\x03");
          EXPECT_EQ(run.p.Wait().code, 255);
          break;
        case Stop::kTerm:
          run.p.Signal(SIGTERM);
          EXPECT_EQ(run.p.Wait().signal, SIGTERM);
          break;
        case Stop::kHup:
          run.p.Signal(SIGHUP);
          EXPECT_EQ(run.p.Wait().signal, SIGHUP);
          break;
        case Stop::kKill:
          run.p.Signal(SIGKILL);
          EXPECT_EQ(run.p.Wait().signal, SIGKILL);
          break;
      }
      testsupport::Snapshot after = testsupport::Without(testsupport::TakeSnapshot(run.dir.path()), "/in.dat");
      EXPECT_EQ(testsupport::ReadWholeFile(run.dir.path() + "/out.dat"), kOld);
      if (stop.stop == Stop::kKill) {
        const std::vector<std::string> left = TempFiles(run.dir.path());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(std::regex_match(left[0], std::regex("\\.out\\.dat\\.[0-9a-f]{6}\\.tmp"))) << left[0];
        after.erase("/" + left[0]);
      }
      EXPECT_TRUE(after == before) << "the folder changed";
    }
  }
}

// A file system that fills up (a 64 KiB tmpfs, where mounting is allowed):
// run-time error 101, the old file as it was, no temporary file.
TEST(AtomicOutput, AFullDiskLeavesTheOldFile) {
  ptydriver::TempDir dir;
  const std::string disk = dir.path() + "/disk";
  ASSERT_TRUE(testsupport::MakeFolder(disk, 0700));
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs could be mounted here (" << std::strerror(errno) << "): a full disk is not tried";
  }
  std::string lines;
  while (lines.size() < 300000) lines += "  .5\r\n-7.\r\n";
  std::string plot = "10\r\n4000\r\n";
  for (int i = 0; i < 40000; ++i) plot += "5\r\n";
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const bool rondelay = std::string(program) == RONDELAY_PATH;
    dir.WriteFile("in.dat", rondelay ? plot : lines);
    dir.WriteFile("disk/out.dat", kOld);
    std::vector<std::string> args = Args(program, {"--atomic"});
    args[1] = "disk/out";
    const ptydriver::PipedResult r = RunIn(program, dir, args);
    EXPECT_EQ(r.status.code, 101) << r.output;
    EXPECT_EQ(testsupport::ReadWholeFile(disk + "/out.dat"), kOld);
    EXPECT_TRUE(TempFiles(disk).empty());
  }
  umount(disk.c_str());
}

}  // namespace
