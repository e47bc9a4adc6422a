// How a program ends: the run-time error line and its location, exit codes,
// floating-point traps, the break key, lost file buffers, and the console
// whose input has ended. The endings run in a child process (child.cpp).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "helpers.h"
#include "runtime/termination.h"
#include "textnum/extended.h"
#include "tests/support/x87.h"

using files_test::ChildResult;
using files_test::RunChild;

namespace {

// The exact line a refused end of console input writes; two tests append it to their expected
// output.
const char kEndOfInputLine[] = "Error: end of input reached while a value was expected.  Program halted.\n";

TEST(RuntimeErrorLine, ThreeDigitsAndTwoHexWords) {
  struct Case {
    int number;
    std::uint32_t offset;
    const char* line;
  };
  // The number keeps its low 8 bits, so 261 gives 005 and 1000 gives 232. The offset is split into
  // its high and low 16 bits, so 0x00012A3C is written as 0001:2A3C.
  const std::vector<Case> table = {
      {2, 0x00012A3C, "Runtime error 002 at 0001:2A3C.\n"},     // leading zeros
      {106, 0, "Runtime error 106 at 0000:0000.\n"},
      {255, 0xFFFFFFFF, "Runtime error 255 at FFFF:FFFF.\n"},   // the longest
      {261, 0x0000ABCD, "Runtime error 005 at 0000:ABCD.\n"},   // only the low 8 bits
      {1000, 0x12345678, "Runtime error 232 at 1234:5678.\n"},
  };
  for (const Case& c : table) {
    // The longest line, for 255 at FFFF:FFFF, is 32 characters, which fits. The returned length is
    // used, so the test never relies on a terminating NUL.
    char out[40];
    int length = runtime::FormatRuntimeErrorLine(c.number, c.offset, out);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(length)), c.line);
  }
}

TEST(SoftwareArithmetic, TheVariableNamed87) {
  struct Case {
    const char* value;  // nullptr: not set
    bool software;
  };
  // Only a value whose first character is Y or y selects the coprocessor: " Y" and the empty value
  // mean software, as does any other value.
  const std::vector<Case> table = {
      {nullptr, false}, {"Y", false}, {"yes", false}, {"y", false},
      {"N", true},      {"", true},   {"1", true},    {" Y", true},
  };
  for (const Case& c : table) {
    if (c.value == nullptr) {
      // This changes the process's own environment; it is unset again after the loop so later
      // tests start without it.
      unsetenv("87");
    } else {
      setenv("87", c.value, 1);
    }
    EXPECT_EQ(runtime::SoftwareArithmetic(), c.software) << (c.value ? c.value : "(unset)");
  }
  unsetenv("87");
}

TEST(TryStoreAsDouble, RoundsToNearestAndFailsBeyondTheRange) {
  // This is DBL_MAX plus half its last unit. Since DBL_MAX's mantissa is odd, ties-to-even rounds
  // it up to infinity.
  const long double overflow = 0x1.fffffffffffff8p+1023L;  // first value that rounds to infinity
  struct Case {
    const char* why;
    long double value;
    double stored;
  };
  // 0x1p-1075 is half of the smallest subnormal, 0x1p-1074, and ties to the even 0. 1 + 2^-53 +
  // 2^-60 lies above the midpoint between 1 and 1 + 2^-52, so it rounds up.
  const std::vector<Case> table = {
      {"the largest double", DBL_MAX, DBL_MAX},
      {"just below the overflow threshold rounds down", std::nextafter(overflow, 0.0L), DBL_MAX},
      {"the same, negative", -std::nextafter(overflow, 0.0L), -DBL_MAX},
      {"below the smallest subnormal: 0", 1e-400L, 0.0},
      {"a subnormal", 0x1p-1073L, 0x1p-1073},
      {"half the smallest subnormal: ties to even, 0", 0x1p-1075L, 0.0},
      {"rounds to nearest", 1.0L + 0x1p-53L + 0x1p-60L, 1.0 + 0x1p-52},
      {"infinity passes", INFINITY, INFINITY},
  };
  for (const Case& c : table) {
    const runtime::StoredDouble stored = runtime::TryStoreAsDouble(x87::Ex(c.value));
    EXPECT_EQ(stored.value, c.stored) << c.why;
    EXPECT_TRUE(stored.outcome.done()) << c.why;
    // The language's own long double to double conversion serves as the reference for every
    // expected value.
    EXPECT_EQ(static_cast<double>(c.value), c.stored) << c.why << " (the x87's store)";
  }
  // NaN passes, and is checked with isnan because NaN never compares equal to itself.
  EXPECT_TRUE(std::isnan(runtime::TryStoreAsDouble(x87::Ex(NAN)).value));
  for (const long double beyond : {overflow, -overflow, 1e400L, -1e400L}) {
    const runtime::StoredDouble stored = runtime::TryStoreAsDouble(x87::Ex(beyond));
    // Half the value is printed in the message because the value itself is out of double range.
    EXPECT_EQ(stored.outcome.kind, runtime::Outcome::Kind::kRuntimeError) << static_cast<double>(beyond / 2);
    EXPECT_EQ(stored.outcome.code, 205);
    EXPECT_NE(stored.outcome.address, 0u) << "located at the caller";
  }
}

