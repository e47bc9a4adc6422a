// The console on a pseudo-terminal: keys, escape sequences, the line input,
// the terminal's mode and its restoration; and the same input through pipes.
#include <csignal>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "ptydriver.h"
#include "tests/support/process.h"

namespace {

using ptydriver::PtyProcess;

void StartProbe(PtyProcess& p, const char* mode, ptydriver::LaunchOptions options = {}) {
  options.args.insert(options.args.begin(), mode);
  ASSERT_TRUE(p.Start(CONSOLE_PROBE, options));
  ASSERT_TRUE(p.WaitFor("ready\r\n")) << p.Output();
}

// Types bytes and returns what the probe wrote up to and including the
// marker line it writes for the '|' typed after them.
std::string KeysFor(PtyProcess& p, const std::string& bytes) {
  std::size_t before = p.Output().size();
  p.Type(bytes + "|");
  EXPECT_TRUE(p.WaitFor(" 124\r\n")) << p.Output();
  std::string got = p.Output().substr(before);
  std::size_t marker = got.rfind(" 124\r\n");
  return marker == std::string::npos ? got : got.substr(0, marker);
}

std::string Codes(std::initializer_list<int> codes) {
  std::string s;
  for (int c : codes) s += " " + std::to_string(c) + "\r\n";
  return s;
}

// Each typed sequence against the codes ReadKey gives for it.
TEST(ConsoleKeys, EscapeSequencesBecomeTwoCodeKeys) {
  struct Case {
    std::string typed;
    std::string codes;
    const char* why;
  } cases[] = {
      {"\x1b[A", Codes({0, 72}), "Up, normal cursor mode"},
      {"\x1b[B", Codes({0, 80}), "Down"},
      {"\x1b[C", Codes({0, 77}), "Right"},
      {"\x1b[D", Codes({0, 75}), "Left"},
      {"\x1b[H", Codes({0, 71}), "Home, xterm"},
      {"\x1b[F", Codes({0, 79}), "End, xterm"},
      {"\x1bOA", Codes({0, 72}), "Up, application cursor mode (SS3)"},
      {"\x1bOF", Codes({0, 79}), "End, SS3"},
      {"\x1b[1~", Codes({0, 71}), "Home, VT220"},
      {"\x1b[4~", Codes({0, 79}), "End, VT220"},
      {"\x1b[2~", Codes({0, 82}), "Ins"},
      {"\x1b[3~", Codes({0, 83}), "Del"},
      {"\x1b[5~", Codes({0, 73}), "PgUp"},
      {"\x1b[6~", Codes({0, 81}), "PgDn"},
      {"\x1bOP", Codes({0, 59}), "F1, xterm SS3"},
      {"\x1bOS", Codes({0, 62}), "F4, xterm SS3"},
      {"\x1b[11~", Codes({0, 59}), "F1, VT220"},
      {"\x1b[15~", Codes({0, 63}), "F5: numbers skip 16"},
      {"\x1b[17~", Codes({0, 64}), "F6"},
      {"\x1b[21~", Codes({0, 68}), "F10: its scan code is the letter D"},
      {"\x1b[24~", Codes({0, 134}), "F12"},
      {"\x1b[[A", Codes({0, 59}), "F1, Linux console"},
      {"\x1b[[E", Codes({0, 63}), "F5, Linux console"},
      {"\x1b[1;5C", Codes({0, 77}), "Ctrl-Right: the modifier is dropped"},
      {"\x1b[1;2P", Codes({0, 59}), "Shift-F1, xterm"},
      {"\x1b[Z", Codes({0, 15}), "Shift-Tab"},
      {std::string("\0", 1), Codes({0, 3}), "Ctrl-Space (NUL) as on the PC"},
      {"\x1b[99~", "", "an unknown number is dropped"},
      {"\x1b[200~", "", "bracketed paste start is dropped"},
      {"\x1b[?1;2c", "", "a private reply is dropped"},
      {"\x1b[<0;12;5M", "", "a mouse report is dropped"},
      {"\x1b[1\x07", Codes({7}), "a control byte ends the sequence and stands alone"},
      {"\x1bx", Codes({27, 120}), "Esc and a letter: Alt is two keys"},
      {"\x1b\x1b[A", Codes({27, 0, 72}), "Esc before a sequence"},
      {"a\r\x7f\x08\x13", Codes({97, 13, 127, 8, 19}), "plain bytes, Enter as CR"},
      {"\x03", "", "(not typed: Ctrl-C is the break key)"},
      {"\x11", Codes({17}), "Ctrl-Q arrives as a byte (Ctrl-Z and Ctrl-\\ are signals)"},
      {"\xe9\xff", Codes({233, 255}), "eight-bit bytes"},
  };
  PtyProcess p;
  StartProbe(p, "keys");
  for (const Case& c : cases) {
    if (c.typed == "\x03") continue;
    EXPECT_EQ(KeysFor(p, c.typed), c.codes) << c.why;
  }
  p.Type("q");
  EXPECT_EQ(p.Wait().code, 0);
}

TEST(ConsoleKeys, LoneEscAndCutShortSequencesNeverHang) {
  PtyProcess p;
  StartProbe(p, "keys");
  p.Type("\x1b");
  EXPECT_TRUE(p.WaitFor(" 27\r\n", 2000)) << "a lone Esc is 27 after a short wait";
  for (const char* cut : {"\x1b[", "\x1b[1;", "\x1bO5"}) {
    std::size_t before = p.Output().size();
    p.Type(cut);
    p.ReadFor(800);  // well past the 100 ms wait: the sequence is given up
    EXPECT_EQ(KeysFor(p, "a"), Codes({97})) << "after " << cut + 1;
    EXPECT_EQ(p.Output().substr(before), Codes({97, 124}));
  }
  p.Type("q");
  EXPECT_EQ(p.Wait().code, 0);
}

TEST(ConsoleKeys, RandomBytesNeitherCrashNorHang) {
  PtyProcess p;
  StartProbe(p, "keys");
  unsigned state = 12345;
  std::string junk;
  for (int i = 0; i < 4000; ++i) {
    state = state * 1103515245u + 12345u;
    char c = static_cast<char>((state >> 16) & 0xFF);
    // neither the break key, the stop, the quit key nor the end
    if (c == '\x03' || c == '\x1a' || c == '\x1c' || c == 'q') c = '\x1b';
    junk += c;
  }
  p.Type(junk);
  p.Type("\x07\x07q");  // control bytes end whatever sequence is open
  ptydriver::ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 0) << "timed out: " << s.timed_out;
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

// Each typed line against the bytes stored for it.
TEST(ConsoleLineInput, EditingKeys) {
  struct Case {
    std::string typed, stored;
    const char* why;
  } cases[] = {
      {"abc\r", "[abc<13><10>]", "Enter stores CR LF"},
      {"\x1b[C\x1b[C\r", "[ab<13><10>]", "Right arrow recalls one character of the line before, as Ctrl-D"},
      {"x\x1b[A\r", "[xb<13><10>]", "Up arrow recalls the rest of the line before, as Ctrl-F"},
      {"abc\x15xy\r", "[xy<13><10>]", "Ctrl-U erases the line, as Esc"},
      {"\r", "[<13><10>]", "an empty line"},
      {"abc\bd\r", "[abd<13><10>]", "Backspace"},
      {"ab\x7f\r", "[a<13><10>]", "Del, the Backspace key of a Linux terminal"},
      {"ab\x13\r", "[a<13><10>]", "Ctrl-S erases one character"},
      {"\b\ba\r", "[a<13><10>]", "Backspace on an empty line does nothing"},
      {"abc\x1bxy\r", "[xy<13><10>]", "Esc erases the line"},
      {"abc\x01" "d\r", "[d<13><10>]", "Ctrl-A erases the line"},
      {"a\x02\x0f\x1b[B\x1b[D" "b\r", "[ab<13><10>]", "other control codes, Down and Left are ignored"},
      {"a\x1b[Bb\x1b[15~\r", "[ab<13><10>]", "other keys without a character are ignored"},
      {std::string("a\0b\r", 4), "[ab<13><10>]", "so is Ctrl-Space"},
      {"ab\n", "[ab<13><10>]", "LF ends a line too"},
      {"\xe9t\xe9\r", "[\xe9t\xe9<13><10>]", "eight-bit characters are stored"},
      {"a\xc3\xa9\x7f" "b\r", "[a\xc3" "b<13><10>]", "outside a UTF-8 locale Backspace erases a byte"},
      {std::string(130, 'x') + "\r", "[" + std::string(126, 'x') + "<13><10>]", "at most 126"},
      {std::string(130, 'x') + "\by\r", "[" + std::string(125, 'x') + "y<13><10>]",
       "room again after an erase"},
  };
  PtyProcess p;
  // Bytes: a locale whose character set is not UTF-8, whatever the test's own.
  StartProbe(p, "line", ptydriver::LaunchOptions().Env("LC_ALL", "C"));
  for (const Case& c : cases) {
    p.Type(c.typed);
    EXPECT_TRUE(p.WaitFor(c.stored + "\r\n")) << c.why << "\n" << p.Unmatched();
  }
  p.Type("\x03");
  EXPECT_EQ(p.Wait().code, 255);
}

// In a UTF-8 locale the editing keys and the 126-byte limit work on whole
// characters, and no stored line holds part of one. Each row depends on
// the line before it, as the recall keys do.
TEST(ConsoleLineInput, Utf8LocaleEditsWholeCharacters) {
  const std::string e_acute = "\xc3\xa9";       // 2 bytes, 1 column
  const std::string sun = "\xe6\x97\xa5";        // 3 bytes, 2 columns
  const std::string smile = "\xf0\x9f\x98\x80";  // 4 bytes
  struct Case {
    std::string typed, stored;
    const char* why;
  } cases[] = {
      {"a" + e_acute + "\x7f" "b\r", "[ab<13><10>]", "Backspace erases the two bytes of an e acute"},
      {sun + "\b" + smile + "\r", "[" + smile + "<13><10>]", "three- and four-byte characters likewise"},
      {e_acute + "a\r", "[" + e_acute + "a<13><10>]", "a line to recall from"},
      {"x\x1b[C\r", "[xa<13><10>]", "Right arrow: the previous line's character at this character's place"},
      {sun + "\x1b[A\r", "[" + sun + "a<13><10>]", "Up arrow: the rest, counted in characters"},
      {"\x1b[C\x7f\x1b[C\r", "[" + sun + "<13><10>]", "a recalled character is whole, erased whole"},
      {"\xc3x\r", "[x<13><10>]", "a lead byte cut short by another key is no character: dropped"},
      {"\xe6\x97\r", "[<13><10>]", "nor is one cut short by Enter"},
      {"\xa9\xff\x7f\r", "[\xa9<13><10>]", "bytes that start no character are one each, not lost"},
      {"abc" + e_acute + "\x1b" "d\r", "[d<13><10>]", "Esc erases the whole line"},
      {std::string(125, 'x') + e_acute + "y\r", "[" + std::string(125, 'x') + "<13><10>]",
       "a character that does not fit whole in 126 bytes is not stored, nor anything after it"},
      {std::string(124, 'x') + e_acute + "\r", "[" + std::string(124, 'x') + e_acute + "<13><10>]",
       "one that fits exactly is"},
      {std::string(124, 'x') + e_acute + "\x7f" + "yz\r", "[" + std::string(124, 'x') + "yz<13><10>]",
       "room again after erasing it"},
  };
  PtyProcess p;
  StartProbe(p, "line", ptydriver::LaunchOptions().Env("LC_ALL", "").Env("LC_CTYPE", "").Env("LANG", "C.UTF-8"));
  for (const Case& c : cases) {
    p.Type(c.typed);
    EXPECT_TRUE(p.WaitFor(c.stored + "\r\n")) << c.why << "\n" << p.Unmatched();
  }
  // The echo erases as many columns as the character took: two for a wide one.
  p.Type("a" + sun + "\x7f");
  EXPECT_TRUE(p.WaitFor("a" + sun + "\b \b\b \b")) << p.Unmatched();
  p.Type(e_acute + "\x7f\r");
  EXPECT_TRUE(p.WaitFor(e_acute + "\b \b\r\n[a<13><10>]")) << p.Unmatched();
  p.Type("\x03");
  EXPECT_EQ(p.Wait().code, 255);
}

// Piped answers are edited by the same rules: by characters in a UTF-8
// locale, by bytes in another.
TEST(ConsolePipes, Utf8LocaleEditsWholeCharactersToo) {
  struct Case {
    const char* locale;
    const char* stored;
  } cases[] = {{"C.UTF-8", "ready\n[ab<13><10>]\n<end>\n"}, {"C", "ready\n[a\xc3" "b<13><10>]\n<end>\n"}};
  for (const Case& c : cases) {
    ptydriver::PipedResult r = ptydriver::RunPiped(
        CONSOLE_PROBE, ptydriver::LaunchOptions().Args({"line"}).Env("LC_ALL", c.locale), "a\xc3\xa9\b" "b\n");
    EXPECT_EQ(r.output, c.stored) << c.locale;
    EXPECT_EQ(r.status.code, 0);
  }
}

TEST(ConsoleLineInput, RecallFromThePreviousLine) {
  PtyProcess p;
  StartProbe(p, "line");
  p.Type("hello\r");
  ASSERT_TRUE(p.WaitFor("[hello<13><10>]"));
  p.Type("J\x06\r");  // Ctrl-F: the rest of "hello" from this place
  EXPECT_TRUE(p.WaitFor("[Jello<13><10>]")) << p.Unmatched();
  p.Type("\x04\b\x04\x04\r");  // Ctrl-D: one character of "Jello" at this place
  EXPECT_TRUE(p.WaitFor("[Je<13><10>]")) << p.Unmatched();
  p.Type("Jex\x04\x04\x04\x04\r");  // nothing beyond the previous line's end
  EXPECT_TRUE(p.WaitFor("[Jex<13><10>]")) << p.Unmatched();
  p.Type("\x06\r");
  EXPECT_TRUE(p.WaitFor("[Jex<13><10>]")) << p.Unmatched();
  p.Type("\x03");
  EXPECT_EQ(p.Wait().code, 255);
}

TEST(ConsoleLineInput, EchoShowsWhatIsStoredAndErasesWithBackspaceBlank) {
  PtyProcess p;
  StartProbe(p, "line");
  p.Type("ab\bc");
  EXPECT_TRUE(p.WaitFor("ab\b \bc"));
  p.Type("\x1b\x1b");
  EXPECT_TRUE(p.WaitFor("\b \b\b \b"));
  p.Type("\x1b[Bz\r");
  EXPECT_TRUE(p.WaitFor("z\r\n[z<13><10>]")) << "no echo for a cursor key; Enter shows a line end";
  EXPECT_EQ(p.Output().find("ab\b \bc\b \b\b \bz"), p.Output().find("ab\b \bc"));
  p.Type("\x03");
  EXPECT_EQ(p.Wait().code, 255);
}

TEST(ConsolePipes, LinesAreReadAsTheyComeWithoutEcho) {
  ptydriver::PipedResult r = ptydriver::RunPiped(
      CONSOLE_PROBE, ptydriver::LaunchOptions().Args({"line"}), "one\r\ntwo\nthr\bee\nab\x1b\n\n\x1a last");
  EXPECT_EQ(r.status.code, 0);
  EXPECT_EQ(r.output,
            "ready\n[one<13><10>]\n[two<13><10>]\n[thee<13><10>]\n[<13><10>]\n"
            "[<13><10>]\n[ last<13><10>]\n<end>\n")
      << "CR LF is one line end; Esc erases the line; a last line without a line end is ended";
}

TEST(ConsolePipes, KeysAreBytesAndNoneIsEverPending) {
  ptydriver::PipedResult keys =
      ptydriver::RunPiped(CONSOLE_PROBE, ptydriver::LaunchOptions().Args({"keys"}), std::string("\x1b[A\0", 4));
  EXPECT_EQ(keys.output, "ready\n 27\n 91\n 65\n 0\n<end>\n");
  EXPECT_EQ(keys.status.code, 0);
  ptydriver::PipedResult pending = ptydriver::RunPiped(CONSOLE_PROBE, ptydriver::LaunchOptions().Args({"pending"}), "x", 500);
  EXPECT_TRUE(pending.status.timed_out);
  EXPECT_EQ(pending.output, "ready\n");
  ptydriver::PipedResult empty = ptydriver::RunPiped(CONSOLE_PROBE, ptydriver::LaunchOptions().Args({"line"}), "");
  EXPECT_EQ(empty.output, "ready\n<end>\n");
}

TEST(ConsolePipes, CtrlUAndCtrlZAreIgnoredControlCodes) {
  ptydriver::PipedResult r =
      ptydriver::RunPiped(CONSOLE_PROBE, ptydriver::LaunchOptions().Args({"line"}), "ab\x15" "c\x1a" "d\n");
  EXPECT_EQ(r.output, "ready\n[abcd<13><10>]\n<end>\n") << "Ctrl-U clears a line only on a terminal";
  EXPECT_EQ(r.status.code, 0);
}

TEST(ConsoleKeyPoll, AKeyIsSeenWithoutBeingConsumed) {
  PtyProcess p;
  StartProbe(p, "pending");
  ASSERT_EQ(p.ReadFor(50), "") << "nothing pending before a key";
  p.Type("k");
  EXPECT_TRUE(p.WaitFor("pending\r\nkey 107\r\n")) << p.Output();
  EXPECT_EQ(p.Wait().code, 0);
}

TEST(ConsoleKeyPoll, TypedAheadOfStartUpIsPending) {
  PtyProcess p;
  ASSERT_TRUE(p.Start(CONSOLE_PROBE, ptydriver::LaunchOptions().Args({"pending"})));
  p.Type("z");  // may arrive before the program's mode is set
  EXPECT_TRUE(p.WaitFor("key 122")) << p.Output();
  EXPECT_EQ(p.Wait().code, 0);
}

// The program's mode while it runs, and the terminal as it was afterwards.
TEST(ConsoleMode, RawWhileRunningRestoredOnEveryWayOut) {
  PtyProcess p;
  StartProbe(p, "keys");
  termios now = p.CurrentTermios();
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(now.c_lflag & ISIG, 0u) << "Ctrl-C must still raise SIGINT";
  EXPECT_NE(now.c_oflag & OPOST, 0u);
  EXPECT_NE(now.c_oflag & ONLCR, 0u);
  EXPECT_EQ(now.c_iflag & (ICRNL | IXON), 0u);
  EXPECT_EQ(now.c_cc[VMIN], 1);
  p.Type("q");
  EXPECT_EQ(p.Wait().code, 0);
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios())) << "normal end";
}

