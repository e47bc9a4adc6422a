// The keyboard interrupt menu, the shell run from it, and "--more--", on a
// pseudo-terminal (a key is pending only there).
#include <csignal>

#include <string>

#include <gtest/gtest.h>

#include "ptydriver.h"

namespace {

using ptydriver::LaunchOptions;
using ptydriver::PtyProcess;

// The menu exactly as it appears on the pseudo-terminal, each line ending in CR LF.
constexpr const char* kMenu =
    "Enter option: D = Exit to DOS shell\r\n"
    "              H = Halt\r\n"
    "              C = Continue\r\n";
constexpr const char* kShellLeadIn = "Executing DOS shell; use EXIT to return to program.\r\n";
constexpr const char* kContinuing = "Continuing program execution...\r\n";

// Selects the probe's "interrupt" scenario; PROBE_STYLE picks whether the probe answers like the
// converter ("rondelay") or the fixer ("numfix").
LaunchOptions Menu(const std::string& style) {
  return LaunchOptions().Env("PROBE_SCENARIO", "interrupt").Env("PROBE_STYLE", style);
}

// Waits for "running" so that every later key reaches the probe's polling loop and not its
// start-up.
void StartMenuProbe(PtyProcess& p, const LaunchOptions& options) {
  ASSERT_TRUE(p.Start(CONKIT_PROBE, options));
  ASSERT_TRUE(p.WaitFor("running\r\n")) << p.Output();
}

// The key that opens the converter's menu is then dropped as an answer, and other non-answers
// vanish without echo. A key still pending when the menu opens answers it at once, so a lone h
// both opens the menu and halts with code 1.
TEST(InterruptMenu, ConverterTakesThePendingKeyAsTheFirstAnswer) {
  PtyProcess p;
  StartMenuProbe(p, Menu("rondelay"));
  // ReadFor(100) returns what arrives within 100 ms; an empty string means the program wrote
  // nothing.
  EXPECT_EQ(p.ReadFor(100), "") << "no key, no menu";
  p.Type("x");  // opens the menu, then is dropped as an answer
  EXPECT_TRUE(p.WaitFor(std::string("\r\n\r\n") + kMenu)) << p.Output();
  EXPECT_EQ(p.Unmatched(), "") << "two line ends, then the menu, nothing before it";
  p.Type("q1\x1b[B");  // no answers: dropped without echo or message
  EXPECT_EQ(p.ReadFor(300), "");
  p.Type("c");
  EXPECT_TRUE(p.WaitFor(kContinuing));
  EXPECT_EQ(p.ReadFor(100), "") << "the program runs on; no key, no menu";
  p.Type("h");  // the pending h is itself the answer
  EXPECT_TRUE(p.WaitFor(kMenu));
  ptydriver::ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 1);
  EXPECT_EQ(p.Unmatched(), "") << "H writes nothing more";
  // SameMode compares the terminal settings at start and at exit, so the program must have
  // restored the mode it changed.
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

// The fixer discards keys that are pending before it reads an answer. The h that opens the menu
// therefore does not halt, and only one line end comes before the menu, where the converter writes
// two.
TEST(InterruptMenu, FixerDiscardsThePendingKeysFirst) {
  PtyProcess p;
  StartMenuProbe(p, Menu("numfix"));
  p.Type("h");
  EXPECT_TRUE(p.WaitFor(std::string("\r\n") + kMenu)) << p.Output();
  EXPECT_EQ(p.Output(), std::string("running\r\n\r\n") + kMenu) << "one line end before the menu";
  EXPECT_EQ(p.ReadFor(200), "") << "the h was discarded: the menu waits";
  p.Type("C");
  EXPECT_TRUE(p.WaitFor(kContinuing));
  p.Type("\x1b[A");  // Up: 0 and 72 (the code of H), both discarded
  EXPECT_TRUE(p.WaitFor(kMenu));
  EXPECT_EQ(p.ReadFor(200), "");
  p.Type("H");
  EXPECT_EQ(p.Wait().code, 1);
}

// Up arrives as the two codes 0 and 72. The converter offers the 72 to the menu as H, so the
// program halts with 1 without another key.
TEST(InterruptMenu, ConverterOffersBothCodesOfATwoCodeKey) {
  PtyProcess p;
  StartMenuProbe(p, Menu("rondelay"));
  p.Type("\x1b[A");  // Up: 0, then 72, which is H
  EXPECT_TRUE(p.WaitFor(kMenu));
  EXPECT_EQ(p.Wait().code, 1);
}

// Ctrl-C while running ends both styles with code 255 at the next poll; the terminal echoes "^C"
// and no menu appears.
TEST(InterruptMenu, BreakKeyWhileRunningEndsAtTheNextPoll) {
  for (const char* style : {"rondelay", "numfix"}) {
    PtyProcess p;
    StartMenuProbe(p, Menu(style));
    p.Type("\x03");
    EXPECT_EQ(p.Wait().code, 255) << style;
    EXPECT_EQ(p.Unmatched(), "^C\r\n") << style << ": no menu";
    EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
  }
}

// Ctrl-C while the menu waits for an answer ends with 255 as well.
TEST(InterruptMenu, BreakKeyAtTheMenu) {
  PtyProcess p;
  StartMenuProbe(p, Menu("numfix"));
  p.Type(" ");
  ASSERT_TRUE(p.WaitFor(kMenu));
  p.Type("\x03");
  EXPECT_TRUE(p.WaitFor("^C\r\n"));
  EXPECT_EQ(p.Wait().code, 255);
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

TEST(InterruptMenu, ATerminalThatHangsUpWhileTheMenuWaitsEndsWith1) {
  // SIGHUP ignored (as under nohup), so the program meets the end of its input.
  PtyProcess p;
  // The shell ignores HUP and then execs the probe, which keeps the ignored disposition across
  // exec. After the hang-up the menu's read meets end of input and the program exits with 1.
  ASSERT_TRUE(p.Start("/bin/sh", Menu("rondelay").Args({"-c", std::string("trap '' HUP; exec ") + CONKIT_PROBE})));
  ASSERT_TRUE(p.WaitFor("running\r\n"));
  p.Type("x");
  ASSERT_TRUE(p.WaitFor(kMenu));
  p.HangUp();
  ptydriver::ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 1) << "signal " << s.signal << (s.timed_out ? ", timed out" : "");
}

// D, with SHELL pointing at various things; F10 is 0 and 68 (the code of D).
TEST(ShellFromTheMenu, StartFailuresAndTheirMessages) {
  // The three SHELL targets are a missing file (code 2), a file without execute permission (13)
  // and a file of bad format (11). "\x1b[21~" is F10, whose second code 68 is D.
  ptydriver::TempDir dir;
  std::string not_executable = dir.WriteFile("plain.sh", "echo hi\n", 0644);
  std::string bad_format = dir.WriteFile("junk", "\x7f\x01junk\n", 0755);
  struct Case {
    std::string shell, style, open, answer, screen;
    const char* why;
  } cases[] = {
      {dir.path() + "/missing", "rondelay", "x", "d",
       std::string(kShellLeadIn) + "Error in executing DOS shell: Command.com not found.\r\n" + kContinuing,
       "code 2"},
      {not_executable, "numfix", "\x1b[21~", "d",
       std::string(kShellLeadIn) + "Error in executing DOS shell: " + kContinuing,
       "code 13: the lead-in only, Continuing on the same line"},
      {bad_format, "rondelay", "\x1b[21~", "",
       std::string(kShellLeadIn) + "Error in executing DOS shell: Invalid format.\r\n" + kContinuing,
       "code 11, the converter answering F10 as D"},
  };
  for (const Case& c : cases) {
    PtyProcess p;
    StartMenuProbe(p, Menu(c.style).Env("SHELL", c.shell));
    p.Type(c.open);
    ASSERT_TRUE(p.WaitFor(kMenu)) << c.why;
    p.Type(c.answer);
    EXPECT_TRUE(p.WaitFor(c.screen)) << c.why << "\n" << p.Output();
    EXPECT_EQ(p.Unmatched(), "") << c.why;
    // After "Continuing", h reopens the menu. The converter takes that pending h as its answer,
    // but the fixer discards it and needs a second h.
    p.Type("h");
    if (c.style == "numfix") {
      ASSERT_TRUE(p.WaitFor(kMenu));
      p.Type("h");
    }
    EXPECT_EQ(p.Wait().code, 1) << c.why;
  }
}

// The script prints how many "stty -a" lines contain " icanon" (1 means canonical mode is on),
// sends SIGINT to the program, echoes PROBE_STYLE and exits with 9. The program must survive the
// signal, ignore the 9 and continue.
TEST(ShellFromTheMenu, TheShellRunsOnTheTerminalAndTheProgramGoesOn) {
  ptydriver::TempDir dir;
  std::string shell = dir.WriteFile(
      "shell.sh",
      "#!/bin/sh\nstty -a | grep -c ' icanon' \nkill -INT $PPID\necho \"in shell: $PROBE_STYLE\"\nexit 9\n",
      0755);
  PtyProcess p;
  StartMenuProbe(p, Menu("numfix").Env("SHELL", shell));
  p.Type("x");
  ASSERT_TRUE(p.WaitFor(kMenu));
  p.Type("D");
  EXPECT_TRUE(p.WaitFor(std::string(kShellLeadIn) + "1\r\nin shell: numfix\r\n" + kContinuing))
      << "normal terminal mode, the program's environment, its own exit status ignored, "
         "Ctrl-C's signal did not end the program\n"
      << p.Output();
  // Keys are polled again after the shell, so k opens the menu. The Ctrl-C that follows ends the
  // program with 255 from the menu.
  p.Type("k");
  EXPECT_TRUE(p.WaitFor(kMenu)) << "keys are polled again after the shell";
  p.Type("\x03");
  EXPECT_EQ(p.Wait().code, 255);
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

// The "shellmsg" scenario takes the code as its argument and runs without a terminal, so line ends
// are plain LF. Codes 2, 8, 10 and 11 end their message with a line end before the "|". Code 5 has
// no message, so "|" follows the lead-in on the same line. Code 8 has a different text in each
// style.
TEST(ShellFromTheMenu, MessagesForEveryCode) {
  struct Case {
    std::string style, code, output;
  } cases[] = {
      {"rondelay", "2", "Error in executing DOS shell: Command.com not found.\n|\n"},
      {"rondelay", "8",
       "Error in executing DOS shell: Not enough memory!  Use memory option in\n"
       "main program.  For example:  {$M $8000, $1000, $1000}\n|\n"},
      {"numfix", "8", "Error in executing DOS shell: Not enough memory for dos shell.\n|\n"},
      {"numfix", "10", "Error in executing DOS shell: Invalid environment.\n|\n"},
      {"rondelay", "11", "Error in executing DOS shell: Invalid format.\n|\n"},
      {"numfix", "5", "Error in executing DOS shell: |\n"},
  };
  for (const Case& c : cases) {
    ptydriver::PipedResult r = ptydriver::RunPiped(
        CONKIT_PROBE,
        LaunchOptions().Env("PROBE_SCENARIO", "shellmsg").Env("PROBE_STYLE", c.style).Args({c.code}), "");
    EXPECT_EQ(r.output, c.output) << c.style << " " << c.code;
  }
}

// "\r        \r" (CR, eight blanks, CR) blanks out the eight characters of "--more--" before the
// program goes on. Esc ends the program with 0 before "help 2", while any other key, even Down
// with its first code 0, lets "help 2" follow.
TEST(MorePause, AnyKeyGoesOnAndEscEnds) {
  struct Case {
    std::string key;
    bool goes_on;
    const char* why;
  } cases[] = {
      {"x", true, "a letter"},
      {"\r", true, "Enter"},
      {"\x1b[B", true, "Down: its first code is 0"},
      {"\x1b", false, "Esc ends the program with 0"},
  };
  for (const Case& c : cases) {
    PtyProcess p;
    ASSERT_TRUE(p.Start(CONKIT_PROBE, LaunchOptions().Env("PROBE_SCENARIO", "more")));
    ASSERT_TRUE(p.WaitFor("help 1\r\n--more--"));
    EXPECT_EQ(p.ReadFor(100), "") << "waits for a key";
    p.Type(c.key);
    ptydriver::ExitStatus s = p.Wait();
    EXPECT_EQ(s.code, 0) << c.why;
    EXPECT_EQ(p.Unmatched(), c.goes_on ? "\r        \rhelp 2\r\n" : "\r        \r") << c.why;
  }
}

// Without a terminal, one character is read from the pipe. End of input goes on like any key, and
// only Esc stops the program before "help 2".
TEST(MorePause, OffATerminalOneCharacterIsRead) {
  struct Case {
    std::string input, output;
  } cases[] = {
      {"x", "help 1\n--more--\r        \rhelp 2\n"},
      {"", "help 1\n--more--\r        \rhelp 2\n"},  // the end of the input goes on
      {"\x1b", "help 1\n--more--\r        \r"},
  };
  for (const Case& c : cases) {
    ptydriver::PipedResult r =
        ptydriver::RunPiped(CONKIT_PROBE, LaunchOptions().Env("PROBE_SCENARIO", "more"), c.input);
    EXPECT_EQ(r.output, c.output);
    EXPECT_EQ(r.status.code, 0);
  }
}

}  // namespace
