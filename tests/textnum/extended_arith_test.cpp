// The software extended arithmetic on every machine: the examples of its
// contract with their bits written out, and the digest of every operation
// over a stream of random operands, which must be the one the x87 gives
// (extended_x87_test.cpp checks on x86-64 that the recorded digest is the
// x87's; here it proves that the machine running the test computes the same).
#include "textnum/extended_arith.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>

#include "tests/textnum/extended_operands.h"

namespace textnum {
namespace {

using extended_test::kAllOnes;
using extended_test::kBias;
using extended_test::kOne;
using extended_test::Show;
using extended_test::X;

// Tests the software extended arithmetic. Static_asserts prove it works at compile time, and a
// table of contract examples fixes exact bits and flags. The shortcut operations SubtractToDouble,
// MultiplyByDouble, MultiplyToDouble and MultiplyNormals are each checked against the general
// operations they stand for, on edge rows and on seeded random sweeps. NearestMagnitude is checked
// on its ties and range ends. A last test requires the digest of a random stream of every
// operation to equal the recorded x87 digest. The named operands here are shared by several tests.
const Extended kQNaN = X(0, 0x7FFF, 0xC000000000000001u);
const Extended kQNaNBig = X(1, 0x7FFF, 0xE000000000000000u);
// Differs from kQNaN only in bit 62 of the last argument. ContractExamples expects Add(kSNaN, one)
// to return exactly kQNaN's bits, with kFlagInvalid.
const Extended kSNaN = X(0, 0x7FFF, 0x8000000000000001u);
const Extended kInf = X(0, 0x7FFF, kOne);
const Extended kMinNormal = X(0, 1, kOne);
const Extended kMinDenormal = X(0, 0, 1);

// The operations work at compile time (for tables of constants): 1/3, and
// 10^30 as 10^10 * 10^10 * 10^10, where the last product needs 100 bits and
// rounds up to 0xC9F2C9CD04674EDF * 2^36.
constexpr Extended kTenToThe10 = Multiply(FromInt32(100000), FromInt32(100000)).value;
// The flags of the two inner products are dropped by .value. Both are exact anyway: 10^20 is 2^20
// times 5^20, and 5^20 needs only 47 bits.
constexpr ExtendedResult kTenToThe30 = Multiply(Multiply(kTenToThe10, kTenToThe10).value, kTenToThe10);
// 1/3 is 0.0101... in binary. After 64 significand bits the remainder is 2/3 of a unit, more than
// half, so 0xAAAA...AA rounds up to ...AB.
static_assert(SameBits(Divide(X(0, kBias, kOne), X(0, kBias + 1, 0xC000000000000000u)).value,
                       X(0, kBias - 2, 0xAAAAAAAAAAAAAAABu)));
// 10^30 lies between 2^99 (about 6.3e29) and 2^100 (about 1.27e30), hence kBias + 99.
static_assert(SameBits(kTenToThe30.value, X(0, kBias + 99, 0xC9F2C9CD04674EDFu)));
// Only the last product is inexact, and 10^30 is far inside the range, so precision is the one
// flag.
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
    // Values are compared through Show, so a failure message carries both values in Show's form,
    // with the row's reason.
    EXPECT_EQ(Show(r.got.value), Show(r.want)) << r.reason;
    EXPECT_EQ(r.got.flags, r.flags) << r.reason;
  }
  // 0xFFFFFFFFFFFFFC00 has 54 leading ones. At 53 bits that is a tie on an odd value, so it rounds
  // up, carries to 2^1024 and leaves the double range as +inf.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ToDouble(X(0, kBias + 1023, 0xFFFFFFFFFFFFFC00u)).value), 0x7FF0000000000000u);
  EXPECT_EQ(ToDouble(X(0, kBias + 1023, 0xFFFFFFFFFFFFFC00u)).flags, kFlagOverflow | kFlagPrecision);
  // 2^-1075 is half the smallest subnormal double 2^-1074. The tie goes to the even 0 and raises
  // both underflow and precision.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ToDouble(X(0, 16383 - 1075, kOne)).value), 0u) << "a tie to 0";
  EXPECT_EQ(ToDouble(X(0, 16383 - 1075, kOne)).flags, kFlagUnderflow | kFlagPrecision);
  // 1 + 2^-63 needs all 64 bits, so the double drops the last one. That raises precision only, no
  // underflow.
  EXPECT_EQ(ToDouble(X(0, 16383, kOne | 1)).flags, kFlagPrecision) << "1 + 2^-63 is inexact as a double";
  // 0xFFFFFFFF00000000 / 2^63 times 2^30 is 2^31 - 0.5. That ties to the even 2^31, which is out
  // of int32 range, so the result is INT32_MIN with invalid alone.
  EXPECT_EQ(ToInt32(X(0, kBias + 30, 0xFFFFFFFF00000000u)).value, INT32_MIN);
  EXPECT_EQ(ToInt32(X(0, kBias + 30, 0xFFFFFFFF00000000u)).flags, kFlagInvalid);
  // 0x8000000080000000 / 2^63 times 2^31, negated, is -(2^31 + 0.5). That ties to the even -2^31,
  // which is in range, so the same INT32_MIN comes back with precision instead of invalid.
  EXPECT_EQ(ToInt32(X(1, kBias + 31, 0x8000000080000000u)).value, INT32_MIN);
  EXPECT_EQ(ToInt32(X(1, kBias + 31, 0x8000000080000000u)).flags, kFlagPrecision);
  EXPECT_EQ(ToInt32(X(1, 16382, kOne)).value, 0) << "-0.5 ties to 0";
  // The quiet comparison raises nothing on a quiet NaN. The ordered one below raises invalid on
  // the same operands.
  EXPECT_EQ(CompareQuiet(kQNaN, one).flags, 0);
  EXPECT_EQ(CompareOrdered(kQNaN, one).flags, kFlagInvalid);
  EXPECT_EQ(CompareQuiet(X(1, 0, 0), X(0, 0, 0)).relation, Relation::kEqual);
  EXPECT_EQ(CompareOrdered(X(0, 0, 1), X(0, 0, 0)).relation, Relation::kGreater) << "a denormal is above 0";
}

