// Parameter-or-prompt entry, as the programs see it: on a terminal (what is
// shown, what is asked again) and on pipes (exact output, exit codes).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ptydriver.h"

namespace {

using ptydriver::LaunchOptions;
using ptydriver::PtyProcess;

LaunchOptions Probe(const std::string& scenario, const std::string& style = "rondelay") {
  return LaunchOptions().Env("PROBE_SCENARIO", scenario).Env("PROBE_STYLE", style);
}

ptydriver::PipedResult Piped(LaunchOptions options, const std::string& input) {
  return ptydriver::RunPiped(CONKIT_PROBE, options, input);
}

TEST(StringEntry, PromptStaysOnTheLineInTheConverterAndEndsItInTheFixer) {
  ptydriver::PipedResult rondelay = Piped(Probe("string"), "in\r\n\r\n");
  EXPECT_EQ(rondelay.output, "Name: [in] [in.dat]\nName: [] [.dat]\n");
  EXPECT_EQ(rondelay.status.code, 0);
  ptydriver::PipedResult numfix = Piped(Probe("string", "numfix"), "in\nout.txt\n");
  EXPECT_EQ(numfix.output, "Name: \n[in] [in.dat]\nName: \n[out.txt] [out.txt]\n");
}

TEST(StringEntry, AParameterIsUsedWithoutAPromptAndUnchanged) {
  ptydriver::PipedResult r = Piped(Probe("string").Args({"  odd name..", "x"}), "");
  EXPECT_EQ(r.output, "[  odd name..] [  odd name..]\n[x] [x.dat]\n");
  // One parameter fewer than the position: the prompt, here on an input that
  // has ended, which ends the program with 1 on a line of its own.
  ptydriver::PipedResult one = Piped(Probe("string").Args({"in"}), "");
  EXPECT_EQ(one.output,
            "[in] [in.dat]\nName: \nError: end of input reached while a value was expected.  "
            "Program halted.\n");
  EXPECT_EQ(one.status.code, 1);
}

TEST(StringEntry, ALongAnswerKeepsWhatTheLineInputTook) {
  // The console line input takes 126 characters; a parameter 255.
  std::string typed(300, 'a');
  ptydriver::PipedResult r = Piped(Probe("string").Env("PROBE_POSITIONS", "1"), typed + "\n");
  EXPECT_EQ(r.output, "Name: [" + std::string(126, 'a') + "] [" + std::string(126, 'a') + ".dat]\n");
  ptydriver::PipedResult p =
      Piped(Probe("string").Env("PROBE_POSITIONS", "1").Args({std::string(300, 'p')}), "");
  EXPECT_EQ(p.output, "[" + std::string(255, 'p') + "] [" + std::string(255, 'p') + "]\n");
}

// A file name is judged as the extension rule of AddDefaultExtension sees it,
// and whole: the parameter uncut, the typed line with what the line input
// dropped. (Both programs' uses are in the hardening tests.)
TEST(FileNameEntry, TheWholeNameWithItsExtensionMustFitIn255) {
  const std::string refused = "Error: the file name is longer than 255 characters.  Program halted.\n";
  struct Case {
    std::vector<std::string> args;
    std::string typed;
    std::string output;
    const char* why;
  };
  const Case cases[] = {
      {{std::string(254, 'n') + "."}, "", "[" + std::string(254, 'n') + ".]\n", "a final dot is an extension"},
      {{"d.x/" + std::string(251, 'n')}, "", "[d.x/" + std::string(251, 'n') + "]\n",
       "a dot in a folder name is one too: nothing is added"},
      {{"d/" + std::string(250, 'n')}, "", refused, "252 + .dat"},
      {{std::string(300, 'n') + ".txt"}, "", refused, "counted whole, not as cut to 255"},
      {{}, std::string(300, 't') + "\n", "Name: " + refused, "a piped line counts whole"},
      {{}, std::string(255, 't') + "\n", "Name: [" + std::string(126, 't') + "]\n",
       "a piped line of 255 keeps what the line input took"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ptydriver::PipedResult r = Piped(Probe("filename").Env("PROBE_POSITIONS", "1").Args(c.args), c.typed);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.status.code, c.output == refused || c.output == "Name: " + refused ? 1 : 0);
  }
}

TEST(FileNameEntry, OnATerminalTheCharactersTypedBeyond126CountUntilTheLineIsCleared) {
  PtyProcess p;
  ASSERT_TRUE(p.Start(CONKIT_PROBE, Probe("filename")));
  ASSERT_TRUE(p.WaitFor("Name: "));
  p.Type(std::string(400, 'a') + "\x01" + "ab\r");  // Ctrl-A: the 274 dropped no longer count
  EXPECT_TRUE(p.WaitFor("[ab]\r\nName: ")) << p.Unmatched();
  p.Type(std::string(256, 'b') + "\r");
  EXPECT_TRUE(p.WaitFor("Error: the file name is longer than 255 characters.  Program halted.\r\n"))
      << p.Unmatched();
  EXPECT_EQ(p.Wait().code, 1);
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

// What the screen shows for typed answers at the integer prompts of the
// converter ("Number: " twice).
TEST(NumberEntry, RejectedEntriesAreAskedAgainFromWhatIsLeftOfTheLine) {
  PtyProcess p;
  ASSERT_TRUE(p.Start(CONKIT_PROBE, Probe("integer")));
  ASSERT_TRUE(p.WaitFor("Number: "));
  p.Type("abc 5\r");  // abc is rejected; 5 is then taken without new typing
  EXPECT_TRUE(p.WaitFor("abc 5\r\n*** Error in entry; try again ***\r\nNumber: =5\r\nNumber: "))
      << p.Output();
  p.Type("12abc\r");  // one bad token: the keyboard is asked for a new line
  EXPECT_TRUE(p.WaitFor("12abc\r\n*** Error in entry; try again ***\r\nNumber: ")) << p.Output();
  EXPECT_EQ(p.ReadFor(200), "");
  p.Type("\r   \r");  // empty and blank lines do not answer a number prompt
  EXPECT_EQ(p.ReadFor(200), "\r\n   \r\n") << "no error line and no new prompt";
  p.Type("1\b7 8\r");  // the line is edited before it is read; 8 is dropped
  EXPECT_TRUE(p.WaitFor("1\b \b7 8\r\n=7\r\n")) << p.Output();
  EXPECT_EQ(p.Wait().code, 0);
}

TEST(NumberEntry, TypedValuesAndParameters) {
  struct Case {
    std::string scenario, input;
    std::vector<std::string> args;
    std::string output;
    const char* why;
  } cases[] = {
      {"integer", "5 7\n9\n", {}, "Number: =5\nNumber: =9\n", "the rest of the line is dropped"},
      {"integer", "70000\n-40000\n", {}, "Number: =4464\nNumber: =25536\n", "16-bit wrap, typed"},
      {"integer", "$FFFF\n-$10\n", {}, "Number: =-1\nNumber: =-16\n", "hexadecimal"},
      {"integer", "", {"70000", "-32769"}, "=4464\n=32767\n", "16-bit wrap, parameters"},
      {"integer", "", {"12x", " 42"}, "Warning!  Error in command line parameter  1\n=0\n=42\n",
       "a bad parameter gives 0 and a warning; a leading blank is passed over"},
      {"integer", "\n\n3\n", {""}, "Warning!  Error in command line parameter  1\n=0\nNumber: =3\n",
       "an empty parameter is present, and no number"},
      {"real", "1,5 .5\n7.\n", {}, "Real: *** Error in entry; try again ***\nReal: = 5.00000000000000E-0001\n"
       "Real: = 7.00000000000000E+0000\n", "reals: [1,5] rejected, [.5] and [7.] taken"},
      {"real", "", {"-2.5", "x"}, "=-2.50000000000000E+0000\nWarning!  Error in command line parameter  2\n"
       "= 0.00000000000000E+0000\n", "real parameters"},
  };
  for (const Case& c : cases) {
    ptydriver::PipedResult r = Piped(Probe(c.scenario).Args(c.args), c.input);
    EXPECT_EQ(r.output, c.output) << c.why;
    EXPECT_EQ(r.status.code, 0) << c.why;
  }
}

TEST(NumberEntry, TheWarningNamesTheParameterPositionInAFieldOfTwo) {
  ptydriver::PipedResult third =
      Piped(Probe("integer").Env("PROBE_POSITIONS", "3").Args({"in", "out", "12x"}), "");
  EXPECT_EQ(third.output, "Warning!  Error in command line parameter  3\n=0\n");
  std::vector<std::string> ten(9, "1");
  ten.push_back("x");
  ptydriver::PipedResult tenth = Piped(Probe("real").Env("PROBE_POSITIONS", "10").Args(ten), "");
  EXPECT_EQ(tenth.output, "Warning!  Error in command line parameter 10\n= 0.00000000000000E+0000\n");
}

TEST(NumberEntry, ARealBeyondTheDoubleRangeIsRuntimeError205) {
  ptydriver::PipedResult param = Piped(Probe("real").Args({"1e400"}), "");
  EXPECT_EQ(param.status.code, 205);
  EXPECT_EQ(param.output.rfind("Runtime error 205 at ", 0), 0u) << param.output;
  ptydriver::PipedResult typed = Piped(Probe("real"), "-1e309\n");
  EXPECT_EQ(typed.status.code, 205);
  EXPECT_EQ(typed.output.rfind("Real: Runtime error 205 at ", 0), 0u) << typed.output;
}

TEST(NumberEntry, TheInputEndingAtAPromptEndsTheProgramWith1) {
  ptydriver::PipedResult r = Piped(Probe("integer"), "abc\n");
  EXPECT_EQ(r.output,
            "Number: *** Error in entry; try again ***\nNumber: \n"
            "Error: end of input reached while a value was expected.  Program halted.\n");
  EXPECT_EQ(r.status.code, 1);
}

TEST(EntryOnATerminal, BreakKeyAtAPromptShowsCaretCAndRestoresTheTerminal) {
  PtyProcess p;
  ASSERT_TRUE(p.Start(CONKIT_PROBE, Probe("string")));
  ASSERT_TRUE(p.WaitFor("Name: "));
  p.Type("ab");
  ASSERT_TRUE(p.WaitFor("ab"));
  p.Type("\x03");
  EXPECT_TRUE(p.WaitFor("^C\r\n")) << p.Output();
  ptydriver::ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 255);
  EXPECT_EQ(p.Unmatched(), "") << "nothing after the ^C line";
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

TEST(EntryOnATerminal, TerminatingSignalsAtAPromptRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP}) {
    PtyProcess p;
    ASSERT_TRUE(p.Start(CONKIT_PROBE, Probe("integer")));
    ASSERT_TRUE(p.WaitFor("Number: "));
    p.Signal(sig);
    EXPECT_EQ(p.Wait().signal, sig);
    EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios())) << sig;
  }
}

