// Both programs write their output in large blocks but must leave it, at
// every stop before the close, exactly as writing a block at a time left
// it (128 bytes for the converter, 16384 for the fixer): the bytes written
// so far cut to whole blocks. Each row stops a run when it has written a
// known number of bytes, near a block edge or far beyond the 1 MiB of the
// large blocks; the expected file is the complete run's output cut there.
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fifo_snapshot.h"
#include "tests/support/process.h"
#include "ptydriver.h"

namespace {

using testsupport::FifoRun;

constexpr const char* kMenu = "Enter option: D = Exit to DOS shell\r\n";

// A plot file of `curves` curves of `points` values 1..7 whose title and
// subtitle together hold `pad` characters (they move the stop's byte
// count one by one). Only the first `values` values are given, the one at
// `bad` (if any) replaced by bad_text.
std::string Plot(int curves, int points, int pad, long values, long bad = -1, const std::string& bad_text = "") {
  const int title = pad < 250 ? pad : 250;
  std::string text = "-1\r\n" + std::string(title, 't') + "\r\n" + std::string(pad - title, 's') + "\r\n" +
                     std::to_string(curves) + "\r\n" + std::to_string(points) + "\r\n";
  for (long i = 0; i < values; ++i) text += (i == bad ? bad_text : std::to_string(i % 7 + 1)) + "\r\n";
  return text;
}

// The offset after the first n lines of text.
std::size_t AfterLines(const std::string& text, long n) {
  std::size_t at = 0;
  for (long i = 0; i < n && at != std::string::npos; ++i) {
    at = text.find("\r\n", at);
    if (at != std::string::npos) at += 2;
  }
  return at == std::string::npos ? text.size() : at;
}

std::vector<std::string> RondelayArgs(const char* type) { return {"in", "out", type, "0", "1", "1", "0", "180"}; }

std::string RunWhole(const std::string& program, const std::vector<std::string>& args, const std::string& input) {
  ptydriver::TempDir dir;
  dir.WriteFile("in.dat", input);
  ptydriver::PipedResult r = ptydriver::RunPiped(program, ptydriver::LaunchOptions().Args(args).Cwd(dir.path()), "");
  EXPECT_EQ(r.status.code, 0) << r.output;
  return testsupport::ReadFile(dir.path() + "/out.dat");
}

void ExpectCut(const std::string& kept, const std::string& whole, std::size_t written, std::size_t block) {
  const std::size_t cut = written / block * block;
  EXPECT_EQ(kept.size(), cut) << written << " bytes written";
  EXPECT_TRUE(whole.compare(0, cut, kept) == 0) << "not the start of the whole output";
}

// A row: curve `complete` + 1 stops at its second value, after the given
// number of complete curves, when the converter has written `written` bytes
// (the header, the complete curves, the next curve's lead lines).
struct Size {
  int curves, points, pad, complete;
  std::size_t written;
};

const Size kRondelaySizes[] = {
    {2, 2, 106, 0, 127},         {2, 2, 107, 0, 128},         {2, 2, 108, 0, 129},
    {2, 326, 37, 1, 16383},      {2, 326, 38, 1, 16384},      {2, 326, 39, 1, 16385},
    {7, 3494, 207, 6, 1048575},  {7, 3494, 208, 6, 1048576},  {7, 3494, 209, 6, 1048577},
    {26, 4000, 10, 25, 5000634},
};

TEST(StopsKeepWholeBlocks, RondelayHaltsAndRunTimeErrors) {
  struct Stop {
    const char* type;
    const char* bad;  // nullptr: the file ends after the bad value's place
    int code;
    const char* why;
  };
  const Stop stops[] = {
      {"0", "abc", 1, "an invalid data line"},
      {"0", nullptr, 1, "the data file ends early"},
      {"0", "1e4000", 205, "error 205 mid-run (a radius beyond the double range)"},
      {"2", "0", 207, "error 207 mid-run (the logarithm of zero)"},
  };
  for (const Size& size : kRondelaySizes) {
    const long total = static_cast<long>(size.curves) * size.points;
    const long bad = static_cast<long>(size.complete) * size.points + 1;
    for (const Stop& stop : stops) {
      SCOPED_TRACE(std::string(stop.why) + " after " + std::to_string(size.written) + " bytes");
      const std::string whole = RunWhole(RONDELAY_PATH, RondelayArgs(stop.type), Plot(size.curves, size.points, size.pad, total));
      ASSERT_EQ(AfterLines(whole, 7 + 2L * size.complete * size.points + 4L * size.complete), size.written);
      ptydriver::TempDir dir;
      dir.WriteFile("in.dat", stop.bad == nullptr ? Plot(size.curves, size.points, size.pad, bad)
                                                  : Plot(size.curves, size.points, size.pad, total, bad, stop.bad));
      ptydriver::PipedResult r =
          ptydriver::RunPiped(RONDELAY_PATH, ptydriver::LaunchOptions().Args(RondelayArgs(stop.type)).Cwd(dir.path()), "");
      EXPECT_EQ(r.status.code, stop.code) << r.output;
      ExpectCut(testsupport::ReadFile(dir.path() + "/out.dat"), whole, size.written, 128);
    }
  }
}

// SIGTERM while the converter waits for the rest of a curve, and H at the
// interrupt menu, which comes at the next curve.
TEST(StopsKeepWholeBlocks, RondelaySigtermAndHaltAtTheMenu) {
  for (const Size& size : kRondelaySizes) {
    SCOPED_TRACE(std::to_string(size.written) + " bytes");
    const long total = static_cast<long>(size.curves) * size.points;
    const long fed = static_cast<long>(size.complete) * size.points + 1;
    const std::string input = Plot(size.curves, size.points, size.pad, total);
    const std::string whole = RunWhole(RONDELAY_PATH, RondelayArgs("0"), input);
    const std::size_t head = AfterLines(input, 5 + fed);
    {
      FifoRun run;
      ASSERT_TRUE(run.Start(RONDELAY_PATH, RondelayArgs("0"), input.substr(0, head)));
      run.p.ReadFor(300);
      run.p.Signal(SIGTERM);
      EXPECT_EQ(run.p.Wait().signal, SIGTERM);
      ExpectCut(testsupport::ReadFile(run.dir.path() + "/out.dat"), whole, size.written, 128);
    }
    {
      // One curve more, so that a next curve, and the menu before it, comes.
      const std::string longer = Plot(size.curves + 1, size.points, size.pad, total + size.points);
      const std::string longer_whole = RunWhole(RONDELAY_PATH, RondelayArgs("0"), longer);
      FifoRun run;
      ASSERT_TRUE(run.Start(RONDELAY_PATH, RondelayArgs("0"), longer.substr(0, head)));
      run.p.Type("x");
      run.p.ReadFor(100);
      // The rest of the curve: the menu comes before the next one's lines.
      ASSERT_TRUE(run.Feed(longer.substr(head, AfterLines(longer, 5 + fed + size.points - 1) - head)));
      ASSERT_TRUE(run.p.WaitFor(kMenu)) << run.p.Output();
      run.p.Type("h");
      EXPECT_EQ(run.p.Wait().code, 1);
      const std::size_t written =
          AfterLines(longer_whole, 7 + 2L * (size.complete + 1) * size.points + 4L * size.complete);
      ExpectCut(testsupport::ReadFile(run.dir.path() + "/out.dat"), longer_whole, written, 128);
    }
  }
}

// The fixer on one long line of digits (copied as it is) of written - 2
// characters and its line end: SIGTERM while it waits for the next line,
// and H at the menu, which comes before that line is copied.
TEST(StopsKeepWholeBlocks, NumfixSigtermAndHaltAtTheMenu) {
  for (std::size_t written : {std::size_t{127}, std::size_t{16383}, std::size_t{16384}, std::size_t{16385},
                              std::size_t{1048575}, std::size_t{1048576}, std::size_t{1048577},
                              std::size_t{5000000}}) {
    SCOPED_TRACE(std::to_string(written) + " bytes");
    const std::string line = std::string(written - 2, '1') + "\r\n";
    const std::string whole = line + "2\r\n";
    {
      FifoRun run;
      ASSERT_TRUE(run.Start(NUMFIX_PATH, {"in", "out"}, line));
      run.p.ReadFor(300);
      run.p.Signal(SIGTERM);
      EXPECT_EQ(run.p.Wait().signal, SIGTERM);
      ExpectCut(testsupport::ReadFile(run.dir.path() + "/out.dat"), whole, written, 16384);
    }
    {
      FifoRun run;
      ASSERT_TRUE(run.Start(NUMFIX_PATH, {"in", "out"}, line));
      run.p.Type("x");
      run.p.ReadFor(100);
      ASSERT_TRUE(run.Feed("2\r\n"));
      ASSERT_TRUE(run.p.WaitFor(kMenu)) << run.p.Output();
      run.p.Type("h");
      EXPECT_EQ(run.p.Wait().code, 1);
      ExpectCut(testsupport::ReadFile(run.dir.path() + "/out.dat"), whole, written, 16384);
    }
  }
}

// A file system that fills up: a 64 KiB tmpfs (made only where mounting is
// allowed, as root). The 1 MiB write fails part way; the run still ends
// with run-time error 101, never with success, and the file holds what
// fitted.
TEST(StopsKeepWholeBlocks, AFullFileSystemStillEndsWith101) {
  ptydriver::TempDir dir;
  const std::string disk = dir.path() + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0700), 0);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "no tmpfs could be mounted here (" << std::strerror(errno) << "): a full disk is not tried";
  }
  struct Case {
    const char* program;
    std::vector<std::string> args;
    std::string input;
  };
  std::string lines;
  while (lines.size() < 3000000) lines += "  .5\r\n-7.\r\n";
  const Case cases[] = {
      {RONDELAY_PATH, {"in", "disk/out", "0", "0", "1", "1", "0", "360"}, Plot(40, 4096, 0, 40 * 4096)},
      {NUMFIX_PATH, {"in", "disk/out"}, lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    dir.WriteFile("in.dat", c.input);
    ptydriver::PipedResult r = ptydriver::RunPiped(c.program, ptydriver::LaunchOptions().Args(c.args).Cwd(dir.path()), "");
    EXPECT_EQ(r.status.code, 101);
    EXPECT_TRUE(std::regex_match(r.output, std::regex("Runtime error 101 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n"))) << r.output;
    EXPECT_EQ(testsupport::ReadFile(disk + "/out.dat").size(), 65536u);
    unlink((disk + "/out.dat").c_str());
  }
  umount(disk.c_str());
}