// SubtractToDouble takes pairs of normal doubles at most 10 exponents apart
// by a 64-bit integer sum; every pair must give what the two general steps
// give, ToDouble(Subtract(...)) with the flags of both.
DoubleResult SubtractInSteps(double a, double b) {
  // The reference path. FromDouble's flags are not kept, and the flags of the two roundings are
  // or'd together.
  const ExtendedResult difference = Subtract(FromDouble(a).value, FromDouble(b).value);
  const DoubleResult stored = ToDouble(difference.value);
  return {stored.value, static_cast<FpFlags>(stored.flags | difference.flags)};
}

::testing::AssertionResult SubtractsAsInSteps(double a, double b) {
  const DoubleResult got = SubtractToDouble(a, b);
  const DoubleResult want = SubtractInSteps(a, b);
  // Compared as bit patterns, so +0 against -0 counts as a difference, which == on doubles would
  // hide.
  if (std::bit_cast<std::uint64_t>(got.value) == std::bit_cast<std::uint64_t>(want.value) && got.flags == want.flags) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << a << " - " << b << " gives " << got.value << " flags " << int{got.flags}
                                       << ", the steps " << want.value << " flags " << int{want.flags};
}

TEST(ExtendedArithmetic, SubtractToDoubleAsTheTwoSteps) {
  // 2^-52 is the spacing of doubles just above 1, so 1.0 + ulp1 is 1's odd neighbour for the tie
  // rows.
  const double ulp1 = 0x1p-52;
  const struct {
    double a, b;
    const char* reason;
  } rows[] = {
      {-12.34, -40.0, "a data value less the centre: exact in 64 bits, one rounding"},
      {27.66, 0.0, "b is zero: the difference is a, exact"},
      {0.0, -40.0, "a is zero"},
      {0.0, 0x1p-1074, "a is zero, b subnormal: a subnormal result, the general steps"},
      {0.0, 0x1.fffffffffffffp1023, "a is zero, b the largest double: the general steps"},
      {0x1.8p-1022, 0.0, "b is zero, a the smallest exponent of the normal doubles"},
      {-0.0, -0.0, "-0 - -0 is +0"},
      {0.0, -0.0, "+0 - -0 is +0"},
      {1.0, 0x1p-63, "1 - 2^-63 fits 64 bits only from 11 exponents apart: two roundings"},
      {-0.0, 0.0, "-0 - +0 is -0"},
      {5.0, 5.0, "x - x is +0"},
      {-5.0, -5.0, "-x - -x is +0"},
      {1.0, -0x1p-53, "a tie at bit 53 stays on the even 1"},
      {1.0 + ulp1, -0x1p-53, "a tie at bit 53 goes up to the even neighbour"},
      {1.0, -0x1.8p-53, "above the tie: rounds up"},
      {1.0, 0x1p-54, "1 - 2^-54 is exact below 1"},
      {0x1p10, -0x1.fffffffffffffp0, "10 exponents apart: the widest exact sum"},
      {0x1p10, -0x1.fffffffffffffp-1, "11 apart: the general steps, two roundings"},
      {0x1.fffffffffffffp0, -0x1.fffffffffffffp-10, "the sum passes 2: one exponent up, bits dropped"},
      {0x1.0000000000001p-1022, 0x1p-1022, "a difference below the normal doubles: exact subnormal"},
      {0x1.8p-1020, 0x1.0000000000001p-1020, "cancellation to a subnormal result"},
      {0x1.fffffffffffffp1023, -0x1.fffffffffffffp1023, "beyond the double range: +inf, overflow"},
      {0x1.fffffffffffffp1023, -0x1p970, "half an ulp over the largest double (odd): overflow"},
      {0x1.fffffffffffffp1023, -0x1p969, "a quarter ulp over: the largest double"},
      {0x1.ffffffffffffep1023, -0x1.fffffffffffffp1013, "10 apart, just under the top: the largest double"},
      {0x1.fffffffffffffp1023, -0x1.fffffffffffffp1013, "10 apart, over the top: overflow"},
      {-0x1.fffffffffffffp1023, 0x1.fffffffffffffp1023, "-inf"},
      {0x1p-1074, -0x1p-1074, "subnormal operands: the general steps"},
      {1e300, 1e-300, "far apart: the general steps"},
  };
  for (const auto& row : rows) EXPECT_TRUE(SubtractsAsInSteps(row.a, row.b)) << row.reason;

  // Random pairs of every sign, mostly near each other (the integer sum,
  // with cancellation and carries), some further apart.
  std::mt19937_64 next(0x5EED5EEDu);
  for (int i = 0; i < 200000; ++i) {
    // Random sign and fraction with the exponent field cleared, so the field is set apart below.
    const std::uint64_t bits_a = next() & ~(std::uint64_t{0x7FF} << 52);
    // Fields 1 through 2046 only: normal doubles, never zero, subnormal, infinity or NaN.
    const auto field_a = static_cast<std::uint64_t>(1 + next() % 2046);
    // Odd rows keep b within 12 exponents of a, straddling the 10-apart limit of the integer sum.
    // Even rows reach 80 apart.
    const std::uint64_t spread = (i & 1) != 0 ? 12 : 80;
    // Clamping keeps field_b among the normal fields even when field_a sits near either end.
    const auto field_b = static_cast<std::uint64_t>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(field_a) + static_cast<std::int64_t>(next() % (2 * spread + 1)) -
                                     static_cast<std::int64_t>(spread),
                                 1, 2046));
    const std::uint64_t bits_b = (next() & ~(std::uint64_t{0x7FF} << 52)) | field_b << 52;
    // Some pairs share their high significand bits, for long cancellations.
    const std::uint64_t low_mask = (std::uint64_t{1} << (next() % 53)) - 1;
    // On every third row b takes a's sign and high fraction bits and keeps only its own low bits.
    // a - b then cancels down to those bits.
    const std::uint64_t b_fraction = (i % 3 == 0) ? (bits_a & ~low_mask) | (bits_b & low_mask) : bits_b;
    const double a = std::bit_cast<double>(bits_a | field_a << 52);
    // The field is cleared again because b_fraction may still hold bits_b's field, then field_b is
    // set.
    const double b = std::bit_cast<double>((b_fraction & ~(std::uint64_t{0x7FF} << 52)) | field_b << 52);
    ASSERT_TRUE(SubtractsAsInSteps(a, b));
  }
}