TEST(ConsoleMode, BreakKeyEndsABlockedReadAndRestores) {
  PtyProcess p;
  StartProbe(p, "line");
  p.Type("abc");
  ASSERT_TRUE(p.WaitFor("abc"));
  p.Type("\x03");
  EXPECT_TRUE(p.WaitFor("<break>"));
  EXPECT_EQ(p.Wait().code, 255);
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

TEST(ConsoleMode, SignalsThatEndTheProgramRestoreFirst) {
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    PtyProcess p;
    StartProbe(p, "idle");
    ASSERT_FALSE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
    p.Signal(sig);
    ptydriver::ExitStatus s = p.Wait();
    EXPECT_EQ(s.signal, sig) << "ends by the same signal";
    EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios())) << strsignal(sig);
  }
}

TEST(ConsoleMode, CtrlBackslashQuitsWithTheTerminalRestored) {
  PtyProcess p;
  StartProbe(p, "line");
  p.Type("ab");
  ASSERT_TRUE(p.WaitFor("ab"));
  p.Type("\x1c");
  ptydriver::ExitStatus s = p.Wait();
  EXPECT_EQ(s.signal, SIGQUIT);
  EXPECT_EQ(p.Unmatched(), "") << "nothing is stored or shown for it";
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

TEST(ConsoleMode, SignalsIgnoredAtStartStayIgnored) {
  // As under nohup: SIGHUP ignored before the program starts.
  PtyProcess p;
  ASSERT_TRUE(p.Start("/bin/sh", ptydriver::LaunchOptions().Args(
                                     {"-c", std::string("trap '' HUP; exec ") + CONSOLE_PROBE + " idle"})));
  ASSERT_TRUE(p.WaitFor("ready"));
  p.Signal(SIGHUP);
  p.ReadFor(200);  // time for a SIGHUP that was not ignored to end it
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait().signal, SIGTERM);
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Stopped at a prompt with "ab" typed, then continued: the terminal is in
// its normal mode while the program is stopped, and the program's mode and
// its prompt line with the typed text are back after SIGCONT. A kill -STOP
// cannot be caught: there the shell's mode, set meanwhile, must give way.
TEST(ConsoleJobControl, StopAtAPromptThenContinue) {
  enum How { kCtrlZ, kKillTstp, kKillStop };
  struct Case {
    How how;
    const char* why;
  } cases[] = {
      {kCtrlZ, "Ctrl-Z typed"},
      {kKillTstp, "kill -TSTP"},
      {kKillStop, "kill -STOP, the shell setting its normal mode meanwhile"},
  };
  for (const Case& c : cases) {
    PtyProcess p;
    StartProbe(p, "ask", ptydriver::LaunchOptions().AsJob());
    ASSERT_TRUE(p.WaitFor("Name? ")) << c.why;
    p.Type("ab");
    ASSERT_TRUE(p.WaitFor("ab")) << c.why;
    if (c.how == kCtrlZ) p.Type("\x1a");
    else p.Signal(c.how == kKillTstp ? SIGTSTP : SIGSTOP);
    ASSERT_TRUE(p.WaitStopped()) << c.why;
    if (c.how == kKillStop) p.SetTermios(p.InitialTermios());
    EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios())) << c.why;
    p.Signal(SIGCONT);
    ASSERT_TRUE(p.WaitContinued()) << c.why;
    EXPECT_TRUE(p.WaitFor("\rName? ab")) << c.why << "\n" << p.Output();
    termios now = p.CurrentTermios();
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u) << c.why;
    p.Type("c\r");
    EXPECT_TRUE(p.WaitFor("c\r\n[abc<13><10>]\r\nName? ")) << c.why << "\n" << p.Output();
    EXPECT_EQ(Count(p.Output(), "Name? ab"), 2u) << "shown once more, not twice: " << p.Output();
    p.Type("\x03");
    EXPECT_EQ(p.Wait().code, 255) << c.why;
    EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios())) << c.why;
  }
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits up to ten seconds for path to hold text.
bool FileShows(const std::string& path, const std::string& text) {
  for (int i = 0; i < 1000; ++i) {
    if (FileText(path).find(text) != std::string::npos) return true;
    testsupport::SleepMilliseconds(10);
  }
  return false;
}

