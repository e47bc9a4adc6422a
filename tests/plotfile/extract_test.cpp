// TryExtractNumber: one table of lines with the value (or the failure pattern),
// the error code and the line left behind. 1e400 (run-time error 205) is in
// endings_test.cpp.
#include "plotfile/extract.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "extract_reference.h"

namespace plotfile {
namespace {

constexpr std::uint64_t kFailureBits = ~std::uint64_t{0};
constexpr double kFail = std::bit_cast<double>(kFailureBits);  // marks an expected failure

struct Case {
  std::string line;
  double value;  // kFail: the failure pattern is expected
  int error;
  std::string rest;
  const char* why;
};

// The number of a line that stays within the double range: done, or a
// silent refusal with exit code 1 that carries the conversion's position
// (0 exactly when done).
double ExtractNumber(textnum::ShortText& line, std::int16_t& error) {
  const ExtractResult result = TryExtractNumber(line);
  EXPECT_NE(result.outcome.kind, runtime::Outcome::Kind::kRuntimeError) << "run-time error " << result.outcome.code;
  if (HoldsNoNumber(result)) {
    EXPECT_EQ(result.outcome.code, 1);
    EXPECT_TRUE(result.outcome.message.empty());
    EXPECT_NE(result.refused_at, 0);
  } else {
    EXPECT_EQ(result.refused_at, 0);
  }
  error = result.refused_at;
  return result.value;
}

void Check(const Case& c) {
  textnum::ShortText line(c.line);
  std::int16_t error = -1;
  double value = ExtractNumber(line, error);
  EXPECT_EQ(error, c.error) << "[" << c.line << "] " << c.why;
  EXPECT_EQ(line.view(), c.rest) << "[" << c.line << "] " << c.why;
  if (std::bit_cast<std::uint64_t>(c.value) == kFailureBits) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), kFailureBits) << "[" << c.line << "] " << c.why;
  } else {
    EXPECT_EQ(value, c.value) << "[" << c.line << "] " << c.why;
  }
}

TEST(ExtractNumber, TheWorkedExamples) {
  const Case cases[] = {
      {"", 0, 0, "", "an empty line is the number 0"},
      {"12.5", 12.5, 0, "", "a plain number"},
      {"   12.5 volts", 12.5, 0, " volts", "the blank after the number stays"},
      {"x=3.2e+01", 32, 0, "", "text in front is passed over"},
      {".5", 0.5, 0, "", "a 0 goes in front of the point"},
      {"..5", 0.5, 0, "", "a point not followed by a digit is passed over"},
      {"-.5", -0.5, 0, "", "-.5 is repaired to -0.5"},
      {"+.5", 0.5, 0, "", "no repair after a plus sign: +.5 converts as it is"},
      {"1.5e", 1.5, 0, "", "a trailing exponent letter gets a 0"},
      {"1.5ee3", 1500, 0, "", "a run of exponent letters collapses"},
      {"7.", 7, 0, "", "a trailing point needs no repair"},
      {"e5", 5, 0, "", "an exponent letter cannot start a number"},
      {"1,5", 1, 0, ",5", "the comma ends the number"},
      {"abc", kFail, 1, "", "no number at all: the empty text fails at 1"},
      {"   ", kFail, 1, "", "blanks only are not an empty line"},
      {"-", kFail, 2, "", "a sign alone ends too early"},
      {"5-3", kFail, 2, "", "a sign inside the number"},
      {"1.2.3", kFail, 4, "", "a second point"},
      {"1e5e", kFail, 4, "", "1E5E0: a second exponent letter"},
      {"1.5e-", kFail, 6, "", "an exponent sign without digits"},
  };
  for (const auto& c : cases) Check(c);
}

