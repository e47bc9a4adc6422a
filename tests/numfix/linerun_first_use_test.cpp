// The width of the runs of lines when no test chose one: a process of its
// own, whose first run must go by the widest width the machine has, and
// whose later choice of another width must hold. Lines of 40 characters
// tell the widths apart: the 64-byte blocks take them, the other widths
// leave them to the general calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "numfix/linerun.h"
#include "platform/console.h"
#include "tests/support/guarded.h"

namespace {

// The bytes of text that one run takes, text followed by exactly the read
// slack, before a page the process may not touch.
std::size_t TakenBy(const std::string& text) {
  testsupport::GuardedBuffer in(text.size() + numfix::kLineRunReadSlack);
  testsupport::GuardedBuffer out(4096);
  in.Fill("\r");
  std::memcpy(in.data(), text.data(), text.size());
  const numfix::LineRun run = numfix::RepairLineRun(in.data(), in.data() + text.size(), out.data(), out.data() + 4096);
  return static_cast<std::size_t>(run.in - in.data());
}

TEST(LineRunWidth, TheFirstRunGoesByTheWidestWidthAndAChoiceMadeLaterHolds) {
  ASSERT_FALSE(platform::KeyPending());  // clears the one-load key test (no terminal here)
  std::string text;
  for (int i = 0; i < 12; ++i) text += std::string(40, '7') + "\r\n";

  const std::size_t first = TakenBy(text);
  // Asked only now: choosing a width is what this process must not have
  // done before its first run.
  const bool widest_is_64 = numfix::UseVectorWidth(numfix::VectorWidth::k64Bytes);
  if (widest_is_64) {
    EXPECT_GT(first, 0u) << "the first run did not go by the 64-byte vectors the machine has";
    EXPECT_EQ(text[first - 1], '\n');
  } else {
    EXPECT_EQ(first, 0u) << "no width takes lines of 40 characters here";
  }

  ASSERT_TRUE(numfix::UseVectorWidth(numfix::VectorWidth::kPortable));
  EXPECT_EQ(TakenBy(text), 0u) << "the 8-byte words, chosen after the first run, were not kept";
  if (widest_is_64) {
    ASSERT_TRUE(numfix::UseVectorWidth(numfix::VectorWidth::k64Bytes));
    EXPECT_EQ(TakenBy(text), first);
  }
}

}  // namespace