// The programs as run in a folder holding in.dat, with limits on the child.
struct LimitedRun {
  const char* program;
  std::vector<std::string> args;
  std::string input;
  std::size_t block;
};

// Runs that write about bytes of output (at least 300000).
std::vector<LimitedRun> LimitedRuns(std::size_t bytes) {
  std::string lines;
  while (lines.size() < bytes) lines += "  .5\r\n-7.\r\n";
  const int curves = static_cast<int>(bytes / 200000) + 1;
  return {
      {RONDELAY_PATH, {"in", "out", "0", "0", "1", "1", "0", "360"}, Plot(curves, 4000, 0, curves * 4000L), 128},
      {NUMFIX_PATH, {"in", "out"}, lines, 16384},
  };
}

testsupport::ChildResult RunLimited(const LimitedRun& run, const ptydriver::TempDir& dir, long long memory_limit,
                                    long long file_size_limit) {
  testsupport::ChildRequest request;
  request.argv = {run.program};
  request.argv.insert(request.argv.end(), run.args.begin(), run.args.end());
  request.folder = dir.path();
  request.memory_limit = memory_limit;
  request.file_size_limit = file_size_limit;
  request.file_size_signal = true;  // as a shell's ulimit -f leaves it
  request.core_files = false;
  request.time_limit_seconds = 30;
  return testsupport::RunChild(request);
}