// MultiplyByDouble takes a normal double and a normal extended value whose
// product stays far inside the range by one product of the significands;
// every pair must give Multiply(FromDouble(d), x)'s bits and flags.
::testing::AssertionResult MultipliesAsInSteps(double d, Extended x) {
  const ExtendedResult got = MultiplyByDouble(d, x);
  // FromDouble's flags are dropped on this path too.
  const ExtendedResult want = Multiply(FromDouble(d).value, x);
  if (SameBits(got.value, want.value) && got.flags == want.flags) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << d << " * " << Show(x) << " gives " << Show(got.value) << " flags "
                                       << int{got.flags} << ", the steps " << Show(want.value) << " flags "
                                       << int{want.flags};
}

TEST(ExtendedArithmetic, MultiplyByDoubleAsTheSteps) {
  // The same 1/3 that the static_assert checks, computed at run time.
  const Extended third = Divide(X(0, kBias, kOne), X(0, kBias + 1, 0xC000000000000000u)).value;
  const struct {
    double d;
    Extended x;
    const char* reason;
  } rows[] = {
      {3.0, third, "3 * 1/3: the product rounds up to 1"},
      {27.66, X(1, kBias - 1, 0xB504F333F9DE6484u), "a radius times a negative sine"},
      {0x1.fffffffffffffp0, X(0, kBias, kAllOnes), "the largest significands: leading bit at 127"},
      {1.0, X(0, kBias, kOne + 1), "exact: no flag"},
      {3.0, X(0, kBias, kOne + 1), "a tie at bit 64 after the one-place shift: up to the even neighbour"},
      {3.0, X(0, kBias, kOne + 3), "a tie at bit 64 on an even significand: stays"},
      {0x1.0000000000001p0, X(0, kBias, kAllOnes), "a carry out of 64 bits by the rounding"},
      {0.0, X(0, kBias, kOne), "a zero radius: +0"},
      {-0.0, X(0, kBias, kOne), "-0 times a positive value: -0"},
      {0.0, X(1, kBias, kOne), "+0 times a negative value: -0"},
      {0x1p-1074, X(0, kBias - 70, kOne), "a subnormal double: the general steps"},
      {1.0, X(0, 0, 1), "a denormal x"},
      {1.0, kInf, "infinity"},
      {0.0, kInf, "0 * inf: invalid"},
      {1.0, kQNaN, "a NaN"},
      {0x1p1023, X(0, kBias + 14976, kOne), "exponents adding up to 15999: the short way"},
      {0x1p1023, X(0, kBias + 14977, kOne), "16000: the short way's last"},
      {0x1p1023, X(0, kBias + 14978, kOne), "16001: the general steps"},
      {0x1p1023, X(0, 0x7FFE, kAllOnes), "beyond the extended range: overflow"},
      {0x1p-1022, X(0, 1, kOne), "below the extended range: underflow"},
  };
  for (const auto& row : rows) EXPECT_TRUE(MultipliesAsInSteps(row.d, row.x)) << row.reason;

  // Random doubles of every kind times values near 1 (a sine or cosine),
  // and times values of every exponent, some of them unnormal.
  std::mt19937_64 next(0xD0B1Eu);
  for (int i = 0; i < 200000; ++i) {
    // Raw random bits, so d may be any double: NaN, infinity, zero or subnormal.
    const double d = std::bit_cast<double>(next());
    // Every fourth row takes any of the 0x8000 fields, including 0 and 0x7FFF. The rest lie from
    // kBias - 80 to kBias + 19, near 1.
    const auto field = static_cast<int>(i % 4 == 0 ? next() % 0x8000 : kBias - 80 + next() % 100);
    // Every seventh operand skips the or with kOne, which gives the unnormal operands the comment
    // above names.
    const Extended x = X(static_cast<int>(next() & 1), field, next() | (i % 7 == 0 ? 0 : kOne));
    ASSERT_TRUE(MultipliesAsInSteps(d, x));
  }
}

