// Whole runs of numfix: file names and prompts, the copy itself (golden
// input / expected-output pairs), and the ways a run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "numfix/fixline.h"
#include "tests/numfix/run_numfix.h"

namespace {

using numfix_test::RunNumfix;
using numfix_test::RunNumfixTyping;
using numfix_test::TempFolder;
using numfix_test::RunResult;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kAddressSanitizer = false;
#endif

constexpr char kPromptInput[] = "Enter the name of the file to fix: \n";
constexpr char kPromptOutput[] = "Enter the name for the fixed file: \n";

// ---- names and prompts ----

TEST(NumfixNames, TwoParametersNameInputAndOutputWithDefaultExtension) {
  TempFolder folder;
  folder.Write("data.dat", "  .5\r\n-7.\r\n");
  const auto run = RunNumfix(folder, {"data", "fixed"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "") << "a copy writes nothing to the console";
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(folder.Read("fixed.dat"), "0.5\r\n-7.0\r\n");
  EXPECT_EQ(folder.Read("data.dat"), "  .5\r\n-7.\r\n") << "the input is left alone";
}

TEST(NumfixNames, NamesWithAnExtensionAndFurtherParametersAreKept) {
  TempFolder folder;
  folder.Write("in.txt", ".5\r\n");
  const auto run = RunNumfix(folder, {"in.txt", "out.", "ignored", "too"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(folder.Read("out."), "0.5\r\n") << "a name ending in a dot has an extension";
  EXPECT_FALSE(folder.Exists("ignored.dat"));
}

TEST(NumfixNames, OneParameterAsksOnlyForTheOutputName) {
  TempFolder folder;
  folder.Write("data.dat", "7.\r\n");
  const auto run = RunNumfixTyping(folder, {"data"}, "fixed\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, kPromptOutput) << "the prompt ends with a line end";
  EXPECT_EQ(folder.Read("fixed.dat"), "7.0\r\n");
}

TEST(NumfixNames, NoParametersAsksForBothNamesInOrder) {
  TempFolder folder;
  folder.Write("data.dat", "7.\r\n");
  const auto run = RunNumfixTyping(folder, {}, "data\nfixed.txt\n");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, std::string(kPromptInput) + kPromptOutput);
  EXPECT_EQ(folder.Read("fixed.txt"), "7.0\r\n");
}

TEST(NumfixNames, BothNamesAreAskedBeforeTheInputIsTested) {
  TempFolder folder;
  const auto run = RunNumfixTyping(folder, {}, "missing\nfixed\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, std::string(kPromptInput) + kPromptOutput +
                            "missing.dat does not exists.  Program halted.\n");
}

TEST(NumfixNames, AnInputThatEndsBeforeTheAnswerEndsTheRunWithoutAnOutput) {
  TempFolder folder;
  folder.Write("data.dat", "7.\r\n");
  const auto run = RunNumfix(folder, {"data"});  // standard input is /dev/null
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output.rfind(kPromptOutput, 0), 0u) << run.output;
  const auto entries = std::distance(std::filesystem::directory_iterator(folder.path),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1) << "only data.dat: no output was created";
}

// ---- the input must exist ----

// The message keeps its wording; the exit code is 1, since nothing was
// copied (the run is a failure, not a success).
TEST(NumfixMissingInput, IsReportedWithItsFullNameAndExitCode1) {
  struct Case {
    std::vector<std::string> parameters;
    std::string message;
    const char* why;
  };
  const std::vector<Case> cases = {
      {{"data", "fixed"}, "data.dat does not exists.  Program halted.\n", "extension added first"},
      {{"data.txt", "fixed"}, "data.txt does not exists.  Program halted.\n", "own extension"},
      {{"nodir/data", "fixed"}, "nodir/data.dat does not exists.  Program halted.\n",
       "missing folder"},
      {{"folder.d", "fixed"}, "folder.d does not exists.  Program halted.\n",
       "a folder is not a file that can be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder folder;
    std::filesystem::create_directory(folder / "folder.d");
    folder.Write("data", "an input without the extension is not used\r\n");
    const auto run = RunNumfix(folder, c.parameters);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, c.message);
    EXPECT_FALSE(folder.Exists("fixed.dat")) << "no output is created";
  }
}

// ---- the copy: golden input / expected-output pairs ----

class NumfixGolden : public testing::TestWithParam<const char*> {};

TEST_P(NumfixGolden, CopiesTheInputToTheExpectedBytes) {
  const std::filesystem::path golden = std::filesystem::path(NUMFIX_GOLDEN_DIR);
  TempFolder folder;
  std::filesystem::copy_file(golden / (std::string(GetParam()) + ".in"), folder / "in.dat");
  TempFolder expected_folder;
  std::filesystem::copy_file(golden / (std::string(GetParam()) + ".out"),
                             expected_folder / "expected");
  const auto run = RunNumfix(folder, {"in", "out"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(folder.Read("out.dat"), expected_folder.Read("expected"));
}

// table: the documented repairs, one per line
// empty: the first line is written before the end is tested
// no_final_line_end: the last line still gets CR LF
// ctrl_z, ctrl_z_line_start: nothing after a Ctrl-Z is copied, even mid-line
// long_lines: 300-character lines are copied whole, a bare point at either end completed
// lf_only: lines ended by LF alone are lines like any other
// cr_only, cr_cr_lf, lf_before_cr: a CR ends a line with one LF right after
//   it; another LF ends a line of its own
// blank_lines: blank and empty lines stay as empty lines
// other_bytes: NUL, DEL and bytes above 127 pass through
INSTANTIATE_TEST_SUITE_P(Pairs, NumfixGolden,
                         testing::Values("table", "empty", "no_final_line_end", "ctrl_z",
                                         "ctrl_z_line_start", "long_lines", "lf_only", "cr_only",
                                         "cr_cr_lf", "lf_before_cr", "blank_lines", "other_bytes"),
                         [](const testing::TestParamInfo<const char*>& name) { return std::string(name.param); });

// Lines of every length up to 300 (and CR LF pairs) fall across the 16384-byte
// blocks of both files at every offset; each line must come out repaired.
TEST(NumfixCopy, LinesAcrossBufferBoundariesAreRepairedOneByOne) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length_of(0, 300);
  std::uniform_int_distribution<int> kind_of(0, 5);
  std::string input;
  std::string expected;
  while (input.size() < 200000) {
    std::string line;
    switch (kind_of(random)) {
      case 0: line = "  -" + std::string(static_cast<std::size_t>(length_of(random) % 20), ' ') + ".5"; break;
      case 1: line = std::to_string(random() % 1000) + "."; break;
      case 2: line = std::string(static_cast<std::size_t>(length_of(random)), '9'); break;
      case 3: line = ""; break;
      default: line = std::string(static_cast<std::size_t>(length_of(random) % 40), ' ') + "." +
                       std::to_string(random() % 100000); break;
    }
    input += line + "\r\n";
    expected += numfix::FixNumberLine(line) + "\r\n";
  }
  TempFolder folder;
  folder.Write("big.dat", input);
  const auto run = RunNumfix(folder, {"big", "out"});
  EXPECT_EQ(run.exit_code, 0);
  const std::string output = folder.Read("out.dat");
  ASSERT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected) << "first difference at byte "
                                  << std::mismatch(output.begin(), output.end(), expected.begin()).first - output.begin();
}

// CR LF, CR alone and LF alone each end a line; LF CR is two line ends.
// The output's line ends are CR LF whatever the input's.
TEST(NumfixCopy, LineFeedsEndLinesAsCarriageReturnsDo) {
  struct Case {
    std::string input;
    std::string expected;
    const char* why;
  };
  const std::vector<Case> cases = {
      {".5\n-.5\n7.\n", "0.5\r\n-0.5\r\n7.0\r\n", "lines ended by LF alone"},
      {".5\r-.5\r\n7.\n", "0.5\r\n-0.5\r\n7.0\r\n", "CR, CR LF and LF mixed"},
      {"1.\n\r2.", "1.0\r\n\r\n2.0\r\n", "LF CR: an empty line between"},
      {"1.\n\n", "1.0\r\n\r\n", "LF LF: the empty line is copied"},
      {"1.\n\x1a" "2.\n", "1.0\r\n", "a Ctrl-Z right after an LF ends the copy"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", c.input);
    const auto run = RunNumfix(folder, {"in", "out"});
    EXPECT_EQ(run.exit_code, 0) << c.why;
    EXPECT_EQ(folder.Read("out.dat"), c.expected) << c.why;
  }
}

// A line has no length limit: the repair sees its own first and last
// characters, and every character in between is copied.
TEST(NumfixCopy, AHundredThousandCharacterLineKeepsBothEnds) {
  const std::string middle(99997, '5');
  TempFolder folder;
  folder.Write("in.dat", "." + middle + "x.\r\n  .5\n");
  const auto run = RunNumfix(folder, {"in", "out"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "");
  const std::string expected = "0." + middle + "x.0\r\n0.5\r\n";
  const std::string output = folder.Read("out.dat");
  ASSERT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected) << "first difference at byte "
                                  << std::mismatch(output.begin(), output.end(), expected.begin()).first - output.begin();
}

// A 40 MB line without any line end goes through in the memory of a small
// file: the child may map 20 MB in all (numfix needs about 6 MB).
// AddressSanitizer reserves far more address space than that: skipped there.
TEST(NumfixCopy, AMultiMegabyteLineWithoutALineEndNeedsNoMoreMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "the address space limit cannot apply under AddressSanitizer";
  const std::string middle(40 << 20, '1');
  TempFolder folder;
  folder.Write("in.dat", "  -." + middle + "x.");
  const auto run = RunNumfix(folder, {"in", "out"}, nullptr, 20 << 20);
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  const std::string expected = "-0." + middle + "x.0\r\n";
  const std::string output = folder.Read("out.dat");
  ASSERT_EQ(output.size(), expected.size());
  EXPECT_TRUE(output == expected);
}

TEST(NumfixCopy, AnExistingOutputIsReplacedWithoutAQuestion) {
  TempFolder folder;
  folder.Write("data.dat", ".5\r\n");
  folder.Write("fixed.dat", std::string(50000, 'x'));
  const auto run = RunNumfix(folder, {"data", "fixed"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(folder.Read("fixed.dat"), "0.5\r\n");
}

// ---- input and output naming one file ----

// Creating the output would empty the input first: the run is refused before
// the output is created, whatever path or link names the input again.
TEST(NumfixSameFile, IsRefusedAndTheFileLeftUntouched) {
  struct Case {
    std::vector<std::string> parameters;
    const char* why;
  };
  const std::vector<Case> cases = {
      {{"data", "data"}, "the same name"},
      {{"data", "data.dat"}, "the same name once the extension is added"},
      {{"data", "./sub/../data.dat"}, "another path"},
      {{"data", "link"}, "a symbolic link to the input"},
      {{"link", "data"}, "the input through a symbolic link"},
      {{"data", "hard.dat"}, "a second name of the same file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder folder;
    const std::string original = "  .5\r\n7.\r\n";
    folder.Write("data.dat", original);
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_symlink("data.dat", folder / "link.dat");
    std::filesystem::create_hard_link(folder / "data.dat", folder / "hard.dat");
    const auto run = RunNumfix(folder, c.parameters);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.output, "Error: input and output are the same file.  Program halted.\n");
    EXPECT_EQ(folder.Read("data.dat"), original);
  }
}

// ---- help and version ----

TEST(NumfixInformation, HelpAndVersionAnywhere) {
  TempFolder folder;
  const auto version = RunNumfix(folder, {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "numfix 1.0.0\nCopyright (c) 2026 The rondelay and numfix authors. MIT License.\n");
  struct Case {
    std::vector<std::string> parameters;
    const char* reason;
  } cases[] = {
      {{"--help"}, "alone"},
      {{"-h"}, "the short form"},
      {{"small", "--help"}, "after the input: no --help.dat, no question"},
      {{"--atomic", "small", "-h", "out"}, "between the names"},
      {{"--help", "--version"}, "of the two, the first given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const auto help = RunNumfixTyping(folder, c.parameters, "fixed\n");
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.output.rfind("Usage: numfix [--atomic] [--progress | --no-progress] [INPUT [OUTPUT]]\n", 0), 0u)
        << help.output;
    EXPECT_NE(help.output.find("\nExit status: 0 the file was copied;"), std::string::npos);
  }
  const auto later = RunNumfix(folder, {"small", "--version", "--help"});
  EXPECT_EQ(later.output, version.output) << "of the two, the first given";
  EXPECT_TRUE(std::filesystem::is_empty(folder.path)) << "no file is touched";
}

// Recognised options stand anywhere and are never names; after "--" every
// word is a name, and ./--help always is one.
TEST(NumfixInformation, OptionsAreNeverNamesUntilDoubleDash) {
  TempFolder folder;
  folder.Write("--help", ".5\r\n");
  folder.Write("in.dat", "7.\r\n");
  const auto by_path = RunNumfix(folder, {"./--help", "out"});
  EXPECT_EQ(by_path.exit_code, 0);
  EXPECT_EQ(folder.Read("out.dat"), "0.5\r\n");

  const auto after_dashes = RunNumfix(folder, {"--", "--help", "out2"});
  EXPECT_EQ(after_dashes.exit_code, 1) << "after --, --help is a file name";
  EXPECT_EQ(after_dashes.output, "--help.dat does not exists.  Program halted.\n");

  for (const std::vector<std::string>& parameters :
       {std::vector<std::string>{"--atomic", "in", "out3"}, {"in", "--no-progress", "out3"},
        {"in", "out3", "--progress"}}) {
    const auto run = RunNumfix(folder, parameters);
    EXPECT_EQ(run.exit_code, 0) << parameters[0] << " " << parameters[1];
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(folder.Read("out3.dat"), "7.0\r\n");
  }
  EXPECT_FALSE(folder.Exists("--atomic.dat"));
  EXPECT_FALSE(folder.Exists("--no-progress.dat"));
  EXPECT_FALSE(folder.Exists("--progress.dat"));
  // Options alone are no names: both names are asked for.
  const auto asked = RunNumfixTyping(folder, {"--no-progress"}, "in\nout4\n");
  EXPECT_EQ(asked.exit_code, 0);
  EXPECT_EQ(asked.output, std::string(kPromptInput) + kPromptOutput);
  EXPECT_EQ(folder.Read("out4.dat"), "7.0\r\n");
}

// ---- file failures end with a run-time error ----

TEST(NumfixFailures, FileOperationsThatFailEndWithTheirRunTimeError) {
  struct Case {
    std::vector<std::string> parameters;
    int error;
    const char* why;
  };
  const std::vector<Case> cases = {
      {{"data", "nodir/fixed"}, 3, "the output folder does not exist"},
      {{"data", "full"}, 101, "the output device is full"},
      {{"data", "folder.d"}, 5, "the output name is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder folder;
    folder.Write("data.dat", ".5\r\n");
    std::filesystem::create_symlink("/dev/full", folder / "full.dat");
    std::filesystem::create_directory(folder / "folder.d");
    const auto run = RunNumfix(folder, c.parameters);
    EXPECT_EQ(run.exit_code, c.error);
    char number[4];
    std::snprintf(number, sizeof number, "%03d", c.error);
    EXPECT_TRUE(std::regex_match(run.output, std::regex(std::string("Runtime error ") + number +
                                                        " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r?\n")))
        << run.output;
  }
}

// "-" is standard input or output: no extension, no existence test; the
// console's lines go to standard error while the output is standard output,
// so that standard output holds the file's bytes alone. Files named "-" and
// "-.dat" lie in the folder to show that neither is touched.
TEST(NumfixStandardStreams, DashIsStandardInputOrOutput) {
  struct Case {
    std::vector<std::string> parameters;
    const char* stdout_bytes;
    const char* out_dat;  // the file out.dat afterwards (nullptr: none)
    const char* reason;
  } cases[] = {
      {{"-", "-"}, "0.5\r\n7.0\r\n", nullptr, "a filter: standard input to standard output"},
      {{"-", "out"}, "", "0.5\r\n7.0\r\n", "standard input to a file (.dat added to it)"},
      {{"in", "-"}, "0.5\r\n-8.0\r\n", nullptr, "a file (.dat added) to standard output"},
      {{"-", "-", "extra"}, "0.5\r\n7.0\r\n", nullptr, "further parameters are ignored as before"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", "  .5\n-8.\n");
    folder.Write("-", "dash");
    folder.Write("-.dat", "dash dat");
    const std::string data = ".5\n7.\n";
    RunResult r = RunNumfixTyping(folder, c.parameters, data);
    EXPECT_EQ(r.exit_code, 0) << c.reason;
    EXPECT_EQ(r.output, c.stdout_bytes) << c.reason;
    EXPECT_EQ(r.errors, "") << c.reason;
    if (c.out_dat != nullptr) {
      EXPECT_EQ(folder.Read("out.dat"), c.out_dat) << c.reason;
    } else {
      EXPECT_FALSE(folder.Exists("out.dat")) << c.reason;
    }
    EXPECT_EQ(folder.Read("-"), "dash") << c.reason;
    EXPECT_EQ(folder.Read("-.dat"), "dash dat") << c.reason;
  }
}

// Data on standard input cannot answer a prompt: a missing name while the
// input is "-" (given or typed) ends the run before anything is written.
TEST(NumfixStandardStreams, AMissingNameWithStandardInputEndsWithOne) {
  const std::string message =
      "Error: parameters must be given on the command line when the input is standard input.  Program halted.\n";
  TempFolder folder;
  RunResult r = RunNumfixTyping(folder, {"-"}, "out\n.5\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, message) << "no prompt for the output name";
  r = RunNumfixTyping(folder, {}, "-\nout\n.5\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "Enter the name of the file to fix: \n" + message) << "\"-\" typed as the input name";
  EXPECT_FALSE(folder.Exists("out.dat"));
}

// With the output on standard output, the console's messages go to
// standard error: a missing input is reported there.
TEST(NumfixStandardStreams, MessagesGoToStandardErrorWhileTheOutputIsStandardOutput) {
  TempFolder folder;
  RunResult r = RunNumfix(folder, {"missing", "-"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.errors, "missing.dat does not exists.  Program halted.\n");
}

}  // namespace
