// A rejected data line is echoed to the console. On a terminal its control
// characters (but tab) appear in caret form, so a crafted plot file cannot
// drive the user's terminal; into a pipe the bytes pass as they are.
#include <string>

#include <gtest/gtest.h>

#include "ptydriver.h"

namespace {

// The value line starts with a lone minus: no number, and the rest of the
// line is what the message shows. It holds an OSC title sequence ended by
// BEL, a screen clear, DEL, NUL, a tab, and bytes above 127.
const std::string kRest = std::string("\x1b]0;owned\x07\x1b[2J\x7f") + '\0' + "a\tb\x9b\xc3\xa9";
const std::string kPlot = "1\r\n2\r\n1\r\n-" + kRest + "\r\n";

const std::vector<std::string> kArgs{"in", "out", "0", "0", "1", "1", "0", "360"};

TEST(RejectedLineEcho, OnATerminalControlCharactersAreShownInCaretForm) {
  ptydriver::TempDir dir;
  dir.WriteFile("in.dat", kPlot);
  ptydriver::PtyProcess p;
  ASSERT_TRUE(p.Start(RONDELAY_PATH, ptydriver::LaunchOptions().Args(kArgs).Cwd(dir.path())));
  ptydriver::ExitStatus s = p.Wait();
  EXPECT_EQ(s.code, 1);
  // Each control character becomes ^ and the character 64 above it (^? for
  // 127); tab and bytes above 127 stay.
  EXPECT_EQ(p.Output(),
            "Error in input data file: the line\r\n"
            "^[]0;owned^G^[[2J^?^@a\tb\x9b\xc3\xa9\r\n"
            "is not a valid number.\r\n");
  EXPECT_TRUE(ptydriver::SameMode(p.InitialTermios(), p.CurrentTermios()));
}

TEST(RejectedLineEcho, IntoAPipeTheBytesPassUnchanged) {
  ptydriver::TempDir dir;
  dir.WriteFile("in.dat", kPlot);
  ptydriver::PipedResult r =
      ptydriver::RunPiped(RONDELAY_PATH, ptydriver::LaunchOptions().Args(kArgs).Cwd(dir.path()), "");
  EXPECT_EQ(r.status.code, 1);
  EXPECT_EQ(r.output, "Error in input data file: the line\n" + kRest + "\nis not a valid number.\n");
}

}  // namespace