// MultiplyToDouble keeps exact products of at most 64 bits on the short
// way; every pair must give the two steps' value and flags.
::testing::AssertionResult MultipliesToDoubleAsInSteps(double a, double b) {
  const DoubleResult got = MultiplyToDouble(a, b);
  const ExtendedResult product = Multiply(FromDouble(a).value, FromDouble(b).value);
  const DoubleResult stored = ToDouble(product.value);
  const auto want_flags = static_cast<FpFlags>(stored.flags | product.flags);
  if (std::bit_cast<std::uint64_t>(got.value) == std::bit_cast<std::uint64_t>(stored.value) && got.flags == want_flags) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << a << " * " << b << " gives " << got.value << " flags " << int{got.flags}
                                       << ", the steps " << stored.value << " flags " << int{want_flags};
}

TEST(ExtendedArithmetic, MultiplyToDoubleAsTheTwoSteps) {
  const struct {
    double a, b;
    const char* reason;
  } rows[] = {
      {-1.5, 20.0, "exact: the short way, no flag"},
      {0x1.23456789ap-3, 10.0, "a six-byte logarithm times 10: exact, 44 bits"},
      {0.1, 10.0, "106 bits: the general steps (1 + 2^-54 rounds to 1)"},
      {0x1.fffffffffffffp0, 0x1p1, "the leading bit at 104, exact"},
      {0x1.0000000000001p0, 0x1.8p0, "54 bits: a tie at bit 53 goes to even"},
      {0x1.0000000000003p0, 0x1.8p0, "54 bits: a tie at bit 53 goes up, to even"},
      {0x1.fffffffffffffp0, 0x1.8p0, "the leading bit at 105, bits dropped"},
      {0x1.ffffffcp0, 0x1.0000002p1, "4 - 2^-52 exact in 54 bits: the tie carries to 4"},
      {0x1.fffffffffffffp1023, 2.0, "beyond the double range: overflow"},
      {0x1.fffffffffffffp1022, 2.0, "the largest double, exact"},
      {0x1.fffffffffffffp1023, 0x1.0000000000001p0, "over the top: overflow, general"},
      {0x1p-1022, 0.5, "a subnormal result: the general steps"},
      {0x1p-1000, 0x1p-22, "the smallest normal, exact"},
      {0.0, 10.0, "zero: the general steps, +0"},
      {-0.0, 10.0, "-0"},
      {0x1p-1074, 10.0, "a subnormal operand"},
  };
  for (const auto& row : rows) EXPECT_TRUE(MultipliesToDoubleAsInSteps(row.a, row.b)) << row.reason;

  // Random pairs: short significands (exact products, their roundings and
  // carries), full ones (the general steps), every exponent.
  std::mt19937_64 next(0xFAC7u);
  for (int i = 0; i < 200000; ++i) {
    const auto field_a = static_cast<std::uint64_t>(1 + next() % 2046);
    // Odd rows keep b between 2^0 and 2^7 so the product stays close to a's exponent. Even rows
    // take any normal field.
    const auto field_b = static_cast<std::uint64_t>(i % 2 == 0 ? 1 + next() % 2046 : 1023 + next() % 8);
    // Clears 0 to 52 low fraction bits, so many products of the shortened significands are exact
    // in 64 bits.
    const std::uint64_t keep_a = ~((std::uint64_t{1} << (next() % 53)) - 1);
    const std::uint64_t keep_b = ~((std::uint64_t{1} << (next() % 53)) - 1);
    const std::uint64_t fraction = (std::uint64_t{1} << 52) - 1;
    // Keeps a random sign and fraction, clears the exponent field, then sets field_a.
    const double a = std::bit_cast<double>((next() & (fraction | std::uint64_t{1} << 63) & keep_a) | field_a << 52);
    const double b = std::bit_cast<double>((next() & (fraction | std::uint64_t{1} << 63) & keep_b) | field_b << 52);
    ASSERT_TRUE(MultipliesToDoubleAsInSteps(a, b));
  }
}

