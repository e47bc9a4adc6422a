// The repair of a line that lies in a file buffer (FixNumberLine on plain
// characters): the same result as the literal steps whichever way it takes
// (the inline short-line way needs 48 readable bytes), never a read past the
// readable bytes nor a write past the room FixedLineRoom gives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numfix/fixline.h"
#include "tests/numfix/fixline_reference.h"
#include "tests/support/guarded.h"

namespace {

// The line at the start of `readable` bytes that end at a guard page, the
// result into exactly FixedLineRoom bytes that end at another.
std::string FixInBuffer(const std::string& line, int readable) {
  static testsupport::GuardedBuffer text_page;
  static testsupport::GuardedBuffer out_page;
  if (!text_page.ok() || !out_page.ok()) return "<no guard pages>";
  // Junk that looks like the start and end of a line fills the page first.
  text_page.Fill("- .+");
  char* text = text_page.Last(static_cast<std::size_t>(readable));
  std::memcpy(text, line.data(), line.size());
  const int room = numfix::FixedLineRoom(static_cast<int>(line.size()));
  out_page.Fill("- .+");
  char* out = out_page.Last(static_cast<std::size_t>(room));
  const int length = numfix::FixNumberLine(text, static_cast<int>(line.size()), readable, out);
  if (length < 0 || length > room) return "<length " + std::to_string(length) + ">";
  return std::string(out, static_cast<std::size_t>(length));
}

// The readable sizes: just the line (the general way), one short of what the
// short way needs, just enough, and a whole block's worth.
std::vector<int> ReadableSizes(std::size_t length) {
  const int n = static_cast<int>(length);
  return {n, std::max(n, 47), std::max(n, 48), std::max(n, 64), std::max(n, 300)};
}

TEST(FixNumberLineInBuffer, RepairsTheDocumentedLinesWhateverIsReadable) {
  struct Case {
    std::string input;
    std::string expected;
    const char* why;
  };
  const std::vector<Case> cases = {
      {".5", "0.5", "front zero"},
      {"  - .5", "-0.5", "blanks around the minus"},
      {"-+5", "+5", "a plus replaces the minus"},
      {"+-5", "+-5", "only one sign is taken"},
      {".", "0.0", "both zeros"},
      {"-.", "-0.0", "both zeros after a sign"},
      {"-", "-", "a sign alone"},
      {"", "", "empty"},
      {"   ", "", "blanks only"},
      {"5. ", "5. ", "the last character is a blank"},
      {"\t.5", "\t.5", "a tab is no blank"},
      {std::string(15, ' ') + "-.5", "-0.5", "the sign is the 16th character"},
      {std::string(16, ' ') + ".5", "0.5", "blanks run past the first 16"},
      {std::string(14, ' ') + "- " + std::string(10, ' ') + "7.", "-7.0", "blanks after the sign run past 16"},
      {std::string(32, '9') + ".", std::string(32, '9') + ".0", "a rest of 33: the longest short one is 32"},
      {std::string(31, '9') + ".", std::string(31, '9') + ".0", "a rest of exactly 32"},
      {"-" + std::string(252, '9') + ".", "-" + std::string(252, '9') + ".0", "the end zero makes 255"},
      {"-" + std::string(253, '9') + ".", "-" + std::string(253, '9') + ".0", "and 256: nothing is cut"},
      {"." + std::string(254, '9') + ".", "0." + std::string(254, '9') + ".0", "two longer than the line"},
      {"." + std::string(1000, '9'), "0." + std::string(1000, '9'), "a line of 1001"},
  };
  for (const Case& c : cases) {
    for (int readable : ReadableSizes(c.input.size())) {
      SCOPED_TRACE("[" + c.input + "]: " + c.why + ", readable " + std::to_string(readable));
      EXPECT_EQ(FixInBuffer(c.input, readable), c.expected);
    }
  }
}

// Random lines of the characters that matter, with junk that looks like a
// line (blanks, signs, points) right behind them in the buffer.
TEST(FixNumberLineInBuffer, MatchesTheLiteralStepsOnRandomLines) {
  std::mt19937 random(1729);
  const char alphabet[] = {' ', ' ', ' ', '-', '+', '.', '.', '7', '\t', 'x'};
  std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
  std::uniform_int_distribution<int> length_of(0, 50);
  for (int round = 0; round < 20000; ++round) {
    const int length = round % 50 == 0 ? 200 + length_of(random) : length_of(random);
    std::string text;
    for (int i = 0; i < length; ++i) text += alphabet[pick(random)];
    const std::string expected(numfix_test::FixNumberLineStepByStep(text));
    for (int readable : ReadableSizes(text.size())) {
      ASSERT_EQ(FixInBuffer(text, readable), expected) << "[" << text << "], readable " << readable;
    }
  }
}

}  // namespace
