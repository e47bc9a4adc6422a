// The software extended arithmetic on every machine: the examples of its
// contract with their bits written out, and the digest of every operation
// over a stream of random operands, which must be the one the x87 gives
// (extended_x87_test.cpp checks on x86-64 that the recorded digest is the
// x87's; here it proves that the machine running the test computes the same).
#include "textnum/extended_arith.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>

#include "tests/textnum/extended_operands.h"

namespace textnum {
namespace {

using extended_test::kAllOnes;
using extended_test::kBias;
using extended_test::kOne;
using extended_test::Show;
using extended_test::X;

const Extended kQNaN = X(0, 0x7FFF, 0xC000000000000001u);
const Extended kQNaNBig = X(1, 0x7FFF, 0xE000000000000000u);
const Extended kSNaN = X(0, 0x7FFF, 0x8000000000000001u);
const Extended kInf = X(0, 0x7FFF, kOne);
const Extended kMinNormal = X(0, 1, kOne);
const Extended kMinDenormal = X(0, 0, 1);

// The operations work at compile time (for tables of constants): 1/3, and
// 10^30 as 10^10 * 10^10 * 10^10, where the last product needs 100 bits and
// rounds up to 0xC9F2C9CD04674EDF * 2^36.
constexpr Extended kTenToThe10 = Multiply(FromInt32(100000), FromInt32(100000)).value;
constexpr ExtendedResult kTenToThe30 = Multiply(Multiply(kTenToThe10, kTenToThe10).value, kTenToThe10);
static_assert(SameBits(Divide(X(0, kBias, kOne), X(0, kBias + 1, 0xC000000000000000u)).value,
                       X(0, kBias - 2, 0xAAAAAAAAAAAAAAABu)));
static_assert(SameBits(kTenToThe30.value, X(0, kBias + 99, 0xC9F2C9CD04674EDFu)));
static_assert(kTenToThe30.flags == kFlagPrecision);

// The contract's examples, with their bits written out: these hold on every
// machine, x87 or not.
TEST(ExtendedArithmetic, ContractExamples) {
  const Extended one = X(0, 16383, kOne);
  struct Row {
    ExtendedResult got;
    Extended want;
    FpFlags flags;
    const char* reason;
  } rows[] = {
      {Add(one, X(0, 16383 - 64, kOne)), one, kFlagPrecision, "a tie at bit 64 stays on the even 1"},
      {Add(X(0, 16383, kOne + 1), X(0, 16383 - 64, kOne)), X(0, 16383, kOne + 2), kFlagPrecision,
       "a tie at bit 64 goes up to the even neighbour"},
      {Add(X(0, 0, 0), X(1, 0, 0)), X(0, 0, 0), 0, "+0 + -0 is +0"},
      {Add(X(1, 0, 0), X(1, 0, 0)), X(1, 0, 0), 0, "-0 + -0 is -0"},
      {Subtract(X(1, 16383, kOne), X(1, 16383, kOne)), X(0, 0, 0), 0, "x - x is +0"},
      {Add(kInf, Negate(kInf)), kRealIndefinite, kFlagInvalid, "inf - inf"},
      {Multiply(X(0, 0, 0), kInf), kRealIndefinite, kFlagInvalid, "0 * inf"},
      {Multiply(kMinNormal, X(0, 16382, kOne)), X(0, 0, kOne >> 1), 0, "an exact denormal"},
      {Multiply(kMinDenormal, X(0, 16382, kOne)), X(0, 0, 0), kFlagUnderflow | kFlagPrecision,
       "half the smallest denormal ties to 0"},
      {Multiply(X(0, 0x7FFE, kOne), X(0, 16384, kOne)), kInf, kFlagOverflow | kFlagPrecision, "2^16383 * 2"},
      {Divide(one, X(0, 16384, 0xC000000000000000u)), X(0, 16381, 0xAAAAAAAAAAAAAAABu), kFlagPrecision, "1 / 3"},
      {Divide(Negate(one), X(0, 0, 0)), Negate(kInf), kFlagZeroDivide, "-1 / +0"},
      {Divide(X(0, 0, 0), X(0, 0, 0)), kRealIndefinite, kFlagInvalid, "0 / 0"},
      {Add(kSNaN, one), X(0, 0x7FFF, 0xC000000000000001u), kFlagInvalid, "a signalling NaN comes back quiet"},
      {Add(kQNaN, kQNaNBig), kQNaNBig, 0, "the larger significand of two NaNs"},
      {RoundToInteger(X(0, 16384, 0xA000000000000000u)), X(0, 16384, kOne), kFlagPrecision, "2.5 -> 2"},
      {RoundToInteger(X(0, 16384, 0xE000000000000000u)), X(0, 16385, kOne), kFlagPrecision, "3.5 -> 4"},
      {RoundToInteger(X(1, 16381, kOne)), X(1, 0, 0), kFlagPrecision, "-0.25 -> -0"},
      {FromDouble(std::bit_cast<double>(std::uint64_t{1})), X(0, 16383 - 1074, kOne), 0,
       "the smallest subnormal double is a normal extended"},
      {ExtendedResult{FromInt32(INT32_MIN), 0}, X(1, 16383 + 31, kOne), 0, "-2^31"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Show(r.got.value), Show(r.want)) << r.reason;
    EXPECT_EQ(r.got.flags, r.flags) << r.reason;
  }
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ToDouble(X(0, kBias + 1023, 0xFFFFFFFFFFFFFC00u)).value), 0x7FF0000000000000u);
  EXPECT_EQ(ToDouble(X(0, kBias + 1023, 0xFFFFFFFFFFFFFC00u)).flags, kFlagOverflow | kFlagPrecision);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ToDouble(X(0, 16383 - 1075, kOne)).value), 0u) << "a tie to 0";
  EXPECT_EQ(ToDouble(X(0, 16383 - 1075, kOne)).flags, kFlagUnderflow | kFlagPrecision);
  EXPECT_EQ(ToDouble(X(0, 16383, kOne | 1)).flags, kFlagPrecision) << "1 + 2^-63 is inexact as a double";
  EXPECT_EQ(ToInt32(X(0, kBias + 30, 0xFFFFFFFF00000000u)).value, INT32_MIN);
  EXPECT_EQ(ToInt32(X(0, kBias + 30, 0xFFFFFFFF00000000u)).flags, kFlagInvalid);
  EXPECT_EQ(ToInt32(X(1, kBias + 31, 0x8000000080000000u)).value, INT32_MIN);
  EXPECT_EQ(ToInt32(X(1, kBias + 31, 0x8000000080000000u)).flags, kFlagPrecision);
  EXPECT_EQ(ToInt32(X(1, 16382, kOne)).value, 0) << "-0.5 ties to 0";
  EXPECT_EQ(CompareQuiet(kQNaN, one).flags, 0);
  EXPECT_EQ(CompareOrdered(kQNaN, one).flags, kFlagInvalid);
  EXPECT_EQ(CompareQuiet(X(1, 0, 0), X(0, 0, 0)).relation, Relation::kEqual);
  EXPECT_EQ(CompareOrdered(X(0, 0, 1), X(0, 0, 0)).relation, Relation::kGreater) << "a denormal is above 0";
}

TEST(ExtendedArithmetic, EveryOperationGivesTheX87sDigest) {
  const std::uint64_t digest =
      extended_test::DigestOfRandomOperations<extended_test::SoftwareOps>(extended_test::kDigestCount);
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%016llX", static_cast<unsigned long long>(digest));
  EXPECT_EQ(digest, extended_test::kX87Digest) << "the software arithmetic gives " << hex;
}

}  // namespace
}  // namespace textnum
