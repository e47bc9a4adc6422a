// The software extended arithmetic against the x87: every operation, on
// tables of hard cases and on random operands, must give the x87's bits and
// flags (the x87 with every exception masked, 64-bit precision, round to
// nearest). The random count is EXTENDED_RANDOM_COUNT operand pairs (by
// default 200000; the soak run sets millions). The digest that machines
// without an x87 check against is the x87's own, checked here.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/textnum/extended_operands.h"
#include "tests/support/x87.h"
#include "textnum/extended.h"
#include "textnum/extended_arith.h"
#include "textnum/format.h"

namespace textnum {
namespace {

using x87::X87Settings;

using extended_test::kAllOnes;
using extended_test::kOne;
using extended_test::kSeed;
using extended_test::Operands;
using extended_test::Show;
using extended_test::X;

// Lets the tables write operands as long double literals, such as L(2.5L), by handing the value to
// x87::Ex and returning what it gives.
Extended L(long double v) { return x87::Ex(v); }

// Prints a flags word as at least two uppercase hex digits, so 5 reads 05 and 0x21 reads 21. The
// eight-byte buffer leaves snprintf room for seven digits and the terminator.
std::string ShowFlags(unsigned flags) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", flags);
  return text;
}

// Differences are collected and the first few printed, so one run shows
// the pattern of a fault rather than a single case.
class Mismatches {
 public:
  // what_ begins every reported line, so each line names the operation or group that differed.
  explicit Mismatches(std::string what) : what_(std::move(what)) {}
  void Add(const std::string& line) {
    // count_ rises on every call, but only the first 12 calls raise a non-fatal gtest failure.
    // With 500 differing operands, 12 lines are printed and the rest are only counted.
    if (count_++ < 12) ADD_FAILURE() << what_ << ": " << line;
  }
  // The full count is reported once, when the object leaves scope. The checks must run while it is
  // alive, and a test that declares one per loop pass gets one total per pass.
  ~Mismatches() { EXPECT_EQ(count_, 0u) << what_ << ": operands that differ from the x87"; }

