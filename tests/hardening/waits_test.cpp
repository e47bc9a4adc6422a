// Waits that only a stop can end, and what the stop leaves: a FIFO with no
// partner (an input with no writer, an output with no reader), a FIFO whose
// reader takes nothing or takes a block in part, two signals in a row, and
// a program started with its standard streams closed.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "ptydriver.h"

namespace {

using Clock = std::chrono::steady_clock;

// A plot file of two curves of 4000 values (about 400 KB converted), and
// numfix lines giving 400 KB: both more than a FIFO holds.
std::string BigPlot() {
  std::string text = "2\r\n4000\r\n";
  for (int i = 0; i < 8000; ++i) text += std::to_string(i % 7 + 1) + "\r\n";
  return text;
}

std::string BigLines() {
  std::string text;
  while (text.size() < 400000) text += "  .5\r\n-7.\r\n";
  return text;
}

std::vector<std::string> RondelayArgs() { return {"in", "out", "0", "0", "1", "1", "0", "180", "-f"}; }

// What the program writes into a regular out.dat from in.dat.
std::string WholeOutput(const char* program, const std::vector<std::string>& args, const std::string& input) {
  ptydriver::TempDir dir;
  dir.WriteFile("in.dat", input);
  const ptydriver::PipedResult r = ptydriver::RunPiped(program, ptydriver::LaunchOptions().Args(args).Cwd(dir.path()), "");
  EXPECT_EQ(r.status.code, 0) << r.output;
  return testsupport::ReadWholeFile(dir.path() + "/out.dat");
}

// The reading end of out.dat, a FIFO, held by the test without reading.
struct SilentReader {
  int fd = -1;
  explicit SilentReader(const std::string& fifo) : fd(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~SilentReader() {
    if (fd >= 0) close(fd);
  }
  int Queued() const {
    int queued = 0;
    return ioctl(fd, FIONREAD, &queued) == 0 ? queued : -1;
  }
  // Waits until the FIFO holds at least count bytes (the writer is then
  // blocked in a write when count is the FIFO's size).
  bool WaitQueued(int count) const {
    for (int i = 0; i < 5000; ++i) {
      if (Queued() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  std::string Take(std::size_t most) const {
    std::string got(most, '\0');
    const ssize_t n = read(fd, got.data(), most);
    got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return got;
  }
  // Everything until the writer has gone and the FIFO is empty.
  std::string TakeAll() const {
    std::string got;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    char chunk[65536];
    while (Clock::now() < deadline) {
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n == 0) break;
      if (n > 0) {
        got.append(chunk, static_cast<std::size_t>(n));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return got;
  }
};

constexpr int kFifoSize = 65536;  // what a FIFO holds by default on Linux
constexpr std::size_t kNumfixBlock = 16384;

// numfix copying in.dat into the FIFO out.dat, whose reader (the test) took
// half a block once the FIFO was full: the write of the fifth block has got
// that half in and waits with the other half.
struct HalfBlockRun {
  ptydriver::TempDir dir;
  std::unique_ptr<SilentReader> reader;
  ptydriver::PtyProcess p;
  std::string got;  // what the reader took so far

  bool Start(const std::string& input) {
    dir.WriteFile("in.dat", input);
    const std::string fifo = dir.path() + "/out.dat";
    if (!testsupport::MakeFifo(fifo)) return false;
    reader = std::make_unique<SilentReader>(fifo);
    if (!p.Start(NUMFIX_PATH, ptydriver::LaunchOptions().Args({"in", "out"}).Cwd(dir.path()))) return false;
    if (!reader->WaitQueued(kFifoSize)) return false;
    got = reader->Take(kNumfixBlock / 2);
    return got.size() == kNumfixBlock / 2 && reader->WaitQueued(kFifoSize);
  }
};

enum class Stop { kCtrlC, kTerm };

// Ctrl-C typed at the terminal ends with ^C and 255; SIGTERM by itself.
void StopAndExpectTheEnd(ptydriver::PtyProcess& p, Stop stop) {
  if (stop == Stop::kCtrlC) {
    p.Type("\x03");
  } else {
    p.Signal(SIGTERM);
  }
  const ptydriver::ExitStatus s = p.Wait(8000);
  EXPECT_FALSE(s.timed_out) << "the wait did not end";
  if (stop == Stop::kCtrlC) {
    EXPECT_EQ(s.code, 255);
    EXPECT_NE(p.Output().find("^C"), std::string::npos) << p.Output();
  } else {
    EXPECT_EQ(s.signal, SIGTERM);
  }
}

// Each wait for a FIFO's partner ends on Ctrl-C (255) and on SIGTERM (by
// that signal), leaving no output (an input never opened) or, for a reader
// that takes nothing, whole blocks of the output.
TEST(FifoWaits, CtrlCAndSigtermEndEveryWait) {
  enum class Fifo { kInputWithoutWriter, kOutputWithoutReader, kOutputWithSilentReader };
  const struct {
    const char* program;
    Fifo fifo;
    std::size_t block;
    const char* why;
  } kWaits[] = {
      {NUMFIX_PATH, Fifo::kInputWithoutWriter, 16384, "numfix: the input's open waits for a writer"},
      {RONDELAY_PATH, Fifo::kInputWithoutWriter, 128, "rondelay: the input's open waits for a writer"},
      {NUMFIX_PATH, Fifo::kOutputWithoutReader, 16384, "numfix: the output's open waits for a reader"},
      {RONDELAY_PATH, Fifo::kOutputWithoutReader, 128, "rondelay: the output's open waits for a reader"},
      {NUMFIX_PATH, Fifo::kOutputWithSilentReader, 16384, "numfix: a write waits for room"},
      {RONDELAY_PATH, Fifo::kOutputWithSilentReader, 128, "rondelay: a write waits for room"},
  };
  for (const auto& wait : kWaits) {
    const bool numfix = std::string(wait.program) == NUMFIX_PATH;
    const std::vector<std::string> args = numfix ? std::vector<std::string>{"in", "out"} : RondelayArgs();
    const std::string input = numfix ? BigLines() : BigPlot();
    const std::string whole = WholeOutput(wait.program, args, input);
    for (Stop stop : {Stop::kCtrlC, Stop::kTerm}) {
      SCOPED_TRACE(std::string(wait.why) + (stop == Stop::kCtrlC ? ", Ctrl-C" : ", SIGTERM"));
      ptydriver::TempDir dir;
      const std::string fifo = dir.path() + (wait.fifo == Fifo::kInputWithoutWriter ? "/in.dat" : "/out.dat");
      ASSERT_TRUE(testsupport::MakeFifo(fifo));
      if (wait.fifo != Fifo::kInputWithoutWriter) dir.WriteFile("in.dat", input);
      std::unique_ptr<SilentReader> reader;
      if (wait.fifo == Fifo::kOutputWithSilentReader) reader = std::make_unique<SilentReader>(fifo);
      ptydriver::PtyProcess p;
      ASSERT_TRUE(p.Start(wait.program, ptydriver::LaunchOptions().Args(args).Cwd(dir.path())));
      if (reader) {
        ASSERT_TRUE(reader->WaitQueued(kFifoSize)) << "the FIFO did not fill";
      }
      p.ReadFor(300);
      ASSERT_TRUE(p.Running());
      StopAndExpectTheEnd(p, stop);
      if (wait.fifo == Fifo::kInputWithoutWriter) {
        EXPECT_EQ(testsupport::FileSize(dir.path() + "/out.dat"), -1) << "an output without an input";
      }
      if (reader) {
        const std::string got = reader->TakeAll();
        EXPECT_EQ(got.size() % wait.block, 0u) << got.size() << " bytes: a block cut short";
        EXPECT_GE(got.size(), static_cast<std::size_t>(kFifoSize) - wait.block);
        EXPECT_TRUE(whole.compare(0, got.size(), got) == 0) << "not the start of the whole output";
      }
    }
  }
}

// numfix's 16384-byte block half taken by a slow reader when the stop
// comes: the stop completes the block while the reader goes on taking, so
// the reader gets whole blocks; a reader that takes nothing more leaves the
// stop waiting about 2 s, then it ends anyway and the reader has the whole
// blocks and the part of the next that it had room for.
TEST(FifoWaits, AStopCompletesTheBlockAPipeHasInPart) {
  const std::string input = BigLines();
  const std::string whole = WholeOutput(NUMFIX_PATH, {"in", "out"}, input);
  constexpr std::size_t kBlock = kNumfixBlock;
  for (bool reader_goes_on : {true, false}) {
    for (Stop stop : {Stop::kCtrlC, Stop::kTerm}) {
      SCOPED_TRACE(std::string(reader_goes_on ? "the reader goes on" : "the reader takes nothing more") +
                   (stop == Stop::kCtrlC ? ", Ctrl-C" : ", SIGTERM"));
      HalfBlockRun run;
      ASSERT_TRUE(run.Start(input));
      ptydriver::PtyProcess& p = run.p;
      const SilentReader& reader = *run.reader;
      std::string& got = run.got;
      p.ReadFor(100);
      const auto stopped_at = Clock::now();
      if (stop == Stop::kCtrlC) {
        p.Type("\x03");
      } else {
        p.Signal(SIGTERM);
      }
      if (reader_goes_on) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        got += reader.TakeAll();
      }
      const ptydriver::ExitStatus s = p.Wait(8000);
      const double seconds = std::chrono::duration<double>(Clock::now() - stopped_at).count();
      EXPECT_FALSE(s.timed_out);
      if (stop == Stop::kCtrlC) {
        EXPECT_EQ(s.code, 255);
      } else {
        EXPECT_EQ(s.signal, SIGTERM);
      }
      if (!reader_goes_on) {
        EXPECT_GT(seconds, 1.5) << "the stop did not wait for the reader";
        got += reader.TakeAll();
        EXPECT_EQ(got.size(), static_cast<std::size_t>(kFifoSize) + kBlock / 2)
            << "the whole blocks and the half the reader had room for";
      } else {
        EXPECT_EQ(got.size() % kBlock, 0u) << got.size() << " bytes: a block cut short";
        EXPECT_GE(got.size(), static_cast<std::size_t>(kFifoSize) + kBlock);
      }
      EXPECT_TRUE(whole.compare(0, got.size(), got) == 0) << "not the start of the whole output";
    }
  }
}

// Two signals while a block waits for a FIFO's reader: the first decides
// how the run ends, and the block reaches the reader whole, once.
TEST(FifoWaits, TheFirstOfTwoSignalsDecides) {
  const struct {
    int first, second, ends_by;
    const char* why;
  } kPairs[] = {
      {SIGTERM, SIGHUP, SIGTERM, "TERM then HUP: HUP, the lower number, would be delivered first"},
      {SIGHUP, SIGTERM, SIGHUP, "HUP then TERM"},
      {SIGPIPE, SIGHUP, SIGPIPE, "PIPE then HUP"},
      {SIGTERM, SIGINT, SIGTERM, "TERM then Ctrl-C"},
      {SIGINT, SIGTERM, SIGTERM, "Ctrl-C then TERM: Ctrl-C is acted on after the write, TERM ends it first"},
  };
  const std::string input = BigLines();
  const std::string whole = WholeOutput(NUMFIX_PATH, {"in", "out"}, input);
  for (const auto& pair : kPairs) {
    SCOPED_TRACE(pair.why);
    HalfBlockRun run;
    ASSERT_TRUE(run.Start(input));
    ptydriver::PtyProcess& p = run.p;
    std::string& got = run.got;
    // Each signal taken before the next is sent: their order is known.
    EXPECT_TRUE(testsupport::SendSignalAndWaitTaken(p.pid(), pair.first, 1000)) << "the first signal was held back";
    testsupport::SendSignalAndWaitTaken(p.pid(), pair.second, 1000);  // the run may have ended by the first
    got += run.reader->TakeAll();
    const ptydriver::ExitStatus s = p.Wait(8000);
    EXPECT_EQ(s.signal, pair.ends_by) << "exit code " << s.code;
    EXPECT_EQ(got.size() % 16384, 0u) << got.size() << " bytes: a block cut short";
    EXPECT_TRUE(whole.compare(0, got.size(), got) == 0) << "not the start of the whole output";
  }
}

// Started with standard input or output closed, a program's files would
// take descriptors 0 and 1 and its console lines would land in the output
// file. They are opened on /dev/null instead: the output holds what a run
// with the streams open leaves, whatever is closed.
TEST(ClosedStandardStreams, ConsoleTextNeverReachesTheOutputFile) {
  const struct {
    std::string input;
    const char* type;
    int code;
    const char* why;
  } kRuns[] = {
      {"1\r\n3\r\n1\r\nx\r\n3\r\n", "0", 1, "an invalid data line: its message and the halt"},
      {"1\r\n3\r\n1\r\n0\r\n3\r\n", "2", 207, "the logarithm of zero: a run-time error line"},
      {"1\r\n3\r\n1\r\n2\r\n3\r\n", "0", 0, "a complete run"},
  };
  const char* const kClosings[] = {"<&- >&-", ">&-", "<&-", "<&- >&- 2>&-"};
  for (const auto& run : kRuns) {
    const std::vector<std::string> args = {"in", "out", run.type, "0", "1", "1", "0", "180"};
    ptydriver::TempDir open_dir;
    open_dir.WriteFile("in.dat", run.input);
    const ptydriver::PipedResult open_run =
        ptydriver::RunPiped(RONDELAY_PATH, ptydriver::LaunchOptions().Args(args).Cwd(open_dir.path()), "");
    ASSERT_EQ(open_run.status.code, run.code) << open_run.output;
    const std::string expected = testsupport::ReadWholeFile(open_dir.path() + "/out.dat", "<missing>");
    for (const char* closing : kClosings) {
      SCOPED_TRACE(std::string(run.why) + ", started with " + closing);
      ptydriver::TempDir dir;
      dir.WriteFile("in.dat", run.input);
      testsupport::ChildRequest request;
      request.argv = {"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + closing, RONDELAY_PATH};
      request.argv.insert(request.argv.end(), args.begin(), args.end());
      request.folder = dir.path();
      const testsupport::ChildResult r = testsupport::RunChild(request);
      EXPECT_EQ(r.exit_code, run.code) << r.errors;
      EXPECT_EQ(testsupport::ReadWholeFile(dir.path() + "/out.dat", "<missing>"), expected);
    }
  }
}

}  // namespace
