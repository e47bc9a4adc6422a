// numfix on a terminal: a key pressed during a copy opens the interrupt menu.
// numfix drops the key that opened the menu, so the answer is the next key.
// Ctrl-Z stops a copy, and SIGCONT lets it go on.
#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "ptydriver.h"

namespace {

constexpr char kMenu[] =
    "\r\nEnter option: D = Exit to DOS shell\r\n"
    "              H = Halt\r\n"
    "              C = Continue\r\n";

// Large enough that the copy is still going when the key arrives.
constexpr int kLines = 4'000'000;
constexpr char kLine[] = "  .5\r\n";
constexpr char kFixedLine[] = "0.5\r\n";

std::string Repeat(const char* line, int count) {
  std::string text;
  text.reserve(static_cast<std::size_t>(count) * 6);
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

// Starts numfix on big.dat and waits until it has created its output (the
// copy loop is next).
void StartCopy(ptydriver::PtyProcess& process, const ptydriver::TempDir& dir, bool as_job = false) {
  dir.WriteFile("big.dat", Repeat(kLine, kLines));
  // The copy may last over a second (under an emulator, say): its progress
  // line, tested on its own, stays out of these screens.
  ptydriver::LaunchOptions options =
      ptydriver::LaunchOptions().Args({"big", "out", "--no-progress"}).Cwd(dir.path());
  options.as_job = as_job;
  ASSERT_TRUE(process.Start(NUMFIX_PATH, options));
  const auto output = std::filesystem::path(dir.path()) / "out.dat";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!std::filesystem::exists(output)) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "numfix never created its output";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::uintmax_t OutputSize(const ptydriver::TempDir& dir) {
  return std::filesystem::file_size(std::filesystem::path(dir.path()) / "out.dat");
}

TEST(NumfixInterrupt, HaltLeavesTheOutputWithoutItsUnwrittenBuffer) {
  ptydriver::TempDir dir;
  ptydriver::PtyProcess process;
  StartCopy(process, dir);
  process.Type("x");
  ASSERT_TRUE(process.WaitFor(kMenu)) << process.Output();
  process.Type("h");
  const ptydriver::ExitStatus status = process.Wait();
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 1);
  EXPECT_EQ(process.Unmatched(), "") << "nothing is written after the menu";
  EXPECT_TRUE(ptydriver::SameMode(process.InitialTermios(), process.CurrentTermios()));

  // Only whole 16384-byte buffers reached the file; the rest was lost.
  const std::uintmax_t size = OutputSize(dir);
  EXPECT_EQ(size % 16384, 0u) << size;
  EXPECT_LT(size, static_cast<std::uintmax_t>(kLines) * 5);
  std::ifstream file(std::filesystem::path(dir.path()) / "out.dat", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == Repeat(kFixedLine, kLines).substr(0, written.size()))
      << "what was written is the start of the repaired copy";
}

TEST(NumfixInterrupt, TheOpeningKeyIsDroppedAndContinueFinishesTheCopy) {
  ptydriver::TempDir dir;
  ptydriver::PtyProcess process;
  StartCopy(process, dir);
  process.Type("h");  // opens the menu and is dropped: it does not halt
  ASSERT_TRUE(process.WaitFor(kMenu)) << process.Output();
  process.Type("q");  // not an answer: ignored without an echo
  process.Type("c");
  ASSERT_TRUE(process.WaitFor("Continuing program execution...\r\n")) << process.Output();
  const ptydriver::ExitStatus status = process.Wait(60000);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(process.Unmatched(), "");
  EXPECT_EQ(process.Output().find('q'), std::string::npos);
  EXPECT_EQ(OutputSize(dir), static_cast<std::uintmax_t>(kLines) * 5);
}

// The break key is noticed between lines, not only at the next console
// output (a copy makes none): the run ends at once with 255.
TEST(NumfixInterrupt, CtrlCEndsTheCopyWith255) {
  ptydriver::TempDir dir;
  ptydriver::PtyProcess process;
  StartCopy(process, dir);
  process.Type("\x03");
  const ptydriver::ExitStatus status = process.Wait();
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 255);
  EXPECT_EQ(process.Output(), "^C\r\n");
  EXPECT_TRUE(ptydriver::SameMode(process.InitialTermios(), process.CurrentTermios()));
  const std::uintmax_t size = OutputSize(dir);
  EXPECT_EQ(size % 16384, 0u) << size;
  EXPECT_LT(size, static_cast<std::uintmax_t>(kLines) * 5) << "the copy did not run to its end";
}