TEST(ExtractNumber, SkippingAndTakingEdges) {
  const Case cases[] = {
      {". 5", 5, 0, "", "a lone point is text"},
      {"-x", kFail, 2, "x", "a sign is never passed over"},
      {"x-5", -5, 0, "", "a sign after text starts the number"},
      {"+-5", kFail, 2, "", "both signs are number characters"},
      {"1eE5", 1e5, 0, "", "mixed case exponent letters collapse"},
      {"1EEE5", 1e5, 0, "", "three letters collapse to one"},
      {"12 34", 12, 0, " 34", "only the first number is taken"},
      {"0x10", 0, 0, "x10", "x ends the number 0"},
      {"$10", 10, 0, "", "the dollar sign is passed over as text: no hexadecimal"},
      {"\t-2.5e-3;", -2.5e-3, 0, ";", "tab in front, semicolon behind"},
      {"-.", 0, 0, "", "-. is repaired to -0. and reads as zero"},
      {"1e5000", kFail, 7, "", "beyond the extended range: one past the end"},
  };
  for (const auto& c : cases) Check(c);
}

// A repair that would make the number text longer than 255 characters loses
// its last character.
TEST(ExtractNumber, RepairsAtTheLengthLimit) {
  // ".555...5-" (255 characters): the 0 in front pushes out the "-", which
  // would have made the text invalid.
  {
    const std::string text = "." + std::string(253, '5') + "-";
    textnum::ShortText line(text);
    ASSERT_EQ(line.size(), 255);
    std::int16_t error = -1;
    double value = ExtractNumber(line, error);
    EXPECT_EQ(error, 0);
    EXPECT_NEAR(value, 5.0 / 9.0, 1e-15);
    EXPECT_TRUE(line.empty());
  }
  // "-.555...5e" (255 characters): the extra "-" pushes out the "e", so no
  // exponent is appended.
  {
    const std::string text = "-." + std::string(252, '5') + "e";
    textnum::ShortText line(text);
    std::int16_t error = -1;
    double value = ExtractNumber(line, error);
    EXPECT_EQ(error, 0);
    EXPECT_NEAR(value, -5.0 / 9.0, 1e-15);
  }
  // "11...1e" (255 characters): no room for the appended 0, so the text ends
  // in its exponent letter and fails one past its end.
  {
    const std::string text = std::string(254, '1') + "e";
    textnum::ShortText line(text);
    std::int16_t error = -1;
    double value = ExtractNumber(line, error);
    EXPECT_EQ(error, 256);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value), kFailureBits);
  }
}

// Every line of up to 5 characters over the characters that matter (signs,
// point, exponent letters, digits, a blank, a letter) against the literal
// step-by-step extraction. The digits are 0 and 1 only, so no value leaves
// the double range.
TEST(ExtractNumber, AgreesWithTheStepByStepExtraction) {
  const char alphabet[] = {'+', '-', '.', 'e', 'E', '0', '1', ' ', 'x'};
  constexpr int kLetters = sizeof alphabet;
  int checked = 0;
  for (int length = 0; length <= 5; ++length) {
    int combinations = 1;
    for (int i = 0; i < length; ++i) combinations *= kLetters;
    for (int k = 0; k < combinations; ++k) {
      std::string text;
      for (int i = 0, rest = k; i < length; ++i, rest /= kLetters) text += alphabet[rest % kLetters];
      textnum::ShortText line(text);
      plotfile_test::ReferenceExtraction expected = plotfile_test::ExtractNumberStepByStep(line);
      std::int16_t error = -1;
      double value = ExtractNumber(line, error);
      ASSERT_EQ(error, expected.error) << "[" << text << "] converted [" << expected.number.view() << "]";
      ASSERT_EQ(line.view(), expected.rest.view()) << "[" << text << "]";
      if (expected.error == 0) {
        ASSERT_EQ(value, static_cast<double>(expected.value)) << "[" << text << "]";
      } else {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(value), kFailureBits) << "[" << text << "]";
      }
      ++checked;
    }
  }
  EXPECT_EQ(checked, 1 + 9 + 81 + 729 + 6561 + 59049);
}

}  // namespace
}  // namespace plotfile