// Keys from the terminal, output into a file: the resumed program takes the
// terminal again, but a file gets no second copy of the prompt line.
TEST(ConsoleJobControl, NoRedrawIntoAFile) {
  ptydriver::TempDir dir;
  const std::string log = dir.path() + "/log.txt";
  PtyProcess p;
  const std::string command = std::string("exec ") + CONSOLE_PROBE + " ask >" + log;
  ASSERT_TRUE(p.Start("/bin/sh", ptydriver::LaunchOptions().Args({"-c", command}).AsJob()));
  ASSERT_TRUE(FileShows(log, "Name? "));
  p.Type("ab");
  ASSERT_TRUE(FileShows(log, "Name? ab"));
  p.Type("\x1a");
  ASSERT_TRUE(p.WaitStopped());
  p.Signal(SIGCONT);
  ASSERT_TRUE(p.WaitContinued());
  p.Type("c\r");
  ASSERT_TRUE(FileShows(log, "[abc<13><10>]\nName? "));
  EXPECT_EQ(FileText(log), "ready\nName? abc\n[abc<13><10>]\nName? ");
  EXPECT_EQ(p.CurrentTermios().c_lflag & (ICANON | ECHO), 0u) << "the terminal is taken again";
  p.Type("\x03");
  EXPECT_EQ(p.Wait().code, 255);
}

