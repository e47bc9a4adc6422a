// Whole runs: the help screen, the parameters, the file checks, the header
// counts, and the exit code of every way the run can end.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_rondelay.h"
#include "tests/support/files.h"

namespace {

using namespace rondelay_test;

const char kHelpHead[] =
    "\n"
    "  Program Rondelay\n"
    "\n"
    "  This program reads in a file in plot format and writes out another\n"
    "  file in scatter plot format which will produce a polar plot.  The\n"
    "  minimum and maximum angles within the data are entered on the\n"
    "  command line.\n"
    "\n"
    "Command syntax:\n"
    "  Rondelay infile outfile output_type min num_circles step min_angle max_angle\n"
    "\n"
    "Where\n"
    "      output_type = 0 - linear scale\n"
    "                    1 - db scale, *10\n"
    "                    2 - db scale, *20\n"
    "                    3 - log scale\n"
    "      min         = The value of the center circle\n"
    "      num_circles = The number of circles to mark on the plot\n"
    "      step        = The step size from circle to circle\n"
    "      min_angle   = The angle to be assigned to the first data point\n"
    "      max_angle   = The angle to be assigned to the last data point.\n"
    "                    The angle values are in degrees.\n"
    "      [/alt]      = Alternate orientation: 0 up, increases clockwise\n"
    "\n";
const char kHelpTail[] =
    "The angles are normally 0 degrees to the left, increasing angle counter-\n"
    "clockwise.  If /alt is used, then 0 degrees is straight up, and the angle\n"
    "increses clockwise.\n"
    "\n";
// "--more--", then a carriage return, eight blanks and a carriage return.
const char kMoreAndErase[] = "--more--\r        \r";

// A small plot file: one curve of three values.
const std::string kSmallPlot = PlotFile({"1", "3", "1", "2", "3"});

TEST(HelpScreen, NoParametersPausesThenEndsWithOne) {
  TempFolder folder;
  // Standard input ends at once: the pause goes on as for any key but Esc.
  RunResult r = RunRondelay(folder, {});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, std::string(kHelpHead) + kMoreAndErase + kHelpTail);
}

TEST(HelpScreen, EscAtThePauseEndsWithZeroAfterTwentyFourLines) {
  TempFolder folder;
  RunResult r = RunRondelayTyping(folder, {}, "\x1b");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, std::string(kHelpHead) + kMoreAndErase);
  EXPECT_EQ(ConsoleLines(kHelpHead).size(), 24u);
}

// --help is the usage in the style of the other programs, at once and
// without the pause; the screen above stays the one without parameters.
TEST(HelpScreen, HelpOptionGivesTheUsageWithoutThePause) {
  for (const char* option : {"--help", "-h"}) {
    TempFolder folder;
    RunResult r = RunRondelay(folder, {option});
    EXPECT_EQ(r.exit_code, 0) << option;
    EXPECT_EQ(r.output.rfind("Usage: rondelay [--force] [--atomic] [--progress | --no-progress]\n"
                             "                infile outfile output_type min num_circles step\n", 0), 0u)
        << r.output;
    EXPECT_NE(r.output.find("0 degrees lies along +x (to the right) and angles grow counter-clockwise;\n"
                            "with /alt, 0 degrees points up (+y) and angles grow clockwise.\n"),
              std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("--more--"), std::string::npos) << option;
    EXPECT_EQ(r.output.find("to the left"), std::string::npos) << option;
  }
}