TEST(EntryOnATerminal, RandomBytesAndCutSequencesAtAPrompt) {
  PtyProcess p;
  ASSERT_TRUE(p.Start(CONKIT_PROBE, Probe("string")));
  ASSERT_TRUE(p.WaitFor("Name: "));
  unsigned state = 2024;
  std::string junk;
  for (int i = 0; i < 3000; ++i) {
    state = state * 1664525u + 1013904223u;
    char c = static_cast<char>(state >> 24);
    // neither a signal key (Ctrl-C, Ctrl-Z, Ctrl-\) nor a line end
    if (c == '\x03' || c == '\x1a' || c == '\x1c' || c == '\r' || c == '\n') c = '\x1b';
    junk += c;
  }
  p.Type(junk + "\x1b[1;");  // ends with a sequence cut short
  p.ReadFor(300);
  p.Type("\x01ok\r");  // Ctrl-A clears whatever the junk left
  EXPECT_TRUE(p.WaitFor("[ok] [ok.dat]\r\nName: ")) << p.Unmatched();
  p.Type("\x1b[\x1bO\x1b");
  p.ReadFor(300);
  p.Type("z\r");
  EXPECT_TRUE(p.WaitFor("[z] [z.dat]\r\n")) << p.Unmatched();
  EXPECT_EQ(p.Wait().code, 0);
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

}  // namespace
