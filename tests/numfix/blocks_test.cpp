// Whole runs of numfix where a line end falls at the edge of an input block
// (numfix reads its input 1 MiB at a time): the CR as the block's last byte
// (its LF in the next block), the LF as the next block's first byte, an LF
// alone, a Ctrl-Z there. Lines that lie in the buffer are repaired from it
// directly, the others the general way; the output must be the repaired
// copy either way.
#include <gtest/gtest.h>

#include <string>

#include "numfix/fixline.h"
#include "tests/numfix/run_numfix.h"

namespace {

using numfix_test::RunNumfix;
using numfix_test::TempFolder;

constexpr std::size_t kBlock = 1 << 20;

// The copy by the reading rules, one character at a time: a line runs to a
// CR, an LF or a Ctrl-Z (all of it counts), a CR and one LF right after it
// are skipped, so is an LF alone, and the text ends at a Ctrl-Z or the end
// of data.
std::string CopyByTheRules(const std::string& in) {
  std::string out;
  std::size_t i = 0;
  for (;;) {
    std::string line;
    while (i < in.size() && in[i] != '\r' && in[i] != '\n' && in[i] != '\x1a') line += in[i++];
    if (i < in.size() && in[i] == '\r') {
      ++i;
      if (i < in.size() && in[i] == '\n') ++i;
    } else if (i < in.size() && in[i] == '\n') {
      ++i;
    }
    out += numfix::FixNumberLine(line) + "\r\n";
    if (i >= in.size() || in[i] == '\x1a') return out;
  }
}

// Short number lines up to the given offset, where the line `tail` starts.
std::string LinesUpTo(std::size_t offset, const std::string& tail) {
  std::string in;
  int i = 0;
  while (in.size() + 40 < offset) in += std::string(static_cast<std::size_t>(i++ % 4), ' ') + "-.25\r\n";
  in += std::string(offset - in.size() - 2, '7') + "\r\n";  // the adjusting line
  return in + tail;
}

TEST(NumfixBlocks, LineEndsAtTheEdgeOfABlockAreReadAsAnywhereElse) {
  struct Case {
    std::string input;
    const char* why;
  };
  const std::string after = "  .5\r\n7.\r\n";
  const std::vector<Case> cases = {
      {LinesUpTo(kBlock - 3, "1.\r\n" + after), "CR LF the last two bytes of the block"},
      {LinesUpTo(kBlock - 2, "1.\r\n" + after), "the CR last in the block, its LF first in the next"},
      {LinesUpTo(kBlock - 1, "1.\r\n" + after), "the CR first in the next block"},
      {LinesUpTo(kBlock - 2, "1.\r\r\n" + after), "CR CR LF across the edge"},
      {LinesUpTo(kBlock - 2, "1.\r" + after), "a CR alone last in the block"},
      {LinesUpTo(kBlock - 1, "1.\x1a" + after), "a Ctrl-Z first in the next block"},
      {LinesUpTo(kBlock - 2, "1.\r\n\x1a" + after), "a Ctrl-Z after a line end across the edge"},
      {LinesUpTo(kBlock - 100, std::string(300, '9') + ".\r\n" + after), "a 300-character line across the edge"},
      {LinesUpTo(2 * kBlock - 2, "1.\r\n" + after), "the same at the second edge"},
      {LinesUpTo(kBlock - 2, "-1.\r"), "the input ends with a CR after the edge"},
      {LinesUpTo(kBlock - 2, "1.\n" + after), "an LF alone last in the block"},
      {LinesUpTo(kBlock - 1, "1.\n" + after), "an LF alone first in the next block"},
      {LinesUpTo(kBlock - 2, "1.\n\r" + after), "LF CR across the edge: two line ends"},
      {LinesUpTo(kBlock - 100, "." + std::string(2 * kBlock + 7232, '9') + ".\n" + after),
       "a line longer than two blocks, a bare point at each end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder folder;
    folder.Write("in.dat", c.input);
    const auto run = RunNumfix(folder, {"in", "out"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, "");
    const std::string expected = CopyByTheRules(c.input);
    const std::string output = folder.Read("out.dat");
    ASSERT_EQ(output.size(), expected.size());
    EXPECT_TRUE(output == expected);
  }
}

}  // namespace
