#include "numfix/fixline.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/numfix/fixline_reference.h"

namespace {

struct FixCase {
  std::string input;
  std::string expected;
  const char* why;
};

std::string Fix(const std::string& input) { return numfix::FixNumberLine(input); }

// The same repair done in place (text and out one place).
std::string FixInPlace(const std::string& input) {
  const int length = static_cast<int>(input.size());
  std::string line(static_cast<std::size_t>(numfix::FixedLineRoom(length)), '#');
  line.replace(0, input.size(), input);
  line.resize(static_cast<std::size_t>(numfix::FixNumberLine(line.data(), length, length, line.data())));
  return line;
}

// The repair fed in pieces of the given size (the last one may be shorter).
std::string FixInPieces(const std::string& input, std::size_t piece) {
  std::string out;
  const auto write = [&out](std::string_view text) { out += text; };
  numfix::LineRepair repair;
  for (std::size_t at = 0; at < input.size(); at += piece) repair.Feed(std::string_view(input).substr(at, piece), write);
  repair.Finish(write);
  return out;
}

void ExpectCases(const std::vector<FixCase>& cases) {
  for (const FixCase& c : cases) {
    SCOPED_TRACE("[" + c.input.substr(0, 40) + "]: " + c.why);
    EXPECT_EQ(Fix(c.input), c.expected);
    EXPECT_EQ(FixInPlace(c.input), c.expected);
    for (std::size_t piece : {1, 2, 3, 255}) EXPECT_EQ(FixInPieces(c.input, piece), c.expected) << "pieces of " << piece;
  }
}

TEST(FixNumberLine, RepairsBarePointsSignsAndLeadingBlanks) {
  ExpectCases({
      {".5", "0.5", "bare point in front"},
      {"-.5", "-0.5", "the zero goes behind the sign"},
      {"7.", "7.0", "bare point at the end"},
      {"-7.", "-7.0", "sign and bare point at the end"},
      {"   .25", "0.25", "leading blanks go first"},
      {"  - .5", "-0.5", "blanks after the sign go too"},
      {"+.5", "+0.5", "a plus sign is kept"},
      {"+ 3", "+3", "blanks after a plus sign go"},
      {".", "0.0", "the end test sees the line with its new zero"},
      {"-.", "-0.0", "the same behind a sign"},
      {"-", "-", "a sign alone leaves an empty line"},
      {"", "", "an empty line passes every step"},
      {"   ", "", "a line of blanks becomes empty"},
      {"3.14", "3.14", "nothing bare"},
      {"1.5 2.", "1.5 2.0", "only the last character counts at the end"},
      {".5 .5", "0.5 .5", "only the first character counts at the start"},
      {"5. ", "5. ", "the last character is a blank"},
      {"-+5", "+5", "the plus replaces the minus"},
      {"+-5", "+-5", "a minus after a plus is not looked at"},
      {"--.5", "--.5", "the second minus hides the point"},
      {"  Title text", "Title text", "text lines lose their blanks too"},
      {"\t.5", "\t.5", "a tab is not a blank"},
      {" \t.5", "\t.5", "only spaces go"},
      {"- - .5", "-- .5", "blanks only go once after each sign"},
      {"+ + .5", "++ .5", "a second plus is not looked at"},
      {"- + .5", "+0.5", "minus, blanks, plus, blanks"},
  });
}

// No step cuts: lines of 255 characters and far beyond keep every one, and
// the ends are those of the whole line.
TEST(FixNumberLine, CopiesLinesOfAnyLengthWhole) {
  auto ones = [](int n) { return std::string(static_cast<std::size_t>(n), '1'); };
  ExpectCases({
      {ones(255), ones(255), "a full line without a bare point is copied whole"},
      {"." + ones(254), "0." + ones(254), "the front zero makes the line 256 long"},
      {"." + ones(253) + ".", "0." + ones(253) + ".0", "both zeros on a 255-character line"},
      {"-" + ones(253) + ".", "-" + ones(253) + ".0", "the sign and the end zero"},
      {"x" + ones(298) + "x.", "x" + ones(298) + "x.0", "x. at the end of a 300-character line"},
      {"." + ones(99998) + ".", "0." + ones(99998) + ".0", "100 000 characters, a bare point at each end"},
      {"+" + std::string(254, ' '), "+", "a sign before blanks only"},
      {std::string(300, ' ') + "- " + std::string(300, ' ') + ".5", "-0.5", "a number after 600 blanks"},
      {std::string(220, ' ') + "." + ones(32) + ".", "0." + ones(32) + ".0", "a long one after them"},
  });
}

// Lines of the characters that matter (blank, signs, point, digit, tab),
// short ones and ones near 255 characters: the offsets of FixNumberLine and
// the pieces of LineRepair must give what the literal steps give, and a
// repaired line must stay as it is when repaired again.
TEST(FixNumberLine, MatchesTheLiteralStepsOnRandomLines) {
  std::mt19937 random(20240611);
  const char alphabet[] = {' ', ' ', ' ', '-', '+', '.', '.', '7', '\t', 'x'};
  std::uniform_int_distribution<int> pick(0, sizeof alphabet - 1);
  // Short lines, lines around 32 characters (where the repair changes from
  // a block copy to a counted one) and lines near and past 255.
  std::uniform_int_distribution<int> short_length(0, 8);
  std::uniform_int_distribution<int> middle_length(26, 40);
  std::uniform_int_distribution<int> long_length(245, 300);
  std::uniform_int_distribution<int> piece_size(1, 40);
  for (int round = 0; round < 30000; ++round) {
    const int length = round % 3 == 0   ? short_length(random)
                       : round % 3 == 1 ? middle_length(random)
                                        : long_length(random);
    std::string text;
    for (int i = 0; i < length; ++i) text += alphabet[pick(random)];
    // Long lines: mostly digits in the middle, the interesting part at the ends.
    if (length > 20) {
      for (int i = 10; i < length - 10; ++i) text[static_cast<std::size_t>(i)] = '3';
    }
    const std::string expected = numfix_test::FixNumberLineStepByStep(text);
    ASSERT_EQ(Fix(text), expected) << "[" << text << "]";
    ASSERT_EQ(FixInPlace(text), expected) << "[" << text << "]";
    const int piece = piece_size(random);
    ASSERT_EQ(FixInPieces(text, static_cast<std::size_t>(piece)), expected) << "[" << text << "] in pieces of " << piece;
    ASSERT_EQ(Fix(expected), expected) << "repairing [" << text << "] twice";
  }
}

}  // namespace