 private:
  std::string what_;
  unsigned count_ = 0;
};

using Binary = ExtendedResult (*)(Extended, Extended);
using X87Binary = x87::Result (*)(Extended, Extended);
// Pairs a software binary operation with the x87 operation it must agree with. The name labels
// both the Mismatches group and each reported line.
struct BinaryOperation {
  const char* name;
  Binary soft;
  X87Binary hard;
};
// The division by a divisor's reciprocal, worked out for each pair: it
// must be the x87's division too.
ExtendedResult DivideByItsReciprocal(Extended a, Extended b) { return DivideBy(a, ReciprocalOf(b)); }

// The order is relied on: the random test takes entries 2, 3 and 4 as Multiply, Divide and
// DivideBy for the aimed operands, so inserting or reordering entries changes which operations get
// them. DivideBy is checked against the x87's plain division, so the reciprocal path must
// reproduce it bit for bit.
const BinaryOperation kBinary[] = {
    {"Add", Add, x87::Add},
    {"Subtract", Subtract, x87::Subtract},
    {"Multiply", Multiply, x87::Multiply},
    {"Divide", Divide, x87::Divide},
    {"DivideBy", DivideByItsReciprocal, x87::Divide},
};

// Agreement means the same bits by SameBits and exactly the same flags word. The hard case's
// reason is appended, so a failure line says which rule the pair was meant to exercise.
void CheckBinary(const BinaryOperation& op, Extended a, Extended b, Mismatches& bad, const char* reason = "") {
  const ExtendedResult soft = op.soft(a, b);
  const x87::Result hard = op.hard(a, b);
  if (!SameBits(soft.value, hard.value) || soft.flags != hard.flags) {
    bad.Add(std::string(op.name) + "(" + Show(a) + ", " + Show(b) + ") gives " + Show(soft.value) + " flags " +
            ShowFlags(soft.flags) + ", the x87 " + Show(hard.value) + " flags " + ShowFlags(hard.flags) + " " + reason);
  }
}

void CheckOne(Extended a, Mismatches& bad, const char* reason = "") {
  for (const auto& [name, soft, hard] : {std::tuple{"Negate", Negate(a), x87::Negate(a)},
                                         std::tuple{"Abs", Abs(a), x87::Abs(a)}}) {
    // The software Negate and Abs return a bare value, so only the x87 side has flags. Any flag it
    // raises counts as a difference even when the bits agree.
    if (!SameBits(soft, hard.value) || hard.flags != 0) {
      bad.Add(std::string(name) + "(" + Show(a) + ") gives " + Show(soft) + ", the x87 " + Show(hard.value) +
              " flags " + ShowFlags(hard.flags) + " " + reason);
    }
  }
  const ExtendedResult soft = RoundToInteger(a);
  const x87::Result hard = x87::RoundToInteger(a);
  if (!SameBits(soft.value, hard.value) || soft.flags != hard.flags) {
    bad.Add("RoundToInteger(" + Show(a) + ") gives " + Show(soft.value) + " flags " + ShowFlags(soft.flags) +
            ", the x87 " + Show(hard.value) + " flags " + ShowFlags(hard.flags) + " " + reason);
  }
  const DoubleResult soft_d = ToDouble(a);
  const x87::DoubleOut hard_d = x87::ToDouble(a);
  // Doubles are compared through bit_cast, not ==, so a NaN result still matches itself and +0 and
  // -0 are told apart. The message prints the same bit patterns.
  if (std::bit_cast<std::uint64_t>(soft_d.value) != std::bit_cast<std::uint64_t>(hard_d.value) ||
      soft_d.flags != hard_d.flags) {
    char line[160];
    std::snprintf(line, sizeof line, "ToDouble(%s) gives %016" PRIX64 " flags %02X, the x87 %016" PRIX64 " flags %02X ",
                  Show(a).c_str(), std::bit_cast<std::uint64_t>(soft_d.value), soft_d.flags,
                  std::bit_cast<std::uint64_t>(hard_d.value), hard_d.flags);
    bad.Add(line + std::string(reason));
  }
  const Int32Result soft_i = ToInt32(a);
  const x87::Int32Out hard_i = x87::ToInt32(a);
  // The int32 value and the flags must both agree, so an out-of-range input must give the same
  // integer and the same flags on both sides.
  if (soft_i.value != hard_i.value || soft_i.flags != hard_i.flags) {
    char line[160];
    std::snprintf(line, sizeof line, "ToInt32(%s) gives %" PRId32 " flags %02X, the x87 %" PRId32 " flags %02X ",
                  Show(a).c_str(), soft_i.value, soft_i.flags, hard_i.value, hard_i.flags);
    bad.Add(line + std::string(reason));
  }
}

// Quiet and ordered comparisons are checked together and reported on one line as relation/flags
// pairs, with the relation printed as its integer value.
void CheckCompare(Extended a, Extended b, Mismatches& bad, const char* reason = "") {
  const CompareResult soft_q = CompareQuiet(a, b);
  const x87::Compared hard_q = x87::CompareQuiet(a, b);
  const CompareResult soft_o = CompareOrdered(a, b);
  const x87::Compared hard_o = x87::CompareOrdered(a, b);
  if (soft_q.relation != hard_q.relation || soft_q.flags != hard_q.flags || soft_o.relation != hard_o.relation ||
      soft_o.flags != hard_o.flags) {
    char line[200];
    std::snprintf(line, sizeof line, "Compare(%s, %s): quiet %d/%02X ordered %d/%02X, the x87 %d/%02X and %d/%02X ",
                  Show(a).c_str(), Show(b).c_str(), static_cast<int>(soft_q.relation), soft_q.flags,
                  static_cast<int>(soft_o.relation), soft_o.flags, static_cast<int>(hard_q.relation), hard_q.flags,
                  static_cast<int>(hard_o.relation), hard_o.flags);
    bad.Add(line + std::string(reason));
  }
}

// Takes the bit pattern rather than a double, so signalling NaNs and their payloads reach
// FromDouble exactly as the tables and the random stream wrote them.
void CheckFromDouble(std::uint64_t bits, Mismatches& bad, const char* reason = "") {
  const double d = std::bit_cast<double>(bits);
  const ExtendedResult soft = FromDouble(d);
  const x87::Result hard = x87::FromDouble(d);
  if (!SameBits(soft.value, hard.value) || soft.flags != hard.flags) {
    char line[160];
    std::snprintf(line, sizeof line, "FromDouble(%016" PRIX64 ") gives %s flags %02X, the x87 %s flags %02X ", bits,
                  Show(soft.value).c_str(), soft.flags, Show(hard.value).c_str(), hard.flags);
    bad.Add(line + std::string(reason));
  }
}

// ---------------------------------------------------------------------------
// Hard cases, each with its reason.

struct PairCase {
  // The binary tests run each pair as (a, b), (b, a) and (-a, b). One entry therefore covers both
  // operand orders and, through the negated first operand, the opposite sign for additions and
  // comparisons.
  Extended a, b;
  const char* reason;
};

// Both quiet NaNs have the two top significand bits set, and kQNaNBig's significand is the larger
// of the two. The signalling pair keeps the second bit clear, and kSNaNBig's significand is
// likewise the larger.
const Extended kQNaN = X(0, 0x7FFF, 0xC000000000000001u);
const Extended kQNaNBig = X(1, 0x7FFF, 0xE000000000000000u);
const Extended kSNaN = X(0, 0x7FFF, 0x8000000000000001u);
const Extended kSNaNBig = X(1, 0x7FFF, 0xA000000000000000u);
// Infinity: field 0x7FFF with only the integer bit set.
const Extended kInf = X(0, 0x7FFF, kOne);
const Extended kMinNormal = X(0, 1, kOne);
// Field 0 with the integer bit clear: kMaxDenormal sets all 63 bits below the integer bit, and
// kMinDenormal sets only the lowest.
const Extended kMaxDenormal = X(0, 0, kAllOnes >> 1);
const Extended kMinDenormal = X(0, 0, 1);
// The largest finite value: field 0x7FFE, one below the field of infinities and NaNs, with all 64
// significand bits set.
const Extended kMax = X(0, 0x7FFE, kAllOnes);

// Built fresh on each call. Fields are written as 16383 plus or minus a power, so X(0, 16383 - 64,
// kOne) is exactly 2^-64: the integer bit alone, scaled by the field's distance from the bias.
// Against 1, whose last significand bit is worth 2^-63, that is half a unit, the tie in the first
// entry.
std::vector<PairCase> PairCases() {
  return {
      {L(1), X(0, 16383 - 64, kOne), "1 + 2^-64: a tie at bit 64, 1 is even"},
      {X(0, 16383, kOne + 1), X(0, 16383 - 64, kOne), "(1 + 2^-63) + 2^-64: a tie rounds up to even"},
      {X(0, 16383, kOne + 1), X(1, 16383 - 64, kOne), "(1 + 2^-63) - 2^-64: a tie rounds down to even"},
      {L(1), X(0, 16383 - 64, kOne + 1), "just above the tie"},
      {L(1), X(1, 16383 - 65, kOne), "1 - 2^-65: the borrow, then a tie one bit lower"},
      {L(1), X(1, 16383 - 200, kOne), "1 - 2^-200: far below, jammed"},
      {X(0, 16383, kAllOnes), X(0, 16383 - 64, kOne), "a carry out of 64 bits"},
      {L(1), L(1), "x - x is +0, x + x exact"},
      {X(1, 0, 0), X(1, 0, 0), "-0 + -0 is -0, -0 - -0 is +0"},
      {X(0, 0, 0), X(1, 0, 0), "+0 + -0 is +0"},
      {X(1, 0, 0), L(2.5L), "-0 * x, -0 / x keep the sign"},
      {L(-3), L(3), "-3 + 3 is +0"},
      {kMinNormal, X(1, 0, kAllOnes >> 1), "min normal - max denormal: one denormal unit, exact"},
      {kMaxDenormal, kMinDenormal, "max denormal + its unit: the smallest normal, exact"},
      {kMinDenormal, L(0.5L), "half the smallest denormal: a tie to 0, underflow"},
      {kMinDenormal, L(0.75L), "three quarters of it: rounds up to it"},
      {X(0, 1, kOne + 1), L(0.5L), "a denormal with a tie at its last bit"},
      {kMinNormal, X(0, 16382, kAllOnes), "just below the smallest normal: rounds up to it (not tiny after rounding)"},
      {kMinNormal, X(0, 16382, kAllOnes - 1), "just below the smallest normal, stays denormal"},
      {X(0, 16382, kAllOnes - 1), X(0, 1, kOne + 1),
       "(1 - 2^-63)(1 + 2^-63) 2^-16382 = (1 - 2^-126) 2^-16382: rounds up to the smallest normal, "
       "tiny before rounding only: no underflow"},
      {X(0, 16382, kAllOnes - 1), X(0, 1, kOne + 3), "a product just above the smallest normal"},
      {kMinNormal, X(0, 16383, kOne + 1), "2^-16382 / (1 + 2^-63): tiny after rounding, underflow"},
      {kMinNormal, L(0.5L), "exactly half the smallest normal: exact denormal, no underflow"},
      {X(0, 0, kOne), L(1), "a pseudo-denormal operand comes out normal"},
      {X(1, 0, kOne | 5), X(0, 0, 3), "pseudo-denormal plus a denormal"},
      {kMax, L(2), "the largest value times 2: overflow"},
      {kMax, X(0, 0x7FFE - 64, kOne), "the largest plus half its unit: a tie, rounds up to infinity"},
      {kMax, X(0, 0x7FFE - 65, kOne), "the largest plus a quarter unit: stays"},
      {X(0, 0x7FFE, kOne), L(0.5L), "x / 0.5 across the top"},
      {kMax, kMinDenormal, "the largest over the smallest: overflow"},
      {kMinDenormal, kMax, "the smallest over the largest: underflow to 0"},
      {L(1), L(3), "1/3: repeating bits"},
      {L(1), X(0, 16383, kAllOnes), "1 / (2 - 2^-63)"},
      {X(0, 16383, kAllOnes), X(0, 16383, kAllOnes), "a product that needs no shift, a quotient of 1"},
      {L(5), X(0, 0, 0), "5 / 0: zero divide"},
      {X(0, 0, 0), X(0, 0, 0), "0 / 0: invalid"},
      {kInf, X(0, 0, 0), "inf * 0 invalid, inf / 0 no flag"},
      {kInf, kInf, "inf - inf, inf / inf invalid"},
      {kInf, X(1, 0x7FFF, kOne), "inf + -inf invalid"},
      {kInf, L(-2), "inf with a finite value"},
      {L(2), kInf, "2 / inf is 0"},
      {kQNaN, L(1), "a quiet NaN passes through"},
      {L(1), kSNaN, "a signalling NaN: invalid, made quiet"},
      {kQNaN, kQNaNBig, "two quiet NaNs: the larger significand"},
      {kQNaNBig, kQNaN, "two quiet NaNs, the other order"},
      {kSNaN, kSNaNBig, "two signalling NaNs: the larger significand"},
      {kSNaNBig, kQNaN, "a signalling and a quiet NaN: the quiet one"},
      {kQNaN, kSNaNBig, "a quiet and a signalling NaN"},
      {kQNaN, Negate(kQNaN), "equal significands, opposite signs"},
      {Negate(kQNaN), kQNaN, "equal significands, the other order"},
      {kSNaN, Negate(kSNaN), "equal signalling NaNs"},
      {kRealIndefinite, kQNaN, "the indefinite against another NaN"},
      {X(0, 16383, 0x4000000000000000u), L(1), "an unnormal: invalid"},
      {X(0, 5, 0), L(1), "a pseudo-zero: invalid"},
      {X(0, 0x7FFF, 0), L(1), "a pseudo-infinity: invalid"},
      {X(0, 0x7FFF, 0x4000000000000001u), kQNaN, "a pseudo-NaN with a NaN"},
      {kQNaN, X(0, 3, 1), "a NaN with an unnormal"},
      {X(0, 16383 + 31, kOne), L(1), "2^31 and 1"},
      {L(x87::kDoubleOverflow), L(0.5L), "the double overflow threshold"},
  };
}

// One operand and its reason. The single-operand test also runs each value negated, so a case such
// as 2.5 also covers -2.5.
struct OneCase {
  Extended x;
  const char* reason;
};

// For RoundToInteger, ToDouble and ToInt32.
std::vector<OneCase> OneCases() {
  // A double keeps 53 of the 64 significand bits, so its last bit is bit 11 of the extended
  // significand and half of it is bit 10. At field 16383, kOne | d_half is 1 + 2^-53.
  const std::uint64_t d_half = std::uint64_t{1} << 10;  // half a double unit of a 64-bit significand
  // Traced: kAllOnes - d_half * 2 + 1 is 2^64 - 2^11, with the top 53 bits set and the low 11
  // clear, so at field 16383 + 1023 it is exactly the largest double. One less clears bit 11 and
  // sets the 11 bits below it. X(0, 16383 + 61, kAllOnes) is (2^64 - 1) / 2, that is 2^63 - 0.5.
  return {
      {L(2.5L), "a tie to even, down"},
      {L(3.5L), "a tie to even, up"},
      {L(-0.5L), "-0.5 rounds to -0"},
      {L(-0.25L), "below one half"},
      {L(0.75L), "above one half"},
      {X(0, 16383 - 1, kOne + 1), "just above one half"},
      {X(0, 16383 + 62, kOne | 1), "2^63 + 1 is an integer"},
      {X(0, 16383 + 62, kAllOnes), "the largest non-integer region's end: 2^64 - 1, exact"},
      {X(0, 16383 + 61, kAllOnes), "2^63 - 0.5: a tie, rounds to 2^63"},
      {kMinDenormal, "the smallest denormal"},
      {X(1, 0, kOne), "a negative pseudo-denormal"},
      {X(1, 0, 0), "-0"},
      {L(2147483647.0L), "2^31 - 1"},
      {L(2147483647.5L), "2^31 - 0.5: a tie up to 2^31, out of range"},
      {L(2147483647.25L), "just below the tie"},
      {L(2147483648.0L), "2^31: out of range"},
      {L(-2147483648.0L), "-2^31: in range"},
      {L(-2147483648.5L), "-2^31 - 0.5: a tie to even -2^31"},
      {L(-2147483649.5L), "-2^31 - 1.5: a tie to even -2^31 - 2, out of range"},
      {L(-2147483649.0L), "-2^31 - 1: out of range"},
      {L(4294967296.0L), "2^32"},
      {X(0, 16383 + 100, kOne), "2^100"},
      {kInf, "infinity"},
      {kQNaN, "a quiet NaN"},
      {kSNaN, "a signalling NaN"},
      {Negate(kSNaNBig), "a signalling NaN with a payload above the double's"},
      {X(0, 0x7FFF, kOne | 0x7FF), "a NaN whose payload lies below the double's 52 bits"},
      {kRealIndefinite, "the real indefinite"},
      {X(0, 16383, 0x4000000000000000u), "an unnormal"},
      {X(1, 0x7FFF, 0x4000000000000000u), "a pseudo-NaN"},
      {L(x87::kDoubleOverflow), "the double overflow threshold: rounds to infinity"},
      {X(0, 16383 + 1023, kAllOnes - d_half * 2 + 1), "just below the threshold: the largest double"},
      {X(0, 16383 + 1023, kAllOnes - d_half * 2), "below the threshold by a unit: the largest double"},
      {X(0, 16383 + 1024, kOne), "2^1024"},
      {kMax, "the largest extended"},
      {X(0, 16383 - 1074, kOne), "the smallest double subnormal, exact"},
      {X(0, 16383 - 1075, kOne), "half of it: a tie to 0, underflow"},
      {X(0, 16383 - 1075, kOne + 1), "just above the half: rounds up to it"},
      {X(0, 16383 - 1074, kOne | (kOne >> 1)), "1.5 units: a tie to 2 units"},
      {X(0, 16383 - 1073, kOne | (kOne >> 2)), "2.5 units: a tie to 2 units"},
      {X(0, 16383 - 1076, kAllOnes), "just below the half"},
      {X(0, 16383 - 1023, kAllOnes), "just below 2^-1022: rounds to the smallest normal double"},
      {X(0, 16383 - 1023, kAllOnes - d_half), "below 2^-1022 by a tie: the largest subnormal, rounds up"},
      {X(0, 16383 - 1023, kOne), "2^-1023: an exact subnormal double"},
      {X(0, 16383 - 1022, kOne), "2^-1022, the smallest normal double"},
      {X(0, 16383 - 1022, kOne | d_half), "2^-1022 with a tie at bit 53"},
      {X(0, 16383, kOne | d_half), "1 + 2^-53: a tie to 1"},
      {X(0, 16383, kOne | (d_half * 3)), "1 + 3 * 2^-53: a tie up"},
      {X(0, 16383 - 1200, kOne), "far below the doubles"},
      {X(0, 0, 12345), "an extended denormal to double"},
      {X(0, 16383 - 129, kOne), "2^-129, below the six-byte range"},
      {X(0, 16383 + 126, kAllOnes), "at the six-byte top"},
  };
}

// Double bit patterns for FromDouble.
const std::uint64_t kDoubleCases[] = {
    0x0000000000000000u, 0x8000000000000000u,  // signed zeros
    0x0000000000000001u, 0x800FFFFFFFFFFFFFu,  // subnormals: normalized on loading
    0x0010000000000000u, 0x7FEFFFFFFFFFFFFFu,  // the smallest normal, the largest
    0x7FF0000000000000u, 0xFFF0000000000000u,  // infinities
    0x7FF8000000000000u, 0xFFF8000000000001u,  // quiet NaNs
    0x7FF0000000000001u, 0xFFF4000000000000u,  // signalling NaNs: invalid, made quiet
    0x3FF0000000000000u, 0x3FB999999999999Au,  // 1, 0.1
};

// Parses the variable in base 10. Unset, unparsable, zero or negative text all give 200000, so
// EXTENDED_RANDOM_COUNT=3000000 runs three million pairs and EXTENDED_RANDOM_COUNT=abc runs the
// default.
long RandomCount() {
  const char* text = std::getenv("EXTENDED_RANDOM_COUNT");
  const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return n > 0 ? n : 200000;
}

TEST(ExtendedArithmetic, HardPairsMatchTheX87) {
  // Declared before any x87 call and kept to the end of the body, so every comparison below runs
  // within its scope.
  X87Settings settings;
  for (const BinaryOperation& op : kBinary) {
    // Each operation has its own Mismatches, destroyed at the end of its loop pass, so totals are
    // reported per operation.
    Mismatches bad(op.name);
    for (const PairCase& c : PairCases()) {
      CheckBinary(op, c.a, c.b, bad, c.reason);
      CheckBinary(op, c.b, c.a, bad, c.reason);
      // Negating only a turns a + b into -a + b and a - b into -a - b, so pairs written for
      // addition also exercise subtraction with the same magnitudes.
      CheckBinary(op, Negate(c.a), c.b, bad, c.reason);
    }
  }
  // Comparisons share one group and use the same three shapes, so the -3, 3 pair is also compared
  // as 3 against 3.
  Mismatches bad("Compare");
  for (const PairCase& c : PairCases()) {
    CheckCompare(c.a, c.b, bad, c.reason);
    CheckCompare(c.b, c.a, bad, c.reason);
    CheckCompare(Negate(c.a), c.b, bad, c.reason);
  }
}

TEST(ExtendedArithmetic, HardSingleOperandsMatchTheX87) {
  X87Settings settings;
  // One group covers all single-operand results here: each OneCase and its negation, every operand
  // of the pair table, and the double patterns through FromDouble.
  Mismatches bad("one operand");
  for (const OneCase& c : OneCases()) {
    CheckOne(c.x, bad, c.reason);
    CheckOne(Negate(c.x), bad, c.reason);
  }
  for (const PairCase& c : PairCases()) {
    CheckOne(c.a, bad, c.reason);
    CheckOne(c.b, bad, c.reason);
  }
  for (std::uint64_t bits : kDoubleCases) CheckFromDouble(bits, bad, "a double boundary");
}

TEST(ExtendedArithmetic, RandomOperandsMatchTheX87) {
  X87Settings settings;
  // Seeded with kSeed, while DigestOfRandomOperations uses kSeed + 1, so this test and the digest
  // draw different streams.
  Operands operands(kSeed);
  const long n = RandomCount();
  // The seed is in the group's name, so each reported line can be tied to the stream that produced
  // it.
  Mismatches bad("random operands (seed " + std::to_string(kSeed) + ")");
  for (long i = 0; i < n; ++i) {
    const Extended a = operands.Value();
    const Extended b = operands.Near(a);
    for (const BinaryOperation& op : kBinary) CheckBinary(op, a, b, bad);
    CheckBinary(kBinary[2], a, operands.Aimed(a, false), bad, "(aimed)");
    // The aimed divisor is drawn once and given to both Divide and DivideBy, so the reciprocal
    // path meets exactly the divisor the plain division met.
    const Extended aimed = operands.Aimed(a, true);
    CheckBinary(kBinary[3], a, aimed, bad, "(aimed)");
    CheckBinary(kBinary[4], a, aimed, bad, "(aimed)");
    CheckCompare(a, b, bad);
    // Comparing a with itself and with its negation covers equal and opposite-sign operands, which
    // a random b rarely gives.
    CheckCompare(a, a, bad, "(itself)");
    CheckCompare(a, Negate(a), bad, "(its negation)");
    CheckOne(a, bad);
    // Each pass draws from operands in a fixed order. Changing the order of these calls changes
    // every later operand, and the seed no longer reproduces earlier failures.
    CheckFromDouble(operands.Double(), bad);
  }
}

// The divisors the number texts divide by: the powers of ten as the
// scaling forms them (10^0 to 10^63 from its table, 10^4096), each with
// dividends of every kind, with the integers of up to 15 digits that the
// 23-character fields hold, and with dividends aimed at quotients around the
// smallest normal, in the denormals and at the overflow threshold.
TEST(ExtendedArithmetic, DivisionsByPowersOfTenMatchTheX87) {
  X87Settings settings;
  Operands operands(kSeed + 10);
  std::mt19937_64 rng(kSeed);
  Mismatches bad("DivideBy a power of ten");
  std::vector<Extended> powers;
  // Powers 10^0 to 10^63, then 10^4096, each from ScaleByPowerOfTen applied to 1. Only the value
  // is kept; the scaling's flags are dropped.
  for (int a = 0; a < 64; ++a) powers.push_back(ScaleByPowerOfTen(FromInt32(1), a).value);
  powers.push_back(ScaleByPowerOfTen(FromInt32(1), 4096).value);
  // By default 200000 / 20 = 10000 passes per power, each making three divisions, over 65 powers.
  const long n = RandomCount() / 20;
  for (const Extended p : powers) {
    // The reciprocal is formed once per power and reused for every dividend, while the x87 divides
    // by p itself each time.
    const ExtendedReciprocal r = ReciprocalOf(p);
    auto check = [&](Extended a, const char* why) {
      const ExtendedResult soft = DivideBy(a, r);
      const x87::Result hard = x87::Divide(a, p);
      if (!SameBits(soft.value, hard.value) || soft.flags != hard.flags) {
        bad.Add(Show(a) + " / " + Show(p) + " gives " + Show(soft.value) + " flags " + ShowFlags(soft.flags) +
                ", the x87 " + Show(hard.value) + " flags " + ShowFlags(hard.flags) + " " + why);
      }
    };
    for (long i = 0; i < n; ++i) {
      check(operands.Value(), "(random)");
      // rng is separate from operands, so these draws do not shift the operand stream. Every value
      // below 10^15 is also below 2^53, so the cast to double is exact.
      const std::uint64_t digits = rng() % 1000000000000000u;
      check(FromDouble(static_cast<double>(digits)).value, "(15 digits)");
      const Extended aimed = operands.Aimed(p, false);
      // The sign is cleared while the aimed exponent and significand are kept, so every aimed
      // dividend here is positive.
      check(X(0, aimed.exponent_field(), aimed.significand()), "(aimed)");
    }
    check(p, "(itself: exactly 1)");
    check(X(0, p.exponent_field(), p.significand() - 1), "(just below itself)");
    // Fixed dividends at the ends of the range, run once per power after the random ones.
    check(X(0, 1, kOne), "(the smallest normal)");
    check(X(0, 0, 1), "(the smallest denormal)");
    check(kMax, "(the largest value)");
  }
}

TEST(ExtendedArithmetic, Int32ConversionsMatchTheX87) {
  X87Settings settings;
  Mismatches bad("FromInt32");
  // Limits, their neighbours and a few ordinary values, where the x87 must also raise no flag. The
  // random loop below checks bits only.
  const std::int32_t values[] = {0, 1, -1, 2, INT32_MAX, INT32_MIN, INT32_MIN + 1, 0x40000000, 12345};
  for (std::int32_t i : values) {
    const x87::Result hard = x87::FromInt32(i);
    if (!SameBits(FromInt32(i), hard.value) || hard.flags != 0) bad.Add("FromInt32(" + std::to_string(i) + ")");
  }
  std::mt19937 rng(kSeed);
  for (int k = 0; k < 100000; ++k) {
    // Since C++17 the left rng() is sequenced before the shift count, so the stream is
    // reproducible. Shifts of 0 to 31 spread the magnitudes, and only a shift of 0 can leave bit
    // 31 set, so negative values come only from those draws.
    const auto i = static_cast<std::int32_t>(rng() >> (rng() % 32));
    if (!SameBits(FromInt32(i), x87::FromInt32(i).value)) bad.Add("FromInt32(" + std::to_string(i) + ")");
  }
}

// The x87's side of the portable digest test (extended_arith_test.cpp).
struct X87Ops {
  // Forwards each operation to the x87. The return types differ from SoftwareOps but carry the
  // value, flags and relation members the digest reads, so the same template compiles for both.
  static x87::Result Add(Extended a, Extended b) { return x87::Add(a, b); }
  static x87::Result Subtract(Extended a, Extended b) { return x87::Subtract(a, b); }
  static x87::Result Multiply(Extended a, Extended b) { return x87::Multiply(a, b); }
  static x87::Result Divide(Extended a, Extended b) { return x87::Divide(a, b); }
  static x87::Compared CompareQuiet(Extended a, Extended b) { return x87::CompareQuiet(a, b); }
  static x87::Compared CompareOrdered(Extended a, Extended b) { return x87::CompareOrdered(a, b); }
  static x87::Result RoundToInteger(Extended a) { return x87::RoundToInteger(a); }
  static x87::DoubleOut ToDouble(Extended a) { return x87::ToDouble(a); }
  static x87::Int32Out ToInt32(Extended a) { return x87::ToInt32(a); }
  static x87::Result FromDouble(double d) { return x87::FromDouble(d); }
};

TEST(ExtendedArithmetic, TheRecordedDigestIsTheX87s) {
  X87Settings settings;
  // Room for 0x, 16 hex digits and the terminator.
  char hex[24];
  // Runs the same kDigestCount pairs over the kSeed + 1 stream that the portable test digests. A
  // mismatch prints the x87's digest in hex, in the form kX87Digest is written in.
  const std::uint64_t digest = extended_test::DigestOfRandomOperations<X87Ops>(extended_test::kDigestCount);
  std::snprintf(hex, sizeof hex, "0x%016llX", static_cast<unsigned long long>(digest));
  EXPECT_EQ(digest, extended_test::kX87Digest) << "the x87 gives " << hex;
}

// The portable bits of the double overflow threshold are the x87 constant.
TEST(ExtendedBits, DoubleOverflowBitsAreTheLongDoubleThreshold) {
  // kDoubleOverflowBits, read with FromBits, must equal the x87's long double threshold bit for
  // bit. On failure, both are printed in Show's exponent:significand form.
  EXPECT_TRUE(SameBits(Extended::FromBits(kDoubleOverflowBits), L(x87::kDoubleOverflow)))
      << Show(Extended::FromBits(kDoubleOverflowBits)) << " against " << Show(L(x87::kDoubleOverflow));
}

}  // namespace
}  // namespace textnum