std::jmp_buf g_harness;
int g_hooked_code = -1;
// The hook records the code, then jumps back to EndInProcess's setjmp, so the ending call never
// returns and the process does not exit.
void CatchEnd(int code) {
  g_hooked_code = code;
  std::longjmp(g_harness, 1);
}

// Runs `end` with standard output captured and the hook set; returns the
// code the hook saw and what reached standard output.
std::pair<int, std::string> EndInProcess(void (*end)()) {
  // Standard output is saved and then redirected into a pipe. The pipe is read only after end
  // returns, so the output must fit in the pipe's buffer.
  int saved = dup(1);
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {-2, ""};
  dup2(pipe_fds[1], 1);
  g_hooked_code = -1;
  runtime::SetTerminationHook(CatchEnd);
  // setjmp returns 0 on the first pass, which runs end. The hook's longjmp returns 1, which skips
  // the call.
  if (setjmp(g_harness) == 0) end();
  // The hook is cleared before output is restored, so later tests end normally.
  runtime::SetTerminationHook(nullptr);
  dup2(saved, 1);
  close(saved);
  // The write end is closed so that read sees end of file once the captured bytes are drained.
  close(pipe_fds[1]);
  std::string out;
  char chunk[256];
  ssize_t n;
  while ((n = read(pipe_fds[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
  close(pipe_fds[0]);
  return {g_hooked_code, out};
}

TEST(TerminationHook, HarnessesGetTheExitCodeInsteadOfAnExit) {
  auto halt = EndInProcess([] { runtime::HaltProgram(3); });
  EXPECT_EQ(halt.first, 3);
  EXPECT_EQ(halt.second, "");
  auto error = EndInProcess([] { runtime::RaiseRuntimeError(106, 0); });
  EXPECT_EQ(error.first, 106);
  // The location depends on where the code sits, so only its form is checked.
  std::regex line("Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n");
  EXPECT_TRUE(std::regex_match(error.second, line)) << error.second;
}

// Parses the one line a run-time error leaves on standard output and checks
// that its location lies inside the child's function that failed.
void ExpectRuntimeError(const ChildResult& result, int number, const std::string& why) {
  char expected_number[8];
  // The number shown and the exit code both keep the low 8 bits, for example 261 & 0xFF = 5, which
  // prints as "005".
  std::snprintf(expected_number, sizeof expected_number, "%03d", number & 0xFF);
  std::smatch match;
  static const std::regex kLine("Runtime error (\\d{3}) at ([0-9A-F]{4}):([0-9A-F]{4})\\.\n");
  ASSERT_TRUE(std::regex_match(result.out, match, kLine)) << why << ": output [" << result.out << "]";
  EXPECT_EQ(match[1].str(), expected_number) << why;
  EXPECT_EQ(result.exit_code, number & 0xFF) << why;
  // The child writes "fn=" and the failing function's address in 8 hex digits to standard error.
  // The two hex words of the line are joined into one 32-bit location, so 0001:2A3C becomes
  // 0x00012A3C.
  std::size_t at = result.err.find("fn=");
  ASSERT_NE(at, std::string::npos) << why << ": " << result.err;
  unsigned long function = std::stoul(result.err.substr(at + 3, 8), nullptr, 16);
  unsigned long location = std::stoul(match[2].str() + match[3].str(), nullptr, 16);
  EXPECT_GE(location, function) << why;
  // The child's failing functions are small, but sanitizer instrumentation
  // makes them several times larger (0x54f bytes for one under ASan).
  EXPECT_LT(location, function + 0x1000) << why << ": not inside the failing function";
}

TEST(Endings, RuntimeErrorsNameTheNumberAndTheFailingCode) {
  files_test::ScratchDir dir;
  std::string bad_number = dir / "bad.dat";
  files_test::WriteWholeFile(bad_number, "abc\r\n");
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int number;
  };
  // The 87 variable picks the arithmetic: the logarithm of zero gives 207 on the coprocessor and
  // 200 in software, matching the values SoftwareArithmetic returns.
  const std::vector<Case> table = {
      {"an invalid number token, seen by IoErrorOutcome", {"invalid-number", bad_number}, {}, 106},
      {"a failed open, seen by IoErrorOutcome (the console write between is a no-op)",
       {"missing-file", dir / "missing.dat"}, {}, 2},
      {"an extended value beyond the double range stored as a double", {"store-overflow", "1e400"}, {}, 205},
      {"the same, negative", {"store-overflow", "-1e400"}, {}, 205},
      {"exactly the first value that rounds to infinity", {"store-overflow", "0x1.fffffffffffff8p+1023"}, {}, 205},
      {"0/0 in trapping arithmetic: invalid operation", {"zero-by-zero"}, {}, 207},
      {"1/0 in trapping arithmetic: division by zero", {"one-by-zero"}, {}, 200},
      {"1e4000 squared: beyond the extended range", {"overflow"}, {}, 205},
      {"the logarithm of zero on the coprocessor", {"log-of-zero"}, {}, 207},
      {"the logarithm of zero, 87=Y: the coprocessor", {"log-of-zero"}, {"87=Y"}, 207},
      {"the logarithm of zero in software (87=N)", {"log-of-zero"}, {"87=N"}, 200},
      {"the logarithm of zero in software (87 empty)", {"log-of-zero"}, {"87="}, 200},
      {"error 2 is written with leading zeros", {"error-here", "2"}, {}, 2},
      {"only the low 8 bits of the number", {"error-here", "261"}, {}, 5},
      {"an error returned as a value, ended by the caller", {"error-here-value", "205"}, {}, 205},
  };
  for (const Case& c : table) {
    ChildResult result = RunChild(c.args, "", c.environment);
    ExpectRuntimeError(result, c.number, c.why);
  }
}

TEST(Endings, HaltLosesExactlyTheUnwrittenBuffer) {
  files_test::ScratchDir dir;
  struct Case {
    long written;
    long buffer_size;
    long kept;
  };
  // kept is written rounded down to whole buffers. 300 bytes with a 128-byte buffer gives 300 /
  // 128 = 2 buffers, which is 256 bytes kept.
  const std::vector<Case> table = {
      {300, 128, 256},        // two whole buffers reached the disk, 44 bytes lost
      {127, 128, 0},          // nothing reached it
      {128, 128, 128},        // a full buffer goes out at once
      {20000, 16384, 16384},  // numfix's buffers
      {16383, 16384, 0},      // an early stop before 16384 bytes leaves the file empty
  };
  for (const Case& c : table) {
    std::string path = dir / "out.dat";
    ChildResult result =
        RunChild({"halt-buffer", path, std::to_string(c.written), std::to_string(c.buffer_size)});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    std::string expected;
    // The child writes the digits 0 to 9 over and over, so the expected file is the first kept of
    // them.
    for (long i = 0; i < c.kept; ++i) expected += static_cast<char>('0' + i % 10);
    EXPECT_EQ(files_test::ReadWholeFile(path), expected) << c.written << " bytes, buffer " << c.buffer_size;
  }
}

TEST(Endings, HaltExitCodesKeepTheLow8Bits) {
  // 256 + 3 exits with 3, since only the low 8 bits survive.
  for (int code : {0, 1, 255, 256 + 3}) {
    ChildResult result = RunChild({"exit", std::to_string(code)});
    EXPECT_EQ(result.exit_code, code & 0xFF);
    EXPECT_EQ(result.out, "");
  }
}

// An outcome is located once, where it was first found: a later Located
// (a caller further up) keeps that place; a refusal has no place.
TEST(Outcome, LocatedKeepsTheFirstAddress) {
  using runtime::Outcome;
  // The second line already has an address, 0x10, so Located keeps it and ignores 0x1234.
  EXPECT_EQ(Outcome::RuntimeError(106).Located(0x1234).address, 0x1234u);
  EXPECT_EQ(Outcome::RuntimeError(106, 0x10).Located(0x1234).address, 0x10u);
  // A break is located like an error, while a refusal and done never take an address.
  EXPECT_EQ(Outcome::Break().Located(0x1234).address, 0x1234u);
  EXPECT_EQ(Outcome::Refused(1, "no").Located(0x1234).address, 0u);
  EXPECT_EQ(Outcome::Done().Located(0x1234).address, 0u);
  EXPECT_TRUE(Outcome::Done().done());
  EXPECT_TRUE(Outcome::Refused(0, {}).ends()) << "a refusal with code 0 still ends the run";
  EXPECT_EQ(Outcome::Break().code, 255);
}

// The one end of a program: every kind of outcome, its text and exit code.
TEST(Endings, EndRunTurnsEachOutcomeIntoItsExit) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string out;
    int exit_code;
  };
  // 259 & 0xFF = 3, hence exit 3 for the second refusal.
  const std::vector<Case> table = {
      {"done: nothing written, 0", {"end-run", "done"}, "", 0},
      {"refused: the message and a line end", {"end-run", "refused", "1"}, "\nfirst line\nsecond line\n", 1},
      {"refused: the exit code's low 8 bits", {"end-run", "refused", "259"}, "\nfirst line\nsecond line\n", 3},
      {"refused without a message writes nothing", {"end-run", "refused-silent", "1"}, "", 1},
      {"break: ^C and 255", {"end-run", "break"}, "^C\n", 255},
  };
  for (const Case& c : table) {
    ChildResult result = RunChild(c.args);
    EXPECT_EQ(result.out, c.out) << c.why;
    EXPECT_EQ(result.exit_code, c.exit_code) << c.why << " " << result.err;
  }
  // 261 passes to ExpectRuntimeError unmasked, and it masks it to 5 itself.
  ExpectRuntimeError(RunChild({"end-run", "error", "106"}), 106, "a run-time error located at EndRun's caller");
  ExpectRuntimeError(RunChild({"end-run", "error", "261"}), 261, "a run-time error keeps the low 8 bits");
}

// The end of the console input is held as the pending stop: the read gives
// 0, later reads nothing and writes show nothing, the checks report it,
// and the end asked for (0) ends with its refusal (exit 1 and its line).
TEST(Endings, AConsoleStopIsHeldUntilTheRunEndsWithIt) {
  const std::string end_line = kEndOfInputLine;
  // Two typed lines give n=12 and n=34; the third read meets the end of input and holds the stop.
  const ChildResult result = RunChild({"pending-stops"}, "12\n34\n");
  EXPECT_EQ(result.out,
            "n=12\nn=34\nkind=1 code=1 [Error: end of input reached while a value was expected.  Program halted.]"
            " value=0\nread [], checked 1\n" + end_line);
  EXPECT_EQ(result.exit_code, 1) << result.err;
}

TEST(Endings, TheBreakKeyWritesCaretCAndEndsWith255) {
  for (const char* mode : {"break-write", "break-read"}) {
    bool sent = false;
    // The callback sees the output so far and the child's pid, and sends SIGINT once after "ready"
    // so the signal arrives while the child is waiting.
    ChildResult result = RunChild({mode}, "", {}, [&sent](const std::string& out, int pid) {
      if (!sent && out.find("ready\n") != std::string::npos) {
        testsupport::SendSignal(pid, SIGINT);
        sent = true;
      }
    });
    EXPECT_TRUE(sent) << mode;
    EXPECT_EQ(result.out, "ready\n^C\n") << mode;
    EXPECT_EQ(result.exit_code, 255) << mode << " " << result.err;
  }
}

// No byte reaches a file after the break key is seen: the 100 bytes
// before it stay in the buffer (a block is 128), the 1000 after it and the
// close write nothing.
TEST(Endings, NothingReachesAFileAfterTheBreakKey) {
  // The file is checked after the child exits, so it must exist but be empty.
  testsupport::TempFolder folder;
  const std::string path = folder / "out.txt";
  bool sent = false;
  ChildResult result = RunChild({"break-then-file", path}, "", {}, [&sent](const std::string& out, int pid) {
    if (!sent && out.find("ready\n") != std::string::npos) {
      testsupport::SendSignal(pid, SIGINT);
      sent = true;
    }
  });
  ASSERT_TRUE(sent);
  EXPECT_EQ(result.out, "ready\n^C\n");
  EXPECT_EQ(result.exit_code, 255) << result.err;
  ASSERT_TRUE(folder.Exists("out.txt")) << "created before the break key";
  EXPECT_EQ(folder.Read("out.txt"), "") << "the file was written after the break key";
}

// The console: typed lines (here from a pipe) read through the console file.
TEST(Console, TypedLinesAndTheEndOfInput) {
  const std::string end_line = kEndOfInputLine;
  struct Case {
    const char* why;
    std::string input;
    const char* ops;
    std::string out;
    int exit_code;
  };
  // A last line without LF still yields 12, and only the second read meets the end of input. A
  // prompt's text stays on its own line, followed by the message.
  const std::vector<Case> table = {
      {"a number, the rest of its line dropped by SkipLine", "12 34\n56\n", "ISI", "I=12\nI=56\n", 0},
      {"empty and blank lines do not satisfy a number read", "\n   \n7\n", "I", "I=7\n", 0},
      {"after a failed read the console is mute, SkipLine does nothing and the rest of the line stays",
       "abc 5\n", "ISFI", "F=106\nI=5\n", 0},
      {"ReadChar after Enter on an empty line gives CR, then LF", "\n", "CC", "C=13\nC=10\n", 0},
      {"a typed text", "hello world\n", "TS", "T=[hello world]\n", 0},
      {"a real", "-2.5e-3\n", "R", "R=-0.0025000000000000001\n", 0},
      {"the console never reports the end of its text", "x\n", "E", "E=0\n", 0},
      {"end of input after a prompt: the message on a line of its own", "", "PI",
       "Value: \n" + end_line, 1},
      {"end of input with nothing shown", "", "I", end_line, 1},
      {"a last line without line end still counts, then the input ends", "12", "II",
       "I=12\n" + end_line, 1},
      {"end of input while a text is read", "", "T", end_line, 1},
  };
  for (const Case& c : table) {
    // The ops string is passed to the child, which reports each read as "letter=value" on standard
    // output.
    ChildResult result = RunChild({"console", c.ops}, c.input);
    EXPECT_EQ(result.out, c.out) << c.why;
    EXPECT_EQ(result.exit_code, c.exit_code) << c.why << " " << result.err;
  }
}

TEST(Console, ErrorsOfConsoleReadsEndTheProgramWhereChecked) {
  struct Case {
    const char* why;
    std::string input;
    const char* ops;
    int number;
  };
  const std::vector<Case> table = {
      {"an invalid typed number, then IoErrorOutcome", "abc\n", "IK", 106},
      {"a typed real beyond the double range stored as a double", "1e400\n", "R", 205},
  };
  for (const Case& c : table) {
    ChildResult result = RunChild({"console", c.ops}, c.input);
    std::smatch match;
    // The location is not checked here, only the number and the exit code.
    static const std::regex kLine("Runtime error (\\d{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\n");
    ASSERT_TRUE(std::regex_match(result.out, match, kLine)) << c.why << ": [" << result.out << "]";
    EXPECT_EQ(std::stoi(match[1].str()), c.number) << c.why;
    // Both numbers are below 256, so the exit code equals the error number unmasked.
    EXPECT_EQ(result.exit_code, c.number) << c.why;
  }
}

}  // namespace