// The break key while the copy goes to the terminal itself (OUTPUT -, a
// device written at every call): the run ends with "^C" and 255, what was
// shown is the start of the copy, and no byte of it follows the "^C".
// SIGINT is sent, not typed: a typed Ctrl-C also makes the terminal drop
// the output it still holds, which would cut the copy shown anywhere.
TEST(NumfixInterrupt, CtrlCDuringACopyToTheTerminalEndsIt) {
  ptydriver::TempDir dir;
  dir.WriteFile("big.dat", Repeat(kLine, kLines));
  ptydriver::PtyProcess process;
  ASSERT_TRUE(
      process.Start(NUMFIX_PATH, ptydriver::LaunchOptions().Args({"big", "-", "--no-progress"}).Cwd(dir.path())));
  ASSERT_TRUE(process.WaitFor("0.5")) << "the copy reaches the terminal";
  process.Signal(SIGINT);
  ASSERT_TRUE(process.WaitFor("^C")) << process.Output().size();
  const ptydriver::ExitStatus status = process.Wait();
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 255);
  EXPECT_TRUE(ptydriver::SameMode(process.InitialTermios(), process.CurrentTermios()));
  // The terminal may show each line end with a CR more: compare without CRs.
  std::string shown;
  for (const char c : process.Output()) {
    if (c != '\r') shown += c;
  }
  const std::size_t caret = shown.find("^C");
  ASSERT_NE(caret, std::string::npos);
  EXPECT_EQ(shown.substr(caret), "^C\n") << "nothing after the break key's line";
  const std::string copied = shown.substr(0, caret);
  EXPECT_FALSE(copied.empty());
  EXPECT_LT(copied.size(), static_cast<std::size_t>(kLines) * 4) << "the copy did not run to its end";
  const std::string expected = Repeat("0.5\n", kLines).substr(0, copied.size());
  const auto differ =
      static_cast<std::size_t>(std::mismatch(copied.begin(), copied.end(), expected.begin()).first - copied.begin());
  EXPECT_EQ(differ, copied.size()) << "what was shown is the start of the copy, but at " << differ << ": ["
                                   << testing::PrintToString(copied.substr(differ > 8 ? differ - 8 : 0, 24)) << "]";
}

// Ctrl-Z during the copy: it stops where it is with the terminal normal,
// and after SIGCONT it goes on to the whole repaired copy.
TEST(NumfixJobControl, CtrlZStopsTheCopyAndSigcontFinishesIt) {
  ptydriver::TempDir dir;
  ptydriver::PtyProcess process;
  StartCopy(process, dir, true);
  process.Type("\x1a");
  ASSERT_TRUE(process.WaitStopped()) << process.Output();
  EXPECT_TRUE(ptydriver::SameMode(process.InitialTermios(), process.CurrentTermios()));
  const std::uintmax_t stopped_at = OutputSize(dir);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(OutputSize(dir), stopped_at) << "nothing written while stopped";
  process.Signal(SIGCONT);
  const ptydriver::ExitStatus status = process.Wait(60000);
  EXPECT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);
  EXPECT_EQ(process.Output(), "") << "no menu: Ctrl-Z is no key";
  EXPECT_TRUE(ptydriver::SameMode(process.InitialTermios(), process.CurrentTermios()));
  std::ifstream file(std::filesystem::path(dir.path()) / "out.dat", std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(written == Repeat(kFixedLine, kLines)) << written.size();
}

}  // namespace

namespace {

// The name typed as a, e acute, Backspace, b is ab.dat in a UTF-8 locale
// (no byte of the e acute stays behind), a\303b.dat in a byte locale.
TEST(NumfixPrompt, BackspaceErasesAWholeCharacterInAUtf8Locale) {
  struct Case {
    const char* locale;
    const char* named;
  } cases[] = {{"C.UTF-8", "ab.dat does not exists."}, {"C", "a\xc3" "b.dat does not exists."}};
  for (const Case& c : cases) {
    ptydriver::TempDir dir;
    ptydriver::PtyProcess process;
    ASSERT_TRUE(process.Start(NUMFIX_PATH, ptydriver::LaunchOptions().Cwd(dir.path()).Env("LC_ALL", c.locale)));
    ASSERT_TRUE(process.WaitFor("Enter the name of the file to fix: \r\n")) << process.Unmatched();
    process.Type("a\xc3\xa9\x7f" "b\r");
    ASSERT_TRUE(process.WaitFor("Enter the name for the fixed file: \r\n")) << process.Unmatched();
    process.Type("out\r");
    EXPECT_TRUE(process.WaitFor(std::string(c.named) + "  Program halted.\r\n")) << c.locale << process.Unmatched();
    EXPECT_EQ(process.Wait().code, 1);
  }
}

}  // namespace
