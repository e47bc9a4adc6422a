// The software extended arithmetic against the x87: every operation, on
// tables of hard cases and on random operands, must give the x87's bits and
// flags (the x87 with every exception masked, 64-bit precision, round to
// nearest). The random count is EXTENDED_RANDOM_COUNT operands per
// operation (by default 200000; the soak run sets millions).
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/textnum/x87_reference.h"
#include "textnum/extended.h"
#include "textnum/extended_arith.h"

namespace textnum {
namespace {

using x87::X87Settings;

// A value from its fields: X(sign, exponent field, significand).
Extended X(int sign, int field, std::uint64_t significand) {
  return Extended::FromBits({significand, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | field)});
}
Extended L(long double v) { return x87::Ex(v); }

constexpr std::uint64_t kOne = 0x8000000000000000u;
constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

std::string Show(Extended x) {
  char text[40];
  std::snprintf(text, sizeof text, "%04X:%016" PRIX64, x.sign_exponent(), x.significand());
  return text;
}
std::string ShowFlags(unsigned flags) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", flags);
  return text;
}

// Differences are collected and the first few printed, so one run shows
// the pattern of a fault rather than a single case.
class Mismatches {
 public:
  explicit Mismatches(std::string what) : what_(std::move(what)) {}
  void Add(const std::string& line) {
    if (count_++ < 12) ADD_FAILURE() << what_ << ": " << line;
  }
  ~Mismatches() { EXPECT_EQ(count_, 0u) << what_ << ": operands that differ from the x87"; }

 private:
  std::string what_;
  unsigned count_ = 0;
};

using Binary = ExtendedResult (*)(Extended, Extended);
using X87Binary = x87::Result (*)(Extended, Extended);
struct BinaryOperation {
  const char* name;
  Binary soft;
  X87Binary hard;
};
const BinaryOperation kBinary[] = {
    {"Add", Add, x87::Add},
    {"Subtract", Subtract, x87::Subtract},
    {"Multiply", Multiply, x87::Multiply},
    {"Divide", Divide, x87::Divide},
};

void CheckBinary(const BinaryOperation& op, Extended a, Extended b, Mismatches& bad, const char* reason = "") {
  const ExtendedResult soft = op.soft(a, b);
  const x87::Result hard = op.hard(a, b);
  if (!SameBits(soft.value, hard.value) || soft.flags != hard.flags) {
    bad.Add(std::string(op.name) + "(" + Show(a) + ", " + Show(b) + ") gives " + Show(soft.value) + " flags " +
            ShowFlags(soft.flags) + ", the x87 " + Show(hard.value) + " flags " + ShowFlags(hard.flags) + " " + reason);
  }
}

void CheckOne(Extended a, Mismatches& bad, const char* reason = "") {
  const ExtendedResult soft = RoundToInteger(a);
  const x87::Result hard = x87::RoundToInteger(a);
  if (!SameBits(soft.value, hard.value) || soft.flags != hard.flags) {
    bad.Add("RoundToInteger(" + Show(a) + ") gives " + Show(soft.value) + " flags " + ShowFlags(soft.flags) +
            ", the x87 " + Show(hard.value) + " flags " + ShowFlags(hard.flags) + " " + reason);
  }
  const DoubleResult soft_d = ToDouble(a);
  const x87::DoubleOut hard_d = x87::ToDouble(a);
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
  if (soft_i.value != hard_i.value || soft_i.flags != hard_i.flags) {
    char line[160];
    std::snprintf(line, sizeof line, "ToInt32(%s) gives %" PRId32 " flags %02X, the x87 %" PRId32 " flags %02X ",
                  Show(a).c_str(), soft_i.value, soft_i.flags, hard_i.value, hard_i.flags);
    bad.Add(line + std::string(reason));
  }
}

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
  Extended a, b;
  const char* reason;
};

const Extended kQNaN = X(0, 0x7FFF, 0xC000000000000001u);
const Extended kQNaNBig = X(1, 0x7FFF, 0xE000000000000000u);
const Extended kSNaN = X(0, 0x7FFF, 0x8000000000000001u);
const Extended kSNaNBig = X(1, 0x7FFF, 0xA000000000000000u);
const Extended kInf = X(0, 0x7FFF, kOne);
const Extended kMinNormal = X(0, 1, kOne);
const Extended kMaxDenormal = X(0, 0, kAllOnes >> 1);
const Extended kMinDenormal = X(0, 0, 1);
const Extended kMax = X(0, 0x7FFE, kAllOnes);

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
      {L(kDoubleOverflow), L(0.5L), "the double overflow threshold"},
  };
}