// An address space too small for the run (ulimit -v), from 4 MB to 16 MB
// in steps of 64 KiB: the run cannot start (the loader says so, 127), or
// it is whole (0), or an allocation fails and it ends with run-time error
// 203, the output holding complete blocks of the whole run's output; never
// an abort or another signal.
TEST(StopsKeepWholeBlocks, TooLittleMemoryIsRunTimeError203) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address space limit";
#endif
  for (const LimitedRun& run : LimitedRuns(300000)) {
    SCOPED_TRACE(run.program);
    const std::string whole = RunWhole(run.program, run.args, run.input);
    int whole_runs = 0;
    int out_of_memory = 0;
    for (long long kib = 4096; kib <= 12288; kib += 64) {
      SCOPED_TRACE("ulimit -v " + std::to_string(kib));
      ptydriver::TempDir dir;
      dir.WriteFile("in.dat", run.input);
      const testsupport::ChildResult r = RunLimited(run, dir, kib * 1024, -1);
      EXPECT_EQ(r.signal_number, 0) << r.output << r.errors;
      if (r.exit_code == 127) continue;  // not started: the loader found no room
      const std::string kept = testsupport::ReadFile(dir.path() + "/out.dat");
      if (r.exit_code == 0) {
        ++whole_runs;
        EXPECT_TRUE(kept == whole) << "a whole run with another output";
        continue;
      }
      ++out_of_memory;
      EXPECT_EQ(r.exit_code, 203) << r.output << r.errors;
      EXPECT_TRUE(std::regex_match(r.output, std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
          << r.output << r.errors;
      EXPECT_EQ(kept.size() % run.block, 0u);
      EXPECT_TRUE(whole.compare(0, kept.size(), kept) == 0) << "not the start of the whole output";
    }
    EXPECT_GT(whole_runs, 0) << "no limit let the run through";
    // The converter allocates its label records: some limit lets it start
    // and refuses them.
    if (run.block == 128) {
      EXPECT_GT(out_of_memory, 0) << "no limit made an allocation fail";
    }
  }
}

// A file size limit (ulimit -f, SIGXFSZ with its default action): the
// write that meets it fails with EFBIG, run-time error 162 (an error of no
// other kind), whether it is the write that stops at the limit (the rest
// is written again and refused) or one that starts there, and the file
// holds what fitted, as written.
TEST(StopsKeepWholeBlocks, AFileSizeLimitIsRunTimeError162) {
  for (const LimitedRun& run : LimitedRuns(3000000)) {
    const std::string whole = RunWhole(run.program, run.args, run.input);
    for (long long limit : {100000LL, 600000LL, 1048576LL, 1500000LL}) {
      SCOPED_TRACE(std::string(run.program) + ", ulimit -f of " + std::to_string(limit) + " bytes");
      ASSERT_GT(whole.size(), static_cast<std::size_t>(limit));
      ptydriver::TempDir dir;
      dir.WriteFile("in.dat", run.input);
      const testsupport::ChildResult r = RunLimited(run, dir, -1, limit);
      EXPECT_EQ(r.exit_code, 162) << r.output << r.errors << " signal " << r.signal_number;
      EXPECT_TRUE(std::regex_match(r.output, std::regex("Runtime error 162 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
          << r.output;
      const std::string kept = testsupport::ReadFile(dir.path() + "/out.dat");
      EXPECT_EQ(kept.size(), static_cast<std::size_t>(limit));
      EXPECT_TRUE(whole.compare(0, kept.size(), kept) == 0) << "not the start of the whole output";
    }
  }
}

}  // namespace