// Started by a session leader that is no shell (its own process group is
// orphaned), the stop is dropped by the kernel: the program goes on in its
// mode, the line shown again.
TEST(ConsoleJobControl, CtrlZWhereNoStopIsPossibleGoesOn) {
  PtyProcess p;
  StartProbe(p, "ask");
  ASSERT_TRUE(p.WaitFor("Name? "));
  p.Type("ab");
  ASSERT_TRUE(p.WaitFor("ab"));  // read: the signal key drops what is typed ahead
  p.Type("\x1a");
  EXPECT_TRUE(p.WaitFor("\rName? ab")) << p.Output();
  p.Type("c\r");
  EXPECT_TRUE(p.WaitFor("c\r\n[abc<13><10>]")) << p.Output();
  p.Type("\x03");
  EXPECT_EQ(p.Wait().code, 255);
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

// A shell script as the user's shell: it notes the terminal's mode and
// sends the program Ctrl-C's signal, which must not end it.
TEST(ConsoleShell, TerminalNormalWhileTheShellRunsAndRawAgainAfter) {
  ptydriver::TempDir dir;
  std::string stty = dir.path() + "/stty.txt";
  std::string script = dir.WriteFile(
      "shell.sh", "#!/bin/sh\nstty -a > " + stty + "\nkill -INT $PPID\nexit 7\n", 0755);
  PtyProcess p;
  StartProbe(p, "shell", ptydriver::LaunchOptions().Env("SHELL", script));
  EXPECT_TRUE(p.WaitFor("shell 0\r\n")) << p.Output();
  p.Type("xy\r");
  EXPECT_TRUE(p.WaitFor("xy\r\n[xy<13><10>]")) << "echoed once, by the program: raw again";
  p.Type("\x03");
  EXPECT_EQ(p.Wait().code, 255) << "the break key works again after the shell";
  std::ifstream in(stty);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find(" icanon"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(" echo "), std::string::npos) << text.str();
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

TEST(ConsoleShell, AnInteractiveShellOnTheTerminal) {
  PtyProcess p;
  StartProbe(p, "shell", ptydriver::LaunchOptions().Env("SHELL", "/bin/sh").Env("PS1", "$ "));
  ASSERT_TRUE(p.WaitFor("$ ")) << p.Output();
  p.Type("echo hi$((40+2))\r");
  EXPECT_TRUE(p.WaitFor("hi42")) << p.Output();
  p.Type("exit\r");
  EXPECT_TRUE(p.WaitFor("shell 0\r\n")) << p.Output();
  p.Type("\x03");
  EXPECT_EQ(p.Wait().code, 255);
}

}  // namespace