struct OneCase {
  Extended x;
  const char* reason;
};

// For RoundToInteger, ToDouble and ToInt32.
std::vector<OneCase> OneCases() {
  const std::uint64_t d_half = std::uint64_t{1} << 10;  // half a double unit of a 64-bit significand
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
      {L(kDoubleOverflow), "the double overflow threshold: rounds to infinity"},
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

// ---------------------------------------------------------------------------
// Random operands: random bit patterns, and values near the exponents where
// the rules change, with significands of few or many set bits.

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t Bits() { return rng_(); }

  std::uint64_t Significand() {
    switch (rng_() % 8) {
      case 0: return kOne | (rng_() & 0xFFF);                 // few low bits
      case 1: return kAllOnes - (rng_() & 0xFFF);             // a run of ones
      case 2: return kOne | (rng_() >> (rng_() % 63 + 1));    // a tail of random length
      case 3: return kOne | (rng_() << (rng_() % 64));        // zeros below
      case 4: return kOne | (std::uint64_t{1} << (rng_() % 63)) | ((rng_() % 2) ? 0 : 1);  // a lone bit
      case 5: return kOne | (rng_() & ~((std::uint64_t{1} << 11) - 1)) | ((rng_() % 2) << 10);  // double ties
      case 6: return rng_() >> (rng_() % 64);                 // no integer bit (denormals, unnormals)
      default: return kOne | rng_();
    }
  }

  int Field() {
    // 1.0, 2^31, 2^63, the double limits, the six-byte limits, the ends.
    static constexpr int kCentres[] = {0,     1,     16383, 16383 + 31, 16383 + 63, 16383 + 1023, 16383 + 1024,
                                       16383 - 1022, 16383 - 1074, 16383 - 128, 16383 + 127, 0x7FFE, 0x7FFF};
    const int centre = kCentres[rng_() % std::size(kCentres)];
    const int delta = static_cast<int>(rng_() % 141) - 70;
    const int field = centre + (rng_() % 4 == 0 ? delta : delta / 16);
    return field < 0 ? 0 : field > 0x7FFF ? 0x7FFF : field;
  }

  Extended Value() {
    const int sign = static_cast<int>(rng_() % 2);
    if (rng_() % 5 == 0) return X(sign, static_cast<int>(rng_() % 0x8000), rng_());
    return X(sign, Field(), Significand());
  }

  // A second operand: often of an exponent close to the first's, where
  // additions cancel and roundings tie.
  Extended Near(Extended a) {
    if (rng_() % 2 == 0) return Value();
    const int field = a.exponent_field() + static_cast<int>(rng_() % 135) - 67;
    const std::uint64_t m = rng_() % 4 == 0 ? a.significand() ^ (rng_() & 0xFF) : Significand();
    return X(static_cast<int>(rng_() % 2), field < 0 ? 0 : field > 0x7FFF ? 0x7FFF : field, m);
  }

  // A second operand for a product or quotient with a that lands near the
  // bottom of the normal range, in the denormals or at the overflow
  // threshold (where random exponents rarely meet).
  Extended Aimed(Extended a, bool for_divide) {
    static constexpr int kTargets[] = {1, 0, -2, -63, -64, -65, 0x7FFE, 0x7FFF};
    const int target = kTargets[rng_() % std::size(kTargets)] + static_cast<int>(rng_() % 3) - 1;
    const int a_field = a.exponent_field() == 0 ? 1 : a.exponent_field();
    int field = for_divide ? a_field - target + 16383 : target - a_field + 16383;
    field = field < 1 ? 1 : field > 0x7FFE ? 0x7FFE : field;
    return X(static_cast<int>(rng_() % 2), field, Significand() | kOne);
  }

  std::uint64_t Double() {
    if (rng_() % 4 == 0) return rng_();
    const std::uint64_t field = rng_() % 3 == 0 ? (rng_() % 2 ? 0 : 0x7FF) : rng_() % 0x800;
    return (rng_() << 63) | field << 52 | (rng_() >> (12 + rng_() % 52));
  }

 private:
  std::mt19937_64 rng_;
};

