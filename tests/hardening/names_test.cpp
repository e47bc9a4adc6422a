// File names that do not fit in 255 characters, as given or once ".dat" is
// added, in both programs: refused before any file is looked at, and no
// file in the folder changes, least of all one that bears the name cut to
// 255 characters (or to the 126 that the console's line input keeps).
// Names that fit are used whole.
#include <csignal>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fifo_snapshot.h"
#include "ptydriver.h"

namespace {

const std::string kRefused = "Error: the file name is longer than 255 characters.  Program halted.\n";
const std::string kPlot = "1\r\n3\r\n1\r\n2\r\n3\r\n";
const std::string kOld = "old bytes\r\n";

const std::string K251(251, 'k');
const std::string K252(252, 'k');
const std::string K126(126, 'k');  // what the line input keeps of a longer line

std::vector<std::string> R(std::string in, std::string out) {
  return {std::move(in), std::move(out), "0", "0", "1", "1", "0", "180"};
}

struct Case {
  const char* program;
  std::vector<std::string> args;
  std::string typed;
  std::map<std::string, std::string> files;  // made before the run
  int code;
  std::string output;
  std::string written;  // the one file the run may write ("" for none), checked to exist
  const char* why;
};

TEST(LongNames, RefusedBeforeAnyFileIsTouchedInBothPrograms) {
  signal(SIGPIPE, SIG_IGN);
  const std::string rondelay_prompt = "Enter the output file name: ";
  const std::string numfix_input_prompt = "Enter the name of the file to fix: \n";
  const std::string numfix_output_prompt = "Enter the name for the fixed file: \n";
  const Case cases[] = {
      // rondelay, parameters.
      {RONDELAY_PATH, R(K251 + ".datx", "out"), "", {{K251 + ".dat", kPlot}, {"out.dat", kOld}}, 1, kRefused, "",
       "input of 256: the file of the cut name is not converted"},
      {RONDELAY_PATH, R(K252, "out"), "", {{K252 + ".da", kPlot}, {"out.dat", kOld}}, 1, kRefused, "",
       "input of 252 letters: 256 with .dat"},
      {RONDELAY_PATH, R("missing", K251 + ".datx"), "", {{K251 + ".dat", kOld}}, 1, kRefused, "",
       "output of 256, refused before the input's existence test"},
      {RONDELAY_PATH, R("in", K252), "", {{"in.dat", kPlot}, {K252 + ".da", kOld}}, 1, kRefused, "",
       "output of 252 letters: 256 with .dat"},
      {RONDELAY_PATH, R(K251, "out"), "", {{K251 + ".dat", kPlot}}, 0, "", "out.dat",
       "input of 251 letters: 255 with .dat, read"},
      {RONDELAY_PATH, R("in", K251 + ".txt"), "", {{"in.dat", kPlot}}, 0, "", K251 + ".txt",
       "output of 255 with its extension, written"},
      // rondelay, the output prompt (the input is always a parameter: no
      // parameter at all shows the help screen).
      {RONDELAY_PATH, {"in"}, K251 + ".datx\n", {{"in.dat", kPlot}, {K126 + ".dat", kOld}}, 1,
       rondelay_prompt + kRefused, "", "typed output of 256: the 126 kept are not used"},
      // numfix, parameters.
      {NUMFIX_PATH, {K251 + ".datx", "out"}, "", {{K251 + ".dat", ".5\r\n"}, {"out.dat", kOld}}, 1, kRefused, "",
       "input of 256"},
      {NUMFIX_PATH, {"in", K251 + ".datx"}, "", {{"in.dat", ".5\r\n"}, {K251 + ".dat", kOld}}, 1, kRefused, "",
       "output of 256: the file of the cut name is not replaced"},
      {NUMFIX_PATH, {"missing", K252}, "", {{K252 + ".da", kOld}}, 1, kRefused, "",
       "output of 252 letters, refused before the input's existence test"},
      {NUMFIX_PATH, {K251, "out"}, "", {{K251 + ".dat", ".5\r\n"}}, 0, "", "out.dat",
       "input of 251 letters: 255 with .dat, read"},
      {NUMFIX_PATH, {"in", K251}, "", {{"in.dat", ".5\r\n"}}, 0, "", K251 + ".dat",
       "output of 251 letters: 255 with .dat, written"},
      // numfix, the prompts.
      {NUMFIX_PATH, {}, K251 + ".datx\nout\n", {{K126 + ".dat", ".5\r\n"}, {"out.dat", kOld}}, 1,
       numfix_input_prompt + kRefused, "", "typed input of 256"},
      {NUMFIX_PATH, {"in"}, K251 + ".datx\n", {{"in.dat", ".5\r\n"}, {K126 + ".dat", kOld}}, 1,
       numfix_output_prompt + kRefused, "", "typed output of 256"},
      {NUMFIX_PATH, {"in"}, K251 + ".txt\n", {{"in.dat", ".5\r\n"}}, 0, numfix_output_prompt, K126 + ".dat",
       "typed output of 255: the line input keeps 126, as for every answer, and .dat is added"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ptydriver::TempDir dir;
    for (const auto& [name, content] : c.files) dir.WriteFile(name, content);
    const testsupport::Snapshot before = testsupport::TakeSnapshot(dir.path());
    ptydriver::PipedResult r =
        ptydriver::RunPiped(c.program, ptydriver::LaunchOptions().Args(c.args).Cwd(dir.path()), c.typed);
    EXPECT_FALSE(r.status.timed_out);
    EXPECT_EQ(r.status.code, c.code);
    EXPECT_EQ(r.output, c.output);
    const testsupport::Snapshot after = testsupport::TakeSnapshot(dir.path());
    if (c.written.empty()) {
      EXPECT_EQ(after, before);
    } else {
      EXPECT_TRUE(after.count("/" + c.written) == 1 && before.count("/" + c.written) == 0);
      EXPECT_EQ(testsupport::Without(after, "/" + c.written), before);
    }
  }
}

}  // namespace