TEST(HelpScreen, VersionOption) {
  TempFolder folder;
  RunResult r = RunRondelay(folder, {"--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "rondelay 1.0.0\nCopyright (c) 2026 The rondelay and numfix authors. MIT License.\n");
}

// --help and --version stand anywhere: nothing is asked, no file is looked
// at or made. After "--" they are file names, and ./--help always is one.
TEST(HelpScreen, HelpAndVersionAnywhereEndTheRunAtOnce) {
  struct Case {
    std::vector<std::string> parameters;
    const char* starts;
    const char* reason;
  } cases[] = {
      {{"a.dat", "q.dat", "--help"}, "Usage: rondelay ", "after two names: no question for the rest"},
      {{"in", "out", "0", "-h", "0", "1", "1", "0", "180"}, "Usage: rondelay ", "-h between numbers"},
      {{"--force", "in", "--version"}, "rondelay 1.0.0\n", "--version after another option"},
      {{"--version", "--help"}, "rondelay 1.0.0\n", "of the two, the first given"},
      {{"--help", "--version"}, "Usage: rondelay ", "of the two, the first given"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", kSmallPlot);
    RunResult r = RunRondelayTyping(folder, c.parameters, "y\n");
    EXPECT_EQ(r.exit_code, 0) << c.reason;
    EXPECT_EQ(r.output.rfind(c.starts, 0), 0u) << c.reason << ": " << r.output;
    EXPECT_FALSE(folder.Exists("out.dat")) << c.reason;
    EXPECT_FALSE(folder.Exists("q.dat")) << c.reason;
  }
  TempFolder folder;
  folder.Write("--help.dat", kSmallPlot);
  RunResult r = RunRondelay(folder, {"--", "--help", "out", "0", "0", "1", "1", "0", "180"});
  EXPECT_EQ(r.exit_code, 0) << "after --, --help is the input's name: " << r.output;
  EXPECT_TRUE(folder.Exists("out.dat"));
  // Alone, written ./--help, it is a name too: the run asks for the output
  // name, and ends at the end of the input.
  r = RunRondelay(folder, {"./--help"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output.rfind("Enter the output file name: ", 0), 0u) << r.output;
  EXPECT_FALSE(r.timed_out);
  // Options alone are no parameters: the help screen, as without any.
  r = RunRondelay(folder, {"--force", "--no-progress"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, std::string(kHelpHead) + kMoreAndErase + kHelpTail);
}

TEST(Parameters, ThreeGivenFiveAskedInOrder) {
  TempFolder folder;
  folder.Write("in.dat", kSmallPlot);
  RunResult r = RunRondelayTyping(folder, {"in", "out", "0"}, "0\n2\n1.5\n0\n180\n");
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(r.output,
            "Enter the inner circle value: "
            "Enter the number of circles: "
            "Enter the step size: "
            "Enter the starting angle (degrees): "
            "Enter the ending angle (degrees): ");
  // The answers took effect: 2 circles of step 1.5 give the labels 1.5 and 3.0.
  std::vector<std::string> lines = FileLines(folder.Read("out.dat"));
  ASSERT_EQ(lines.size(), 2u + 8 + 396 + 2 * 731);
  EXPECT_EQ(lines[0], "39");
  EXPECT_EQ(lines[2 + 8 + 396 + 3], "1.5");
  EXPECT_EQ(lines[2 + 8 + 396 + 731 + 3], "3.0");
}

TEST(Parameters, EightGivenAskNothing) {
  TempFolder folder;
  folder.Write("in.dat", kSmallPlot);
  RunResult r = RunRondelay(folder, {"in", "out", "0", "0", "1", "1", "0", "180"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "");
}

// The first point of a curve at 0 degrees with value 1: without /alt it lies
// on the x axis, with /alt on the y axis.
TEST(Parameters, AnyLaterParameterWithAnAselectsAlt) {
  struct Case {
    std::vector<std::string> extra;
    bool alt;
  };
  const Case cases[] = {
      {{}, false},
      {{"/alt"}, true},
      {{"/ALT"}, true},
      {{"-a"}, true},
      {{"alt"}, true},
      {{"/x"}, false},
      {{"/x", "/alt"}, true},
      {{"/x", "/y", "zzz"}, false},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", kSmallPlot);
    std::vector<std::string> params{"in", "out", "0", "0", "1", "1", "0", "180"};
    params.insert(params.end(), c.extra.begin(), c.extra.end());
    RunResult r = RunRondelay(folder, params);
    std::string shown = c.extra.empty() ? "(none)" : c.extra.back();
    EXPECT_EQ(r.exit_code, 0) << shown;
    EXPECT_EQ(r.output, "") << shown;  // no message for an unknown option
    std::vector<std::string> lines = FileLines(folder.Read("out.dat"));
    ASSERT_GE(lines.size(), 6u);
    if (c.alt) {
      EXPECT_EQ(lines[4], " 0.00000000000000E+0000") << shown;
      EXPECT_EQ(lines[5], " 1.00000000000000E+0000") << shown;
    } else {
      EXPECT_EQ(lines[4], " 1.00000000000000E+0000") << shown;
      EXPECT_EQ(lines[5], " 6.12323399573677E-0017") << shown;  // cos of the double pi/2
    }
  }
}

TEST(Parameters, BadCommandLineNumberWarnsAndGoesOnWithZero) {
  TempFolder folder;
  folder.Write("in.dat", kSmallPlot);
  RunResult r = RunRondelay(folder, {"in", "out", "12x", "0", "1", "1", "0", "180"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "Warning!  Error in command line parameter  3\n");
}

TEST(Validation, OutputTypeIsCheckedAfterAllEightValues) {
  TempFolder folder;
  folder.Write("in.dat", kSmallPlot);
  RunResult r = RunRondelayTyping(folder, {"in", "out", "4"}, "0\n1\n1\n0\n360\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output,
            "Enter the inner circle value: Enter the number of circles: Enter the step size: "
            "Enter the starting angle (degrees): Enter the ending angle (degrees): "
            "Error: output type 4 is not valid.\n");
  EXPECT_FALSE(folder.Exists("out.dat"));

  r = RunRondelay(folder, {"in", "out", "-1", "0", "1", "1", "0", "360"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "Error: output type -1 is not valid.\n");
  EXPECT_FALSE(folder.Exists("out.dat"));
}

TEST(Validation, NegativeCircleCountIsRefusedAfterTheOutputType) {
  TempFolder folder;
  folder.Write("in.dat", kSmallPlot);
  RunResult r = RunRondelay(folder, {"in", "out", "0", "0", "-1", "1", "0", "360"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "Error: number of circles -1 is not valid.\n");
  EXPECT_FALSE(folder.Exists("out.dat"));
  // Both wrong: the output type is reported, as it is checked first.
  r = RunRondelay(folder, {"in", "out", "9", "0", "-3", "1", "0", "360"});
  EXPECT_EQ(r.output, "Error: output type 9 is not valid.\n");
  // 40000 wraps to -25536 in 16 bits and is refused the same way.
  r = RunRondelay(folder, {"in", "out", "0", "0", "40000", "1", "0", "360"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "Error: number of circles -25536 is not valid.\n");
}

TEST(Files, MissingInputIsNamedWithItsExtension) {
  TempFolder folder;
  RunResult r = RunRondelay(folder, {"data", "out", "0", "0", "1", "1", "0", "360"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "Error: data.dat does not exist.  Program Halted.\n");
  EXPECT_FALSE(folder.Exists("out.dat"));
}

TEST(Files, ExistingOutputAnsweredXThenY) {
  TempFolder folder;
  folder.Write("in.dat", kSmallPlot);
  folder.Write("out.dat", "old contents");
  RunResult r = RunRondelayTyping(folder, {"in", "out", "0", "0", "1", "1", "0", "180"}, "x\ny\n");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, "out.dat already exists.  Overwrite? (y or n): Please enter y or n: ");
  EXPECT_EQ(FileLines(folder.Read("out.dat")).size(), 2u + 8 + 396 + 731);
}

TEST(Files, ExistingOutputAnsweredNIsLeftAlone) {
  for (const char* answer : {"N\n", "no thanks\n"}) {
    TempFolder folder;
    folder.Write("in.dat", kSmallPlot);
    folder.Write("out.dat", "old contents");
    RunResult r = RunRondelayTyping(folder, {"in", "out", "0", "0", "1", "1", "0", "180"}, answer);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, "out.dat already exists.  Overwrite? (y or n): Program halted.\n");
    EXPECT_EQ(folder.Read("out.dat"), "old contents");
  }
}

// --force (or -f) anywhere on the command line replaces an existing output
// without the question; "n" waiting on standard input shows it is not read.
// A recognised option is no parameter: it moves no positional parameter
// and never counts for the "a" of /alt (--atomic holds one). Words that are
// not options keep the legacy rules: a -40 is a number, ./-f a name, and
// after "--" every word is a parameter.
TEST(Files, OptionsStandAnywhereAndAreNeverParameters) {
  const std::vector<std::string> base = {"in", "out", "0", "0", "1", "1", "0", "180"};
  TempFolder fresh;
  fresh.Write("in.dat", kSmallPlot);
  const std::string plain_bytes = (RunRondelay(fresh, base), fresh.Read("out.dat"));
  const std::string alt_bytes = (RunRondelay(fresh, {"in", "alt", "0", "0", "1", "1", "0", "180", "/alt"}),
                                 fresh.Read("alt.dat"));
  const std::string below_bytes = (RunRondelay(fresh, {"in", "below", "0", "-40", "1", "1", "0", "180"}),
                                   fresh.Read("below.dat"));
  ASSERT_NE(plain_bytes, alt_bytes);
  ASSERT_NE(plain_bytes, below_bytes);
  const std::string kOld = "old contents";
  struct Case {
    std::vector<std::string> parameters;
    int exit_code;
    const std::string& result;
    const char* reason;
  } cases[] = {
      {{"in", "out", "0", "0", "1", "1", "0", "180", "--force"}, 0, plain_bytes, "the long form last"},
      {{"in", "out", "0", "0", "1", "1", "0", "180", "-f"}, 0, plain_bytes, "the short form last"},
      {{"--force", "in", "out", "0", "0", "1", "1", "0", "180"}, 0, plain_bytes, "first"},
      {{"in", "out", "-f", "0", "0", "1", "1", "0", "180"}, 0, plain_bytes, "between the parameters"},
      {{"in", "out", "0", "0", "1", "1", "0", "180", "/alt", "--force"}, 0, alt_bytes, "with /alt before it"},
      {{"-f", "in", "out", "0", "0", "1", "1", "0", "180", "-a"}, 0, alt_bytes, "with -a after it"},
      {{"-f", "in", "out", "0", "--atomic", "-40", "1", "1", "0", "180"}, 0, below_bytes,
       "-40 is a number; --atomic moves nothing"},
      {{"in", "out", "0", "0", "1", "1", "0", "180", "-f", "--atomic", "--progress", "--no-progress"}, 0,
       plain_bytes, "--atomic and the progress options select no /alt"},
      {{"in", "out", "0", "0", "1", "1", "0", "180", "./-f"}, 1, kOld, "./-f is a further parameter, no force"},
      {{"in", "out", "0", "0", "1", "1", "0", "180", "--forced"}, 1, kOld, "--forced is no --force"},
      {{"in", "out", "0", "0", "1", "1", "0", "180", "--", "--force"}, 1, kOld, "after --, --force is no option"},
      {{"in", "out", "0", "0", "1", "1", "0", "180", "--", "--atomic"}, 1, kOld, "nor --atomic: asked, n"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", kSmallPlot);
    folder.Write("out.dat", kOld);
    RunResult r = RunRondelayTyping(folder, c.parameters, "n\n");
    EXPECT_EQ(r.exit_code, c.exit_code) << c.reason << ": " << r.output;
    if (c.exit_code == 0) {
      EXPECT_EQ(r.output, "") << c.reason;
    } else {
      EXPECT_EQ(r.output, "out.dat already exists.  Overwrite? (y or n): Program halted.\n") << c.reason;
    }
    EXPECT_EQ(folder.Read("out.dat"), c.result) << c.reason;
  }
  // After "--" an option's spelling is the input's name; -f.dat is read.
  TempFolder folder;
  folder.Write("-f.dat", kSmallPlot);
  RunResult r = RunRondelay(folder, {"--force", "--", "-f", "out", "0", "0", "1", "1", "0", "180", "--alt"});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(folder.Read("out.dat"), alt_bytes) << "--alt after -- is a further parameter with an a";
}

// The input ends at the overwrite question (at once, or after an answer
// that is neither y nor n): the question is not asked again; the run ends
// with 1 and the line of an ended input, on a line of its own, and the old
// file stays.
TEST(Files, InputEndingAtTheOverwriteQuestionDoesNotHang) {
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"", "out.dat already exists.  Overwrite? (y or n): "},
      {"x\n", "out.dat already exists.  Overwrite? (y or n): Please enter y or n: "},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", kSmallPlot);
    folder.Write("out.dat", "old contents");
    RunResult r = RunRondelayTyping(folder, {"in", "out", "0", "0", "1", "1", "0", "180"}, c.typed);
    EXPECT_FALSE(r.timed_out) << c.typed;
    EXPECT_EQ(r.exit_code, 1) << c.typed;
    EXPECT_EQ(r.output, std::string(c.shown) +
                            "\nError: end of input reached while a value was expected.  Program halted.\n")
        << c.typed;
    EXPECT_EQ(folder.Read("out.dat"), "old contents");
  }
}

// Writing the output would empty the input before it is read: the run
// refuses before the overwrite question, whatever name leads to the file.
TEST(Files, InputAndOutputTheSameFileAreRefused) {
  TempFolder folder;
  folder.Write("data.dat", kSmallPlot);
  ASSERT_TRUE(testsupport::MakeHardLink(folder / "data.dat", folder / "hard.dat"));
  ASSERT_TRUE(testsupport::MakeSymlink("data.dat", folder / "soft.dat"));
  ASSERT_TRUE(testsupport::MakeFolder(folder / "sub"));
  const char* outputs[] = {"data", "data.dat", "./data.dat", "sub/../data.dat", "hard.dat", "soft"};
  for (const char* output : outputs) {
    RunResult r = RunRondelay(folder, {"data", output, "0", "0", "1", "1", "0", "360"});
    EXPECT_EQ(r.exit_code, 1) << output;
    EXPECT_EQ(r.output, "Error: input and output are the same file.  Program halted.\n") << output;
  }
  EXPECT_EQ(folder.Read("data.dat"), kSmallPlot);
}

TEST(Header, CountsGrowByTheGridAndTheClosingPoint) {
  TempFolder folder;
  std::vector<std::string> plot{"3", "100"};
  for (int i = 0; i < 300; ++i) plot.push_back(std::to_string(i % 17));
  folder.Write("in.dat", PlotFile(plot));
  RunResult r = RunRondelay(folder, {"in", "out", "0", "0", "5", "1", "0", "360"});
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> lines = FileLines(folder.Read("out.dat"));
  EXPECT_EQ(lines[0], "44");
  EXPECT_EQ(lines[1], "101");
  // Three curves of 101 points, then the grid: 396 spoke lines, 5 circles.
  const std::size_t curves = (2 + 202) + 2 * (4 + 202);
  ASSERT_EQ(lines.size(), 2 + curves + 396 + 5 * 731);
  EXPECT_EQ(lines[2 + curves], "-1");      // the label of the first spoke
  EXPECT_EQ(lines[2 + curves + 3], "0");   // its text
}

TEST(Header, NoCirclesAddsOnlyTheSpokes) {
  TempFolder folder;
  folder.Write("in.dat", PlotFile({"-1", "Title one", "Title two", "2", "4", "1", "2", "3", "4",
                                   "5", "6", "7", "8"}));
  RunResult r = RunRondelay(folder, {"in", "out", "0", "0", "0", "1", "0", "90"});
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> lines = FileLines(folder.Read("out.dat"));
  ASSERT_EQ(lines.size(), 5u + (2 + 8) + (4 + 8) + 396);
  EXPECT_EQ(lines[0], "-1");
  EXPECT_EQ(lines[1], "Title one");
  EXPECT_EQ(lines[2], "Title two");
  EXPECT_EQ(lines[3], "38");
  EXPECT_EQ(lines[4], "4");
}

TEST(Header, PointCountsTheBufferCannotHoldAreRefused) {
  struct Case {
    std::string points;
    std::string message;
  };
  const Case cases[] = {
      {"4097", "Error: the data file has 4097 points per line; at most 4096 are allowed.\n"},
      {"70000", "Error: the data file has 70000 points per line; at most 4096 are allowed.\n"},
      {"0", "Error: the data file has 0 points per line; at least 1 is needed.\n"},
      {"-2", "Error: the data file has -2 points per line; at least 1 is needed.\n"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", PlotFile({"1", c.points, "1", "2"}));
    RunResult r = RunRondelay(folder, {"in", "out", "0", "0", "1", "1", "0", "360"});
    EXPECT_EQ(r.exit_code, 1) << c.points;
    EXPECT_EQ(r.output, c.message);
    EXPECT_EQ(folder.Read("out.dat"), "") << "created, and left empty: nothing of the header is written";
  }
}

TEST(Header, CurveCountsBeyondSixteenBitsAreRefused) {
  TempFolder folder;
  folder.Write("in.dat", PlotFile({"32768", "2", "1", "2"}));
  RunResult r = RunRondelay(folder, {"in", "out", "0", "0", "1", "1", "0", "360"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, "Error: the data file has 32768 lines; at most 32767 are allowed.\n");
}

TEST(Header, TheLargestCurveIsConverted) {
  TempFolder folder;
  std::vector<std::string> plot{"1", "4096"};
  for (int i = 0; i < 4096; ++i) plot.push_back(std::to_string(i));
  folder.Write("in.dat", PlotFile(plot));
  RunResult r = RunRondelay(folder, {"in", "out", "0", "0", "0", "1", "0", "360"});
  EXPECT_EQ(r.exit_code, 0);
  std::vector<std::string> lines = FileLines(folder.Read("out.dat"));
  ASSERT_EQ(lines.size(), 2u + 2 + 2 * 4097 + 396);
  EXPECT_EQ(lines[1], "4097");
  // The closing point repeats the first (radius 0 at 0 degrees).
  EXPECT_EQ(lines[4 + 2 * 4096], lines[4]);
  EXPECT_EQ(lines[5 + 2 * 4096], lines[5]);
  // The last value, 4095, at 360 degrees: x = 4095 cos(2 pi).
  EXPECT_EQ(lines[4 + 2 * 4095], " 4.09500000000000E+0003");
}

TEST(Header, RejectedHeaderEndsWithOneAndAnEmptyOutput) {
  TempFolder folder;
  folder.Write("in.dat", PlotFile({"-1", "title", "title", "-3", "1", "2", "3", "4", "-2", "1"}));
  RunResult r = RunRondelay(folder, {"in", "out", "0", "0", "1", "1", "0", "360"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output,
            "The data file contains erroneous information; the number of lines is less\n"
            "than 1, and is not a valid plot file \"flag\".\n");
  EXPECT_EQ(folder.Read("out.dat"), "");
}

TEST(Header, InvalidHeaderNumberIsRuntimeError106) {
  TempFolder folder;
  folder.Write("in.dat", PlotFile({"abc", "3"}));
  RunResult r = RunRondelay(folder, {"in", "out", "0", "0", "1", "1", "0", "360"});
  EXPECT_EQ(r.exit_code, 106);
  EXPECT_EQ(r.output.rfind("Runtime error 106 at ", 0), 0u) << r.output;
}

// A run whose output cannot be written ends with a run-time error, whether
// the failure comes in the header, in the curves, in the grid or at the close.
TEST(OutputFailure, FullDeviceIsRuntimeError101) {
  TempFolder folder;
  folder.Write("in.dat", kSmallPlot);
  // A name without an extension gains ".dat": the device is reached by a link.
  ASSERT_TRUE(testsupport::MakeSymlink("/dev/full", folder / "full.dat"));
  RunResult r = RunRondelayTyping(folder, {"in", "full", "0", "0", "1", "1", "0", "360"}, "y\n");
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_NE(r.output.find("Runtime error 101 at "), std::string::npos) << r.output;
}

TEST(OutputFailure, AFileSizeLimitEndsTheRunWhereverItStrikes) {
  TempFolder folder;
  const std::vector<std::string> params{RONDELAY_EXAMPLE, "out", "0", "-40", "4", "10", "0", "360"};
  RunResult full = RunRondelay(folder, params);
  ASSERT_EQ(full.exit_code, 0);
  const long long size = static_cast<long long>(folder.Read("out.dat").size());
  ASSERT_GT(size, 100000);
  // In the first curve, in the grid's circles, and in the last buffer, which
  // reaches the file only when it is closed.
  for (long long limit : {8192LL, size - 40000, size - 1}) {
    std::remove((folder / "out.dat").c_str());
    RunOptions options;
    options.file_size_limit = limit;
    RunResult r = RunRondelay(folder, params, options);
    EXPECT_NE(r.exit_code, 0) << "limit " << limit;
    bool reported = r.output.rfind("Runtime error ", 0) == 0 && r.output.size() >= 17;
    EXPECT_TRUE(reported) << "limit " << limit << ": " << r.output;
    if (reported) {
      EXPECT_EQ(std::stoi(r.output.substr(14, 3)), r.exit_code) << "limit " << limit;
    }
  }
}

TEST(ArithmeticErrors, EndTheRunWithTheirNumbers) {
  struct Case {
    std::vector<std::string> plot;
    std::string output_type;
    std::string min;
    std::vector<std::pair<std::string, std::string>> environment;
    int error;
    const char* why;
  };
  const Case cases[] = {
      {{"1", "1", "5"}, "0", "0", {}, 207, "one value per curve: (j - 1) / 0 is 0 / 0"},
      {{"1", "2", "0", "1"}, "2", "0", {}, 207, "log of zero on the decibel x20 scale"},
      {{"1", "2", "0", "1"}, "2", "0", {{"87", "N"}}, 200, "the same in the software arithmetic"},
      {{"1", "2", "0", "1"}, "2", "0", {{"87", "Y"}}, 207, "87=Y selects the coprocessor"},
      {{"1", "2", "1e-39", "1"}, "2", "0", {}, 207, "below 2^-128 the six-byte value is 0"},
      {{"1", "2", "1e400", "1"}, "0", "0", {}, 205, "beyond the double range"},
      {{"1", "2", "1e39", "1"}, "1", "0", {}, 205, "beyond the six-byte range"},
      {{"2", "2", "1", "2", "1e400", "1"}, "0", "0", {}, 205,
       "in the second curve, after the first curve's points were written masked"},
      {{"2", "2", "1", "2", "0", "1"}, "2", "0", {}, 207, "log of zero after the first curve's points"},
      {{"2", "2", "1", "2", "0", "1"}, "2", "0", {{"87", "N"}}, 200,
       "the same in the software arithmetic"},
      {{"1", "2", "1.7e308", "1"}, "0", "-1.7e308", {}, 205, "the shift: v - min beyond the double range"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", PlotFile(c.plot));
    RunOptions options;
    options.environment = c.environment;
    options.unset_environment = {"87"};
    if (!c.environment.empty()) options.unset_environment.clear();
    RunResult r = RunRondelay(folder, {"in", "out", c.output_type, c.min, "1", "1", "0", "360"}, options);
    EXPECT_EQ(r.exit_code, c.error) << c.why;
    std::string head = "Runtime error " + std::to_string(c.error) + " at ";
    EXPECT_EQ(r.output.rfind(head, 0), 0u) << c.why << ": " << r.output;
  }
}

// "-" is standard input or output: the same bytes as the file form, no
// extension, no existence test nor overwrite question; the console's lines
// go to standard error while the output is standard output. Files named
// "-" and "-.dat" lie in the folder to show that neither is touched.
TEST(StandardStreams, DashIsStandardInputOrOutputWithTheFileFormsBytes) {
  const std::vector<std::string> numbers = {"0", "0", "2", "10", "0", "180"};
  auto with_names = [&](const char* in, const char* out) {
    std::vector<std::string> p = {in, out};
    p.insert(p.end(), numbers.begin(), numbers.end());
    return p;
  };
  TempFolder fresh;
  fresh.Write("small.dat", kSmallPlot);
  ASSERT_EQ(RunRondelay(fresh, with_names("small", "file")).exit_code, 0);
  const std::string file_form = fresh.Read("file.dat");
  struct Case {
    const char* in;
    const char* out;
    bool output_in_stdout;
    const char* reason;
  } cases[] = {
      {"-", "-", true, "a filter"},
      {"-", "polar", false, "standard input to a file"},
      {"small", "-", true, "a file to standard output"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("small.dat", kSmallPlot);
    folder.Write("-", "dash");
    folder.Write("-.dat", "dash dat");
    RunResult r = RunRondelayTyping(folder, with_names(c.in, c.out), kSmallPlot);
    EXPECT_EQ(r.exit_code, 0) << c.reason;
    EXPECT_EQ(r.errors, "") << c.reason;
    EXPECT_EQ(c.output_in_stdout ? r.output : folder.Read("polar.dat"), file_form) << c.reason;
    EXPECT_EQ(folder.Read("-"), "dash") << c.reason;
    EXPECT_EQ(folder.Read("-.dat"), "dash dat") << c.reason;
  }
  // A warning goes to standard error when the output is standard output.
  TempFolder folder;
  folder.Write("small.dat", kSmallPlot);
  RunResult r = RunRondelay(folder, {"small", "-", "0x", "0", "2", "10", "0", "180"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, file_form);
  EXPECT_EQ(r.errors, "Warning!  Error in command line parameter  3\n");
}

// Data on standard input cannot answer a prompt: a missing parameter, or the
// overwrite question, while the input is "-" ends the run with 1; --force
// answers the question on the command line.
TEST(StandardStreams, StandardInputNeedsEveryParameterOnTheCommandLine) {
  const std::string message =
      "Error: parameters must be given on the command line when the input is standard input.  Program halted.\n";
  TempFolder folder;
  RunResult r = RunRondelayTyping(folder, {"-", "out", "0", "0", "2", "10", "0"}, "180\n" + kSmallPlot);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, message) << "the eighth parameter missing: no prompt";
  EXPECT_FALSE(folder.Exists("out.dat"));
  folder.Write("out.dat", "old contents");
  r = RunRondelayTyping(folder, {"-", "out", "0", "0", "2", "10", "0", "180"}, "y\n" + kSmallPlot);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.output, message) << "the overwrite question";
  EXPECT_EQ(folder.Read("out.dat"), "old contents");
  r = RunRondelayTyping(folder, {"-", "out", "0", "0", "2", "10", "0", "180", "--force"}, kSmallPlot);
  EXPECT_EQ(r.exit_code, 0);
  folder.Write("small.dat", kSmallPlot);
  ASSERT_EQ(RunRondelay(folder, {"small", "file", "0", "0", "2", "10", "0", "180"}).exit_code, 0);
  EXPECT_EQ(folder.Read("out.dat"), folder.Read("file.dat"));
}

}  // namespace