// The digit strings' two steps: a product of normals without the operand
// tests, and the rounded magnitude below 2^63.
TEST(ExtendedArithmetic, MultiplyNormalsAndNearestMagnitude) {
  const struct {
    Extended x;
    std::uint64_t nearest;
    const char* reason;
  } rows[] = {
      {X(0, kBias + 1, 0xA000000000000000u), 2, "2.5: the tie goes to even, down"},
      {X(0, kBias + 1, 0xE000000000000000u), 4, "3.5: the tie goes to even, up"},
      {X(1, kBias + 2, 0xF000000000000000u), 8, "-7.5: the magnitude, rounded to even"},
      {X(0, kBias + 1, 0xA000000000000001u), 3, "just above 2.5"},
      {X(0, kBias - 2, kOne), 0, "0.25: below one half"},
      {X(0, kBias - 1, kOne), 0, "0.5: a tie at zero"},
      {X(0, kBias - 1, kOne + 1), 1, "just above one half"},
      {X(0, kBias + 62, kOne), std::uint64_t{1} << 62, "2^62, exact"},
      {X(0, kBias + 62, kAllOnes - 1), ~std::uint64_t{0} >> 1, "2^63 - 1, exact: every bit an integer bit"},
      {X(0, kBias + 60, kOne | 0x4), std::uint64_t{1} << 60, "2^60 + 1/2: the last fraction bit, a tie to the even 2^60"},
      {X(0, kBias + 60, kOne | 0xC), (std::uint64_t{1} << 60) + 2, "2^60 + 3/2: a tie to the even 2^60 + 2"},
      {X(0, 0, 1), 0, "a denormal"},
      {X(0, 0, 0), 0, "zero"},
  };
  // At biased exponent kBias + 60, significand bit k weighs 2^(k-3). So 0x4 adds 1/2 and 0xC adds
  // 3/2, the two ties in the rows above.
  for (const auto& row : rows) EXPECT_EQ(NearestMagnitude(row.x), row.nearest) << row.reason;

  // MultiplyNormals against Multiply over normal operands of every
  // exponent, with products that overflow and underflow too.
  std::mt19937_64 next(0x5EED5u);
  for (int i = 0; i < 100000; ++i) {
    const auto field_a = static_cast<int>(1 + next() % 0x7FFE);
    // Even rows take any normal field, so some products overflow or underflow. Odd rows keep b
    // near 1.
    const auto field_b = static_cast<int>(i % 2 == 0 ? 1 + next() % 0x7FFE : kBias - 40 + next() % 80);
    // Or-ing kOne makes every operand normal, the precondition MultiplyNormals has and Multiply
    // does not.
    const Extended a = X(static_cast<int>(next() & 1), field_a, next() | kOne);
    const Extended b = X(static_cast<int>(next() & 1), field_b, next() | kOne);
    // Only the values are compared: MultiplyNormals returns an Extended with no flags.
    ASSERT_TRUE(SameBits(MultiplyNormals(a, b), Multiply(a, b).value)) << Show(a) << " * " << Show(b);
  }
}

TEST(ExtendedArithmetic, EveryOperationGivesTheX87sDigest) {
  const std::uint64_t digest =
      extended_test::DigestOfRandomOperations<extended_test::SoftwareOps>(extended_test::kDigestCount);
  // 24 bytes hold "0x", sixteen hex digits and the terminator.
  char hex[24];
  std::snprintf(hex, sizeof hex, "0x%016llX", static_cast<unsigned long long>(digest));
  // The hex form in the message gives the digest to compare with kX87Digest when the two differ.
  EXPECT_EQ(digest, extended_test::kX87Digest) << "the software arithmetic gives " << hex;
}

}  // namespace
}  // namespace textnum