long RandomCount() {
  const char* text = std::getenv("EXTENDED_RANDOM_COUNT");
  const long n = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
  return n > 0 ? n : 200000;
}

constexpr std::uint64_t kSeed = 0x25EC0DE;

TEST(ExtendedArithmetic, HardPairsMatchTheX87) {
  X87Settings settings;
  for (const BinaryOperation& op : kBinary) {
    Mismatches bad(op.name);
    for (const PairCase& c : PairCases()) {
      CheckBinary(op, c.a, c.b, bad, c.reason);
      CheckBinary(op, c.b, c.a, bad, c.reason);
      CheckBinary(op, Negate(c.a), c.b, bad, c.reason);
    }
  }
  Mismatches bad("Compare");
  for (const PairCase& c : PairCases()) {
    CheckCompare(c.a, c.b, bad, c.reason);
    CheckCompare(c.b, c.a, bad, c.reason);
    CheckCompare(Negate(c.a), c.b, bad, c.reason);
  }
}

TEST(ExtendedArithmetic, HardSingleOperandsMatchTheX87) {
  X87Settings settings;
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
  Operands operands(kSeed);
  const long n = RandomCount();
  Mismatches bad("random operands (seed " + std::to_string(kSeed) + ")");
  for (long i = 0; i < n; ++i) {
    const Extended a = operands.Value();
    const Extended b = operands.Near(a);
    for (const BinaryOperation& op : kBinary) CheckBinary(op, a, b, bad);
    CheckBinary(kBinary[2], a, operands.Aimed(a, false), bad, "(aimed)");
    CheckBinary(kBinary[3], a, operands.Aimed(a, true), bad, "(aimed)");
    CheckCompare(a, b, bad);
    CheckOne(a, bad);
    CheckFromDouble(operands.Double(), bad);
  }
}

TEST(ExtendedArithmetic, Int32ConversionsMatchTheX87) {
  X87Settings settings;
  Mismatches bad("FromInt32");
  const std::int32_t values[] = {0, 1, -1, 2, INT32_MAX, INT32_MIN, INT32_MIN + 1, 0x40000000, 12345};
  for (std::int32_t i : values) {
    const x87::Result hard = x87::FromInt32(i);
    if (!SameBits(FromInt32(i), hard.value) || hard.flags != 0) bad.Add("FromInt32(" + std::to_string(i) + ")");
  }
  std::mt19937 rng(kSeed);
  for (int k = 0; k < 100000; ++k) {
    const auto i = static_cast<std::int32_t>(rng() >> (rng() % 32));
    if (!SameBits(FromInt32(i), x87::FromInt32(i).value)) bad.Add("FromInt32(" + std::to_string(i) + ")");
  }
}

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
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ToDouble(L(kDoubleOverflow)).value), 0x7FF0000000000000u);
  EXPECT_EQ(ToDouble(L(kDoubleOverflow)).flags, kFlagOverflow | kFlagPrecision);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(ToDouble(X(0, 16383 - 1075, kOne)).value), 0u) << "a tie to 0";
  EXPECT_EQ(ToDouble(X(0, 16383 - 1075, kOne)).flags, kFlagUnderflow | kFlagPrecision);
  EXPECT_EQ(ToDouble(X(0, 16383, kOne | 1)).flags, kFlagPrecision) << "1 + 2^-63 is inexact as a double";
  EXPECT_EQ(ToInt32(L(2147483647.5L)).value, INT32_MIN);
  EXPECT_EQ(ToInt32(L(2147483647.5L)).flags, kFlagInvalid);
  EXPECT_EQ(ToInt32(L(-2147483648.5L)).value, INT32_MIN);
  EXPECT_EQ(ToInt32(L(-2147483648.5L)).flags, kFlagPrecision);
  EXPECT_EQ(ToInt32(X(1, 16382, kOne)).value, 0) << "-0.5 ties to 0";
  EXPECT_EQ(CompareQuiet(kQNaN, one).flags, 0);
  EXPECT_EQ(CompareOrdered(kQNaN, one).flags, kFlagInvalid);
  EXPECT_EQ(CompareQuiet(X(1, 0, 0), X(0, 0, 0)).relation, Relation::kEqual);
  EXPECT_EQ(CompareOrdered(X(0, 0, 1), X(0, 0, 0)).relation, Relation::kGreater) << "a denormal is above 0";
}

}  // namespace
}  // namespace textnum
