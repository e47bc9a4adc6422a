// Operands for the extended arithmetic tests: values from their fields, and
// a random stream of operands that is the same on every machine and with
// every compiler (std::mt19937_64 is fixed by the standard, and every draw
// is its own statement, so no unspecified order of evaluation changes it).
// The digest of the results over that stream is how a machine without an
// x87 shows that it computes what the x87 computes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>

#include "textnum/extended_arith.h"

namespace extended_test {

using textnum::Extended;

inline constexpr std::uint64_t kOne = 0x8000000000000000u;
inline constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};
inline constexpr int kBias = 16383;

// A value from its fields: X(sign, exponent field, significand).
constexpr Extended X(int sign, int field, std::uint64_t significand) {
  return Extended::FromBits({significand, static_cast<std::uint16_t>((sign ? 0x8000 : 0) | field)});
}

inline std::string Show(Extended x) {
  char text[40];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.sign_exponent(),
                static_cast<unsigned long long>(x.significand()));
  return text;
}

inline int Clamp(int field, int low, int high) { return field < low ? low : field > high ? high : field; }

// Random bit patterns, and values near the exponents where the rules
// change, with significands of few or many set bits.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t Draw() { return rng_(); }
  std::uint64_t Below(std::uint64_t n) { return rng_() % n; }

  std::uint64_t Significand() {
    const std::uint64_t kind = Below(8);
    const std::uint64_t r = Draw();
    switch (kind) {
      case 0: return kOne | (r & 0xFFF);                       // few low bits
      case 1: return kAllOnes - (r & 0xFFF);                   // a run of ones
      case 2: return kOne | (r >> (Below(63) + 1));            // a tail of random length
      case 3: return kOne | (r << Below(64));                  // zeros below
      case 4: return kOne | (std::uint64_t{1} << (r % 63)) | Below(2);  // a lone bit
      case 5: return kOne | (r & ~((std::uint64_t{1} << 11) - 1)) | (Below(2) << 10);  // double ties
      case 6: return r >> Below(64);                           // no integer bit (denormals, unnormals)
      default: return kOne | r;
    }
  }

  int Field() {
    // 1.0, 2^31, 2^63, the double limits, the six-byte limits, the ends.
    static constexpr int kCentres[] = {0,     1,     kBias, kBias + 31, kBias + 63, kBias + 1023, kBias + 1024,
                                       kBias - 1022, kBias - 1074, kBias - 128, kBias + 127, 0x7FFE, 0x7FFF};
    const int centre = kCentres[Below(std::size(kCentres))];
    const int delta = static_cast<int>(Below(141)) - 70;
    const bool wide = Below(4) == 0;
    return Clamp(centre + (wide ? delta : delta / 16), 0, 0x7FFF);
  }

  Extended Value() {
    const int sign = static_cast<int>(Below(2));
    if (Below(5) == 0) {
      const int field = static_cast<int>(Below(0x8000));
      return X(sign, field, Draw());
    }
    const int field = Field();
    return X(sign, field, Significand());
  }

  // A second operand: often of an exponent close to the first's, where
  // additions cancel and roundings tie.
  Extended Near(Extended a) {
    if (Below(2) == 0) return Value();
    const int field = Clamp(a.exponent_field() + static_cast<int>(Below(135)) - 67, 0, 0x7FFF);
    const int sign = static_cast<int>(Below(2));
    std::uint64_t m = 0;
    if (Below(4) == 0) {
      m = a.significand() ^ (Draw() & 0xFF);
    } else {
      m = Significand();
    }
    return X(sign, field, m);
  }

  // A second operand for a product or quotient with a that lands near the
  // bottom of the normal range, in the denormals or at the overflow
  // threshold (where random exponents rarely meet).
  Extended Aimed(Extended a, bool for_divide) {
    static constexpr int kTargets[] = {1, 0, -2, -63, -64, -65, 0x7FFE, 0x7FFF};
    const int target = kTargets[Below(std::size(kTargets))] + static_cast<int>(Below(3)) - 1;
    const int a_field = a.exponent_field() == 0 ? 1 : a.exponent_field();
    const int field = Clamp(for_divide ? a_field - target + kBias : target - a_field + kBias, 1, 0x7FFE);
    const int sign = static_cast<int>(Below(2));
    return X(sign, field, Significand() | kOne);
  }

  // Double bit patterns: random ones, and zeros, subnormals, infinities
  // and NaNs with tails of random length.
  std::uint64_t Double() {
    if (Below(4) == 0) return Draw();
    std::uint64_t field = 0;
    if (Below(3) == 0) {
      field = Below(2) != 0 ? 0 : 0x7FF;
    } else {
      field = Below(0x800);
    }
    const std::uint64_t sign = Draw() << 63;
    const std::uint64_t tail = Draw();
    return sign | field << 52 | (tail >> (12 + Below(52)));
  }

 private:
  std::mt19937_64 rng_;
};

inline constexpr std::uint64_t kSeed = 0x25EC0DE;

// FNV-1a over the results' bits and flags.
class Digest {
 public:
  void Add(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash_ = (hash_ ^ ((value >> (8 * i)) & 0xFF)) * 0x100000001B3u;
    }
  }
  void Add(Extended x) {
    Add(x.significand());
    Add(x.sign_exponent());
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 0xCBF29CE484222325u;
};

// Every operation over n random operand pairs, through Ops (the software
// arithmetic, or the x87 in the x87 test), its results and flags digested.
// Ops has Add, Subtract, Multiply, Divide, CompareQuiet, CompareOrdered,
// RoundToInteger, ToDouble, ToInt32 and FromDouble in the shapes of
// textnum/extended_arith.h (a value and flags; a relation and flags).
template <typename Ops>
std::uint64_t DigestOfRandomOperations(long n) {
  Operands operands(kSeed + 1);
  Digest digest;
  auto add_result = [&](const auto& r) {
    digest.Add(r.value);
    digest.Add(r.flags);
  };
  for (long i = 0; i < n; ++i) {
    const Extended a = operands.Value();
    const Extended b = operands.Near(a);
    add_result(Ops::Add(a, b));
    add_result(Ops::Subtract(a, b));
    add_result(Ops::Multiply(a, b));
    add_result(Ops::Divide(a, b));
    const Extended aimed_product = operands.Aimed(a, false);
    add_result(Ops::Multiply(a, aimed_product));
    const Extended aimed_quotient = operands.Aimed(a, true);
    add_result(Ops::Divide(a, aimed_quotient));
    for (const auto& c : {Ops::CompareQuiet(a, b), Ops::CompareOrdered(a, b)}) {
      digest.Add(static_cast<std::uint64_t>(c.relation));
      digest.Add(c.flags);
    }
    add_result(Ops::RoundToInteger(a));
    const auto d = Ops::ToDouble(a);
    std::uint64_t d_bits = 0;
    static_assert(sizeof d.value == sizeof d_bits);
    __builtin_memcpy(&d_bits, &d.value, sizeof d_bits);
    digest.Add(d_bits);
    digest.Add(d.flags);
    const auto k = Ops::ToInt32(a);
    digest.Add(static_cast<std::uint32_t>(k.value));
    digest.Add(k.flags);
    std::uint64_t bits = operands.Double();
    double from = 0;
    __builtin_memcpy(&from, &bits, sizeof from);
    add_result(Ops::FromDouble(from));
  }
  return digest.value();
}

// The software arithmetic in the shape DigestOfRandomOperations takes.
struct SoftwareOps {
  static textnum::ExtendedResult Add(Extended a, Extended b) { return textnum::Add(a, b); }
  static textnum::ExtendedResult Subtract(Extended a, Extended b) { return textnum::Subtract(a, b); }
  static textnum::ExtendedResult Multiply(Extended a, Extended b) { return textnum::Multiply(a, b); }
  static textnum::ExtendedResult Divide(Extended a, Extended b) { return textnum::Divide(a, b); }
  static textnum::CompareResult CompareQuiet(Extended a, Extended b) { return textnum::CompareQuiet(a, b); }
  static textnum::CompareResult CompareOrdered(Extended a, Extended b) { return textnum::CompareOrdered(a, b); }
  static textnum::ExtendedResult RoundToInteger(Extended a) { return textnum::RoundToInteger(a); }
  static textnum::DoubleResult ToDouble(Extended a) { return textnum::ToDouble(a); }
  static textnum::Int32Result ToInt32(Extended a) { return textnum::ToInt32(a); }
  static textnum::ExtendedResult FromDouble(double d) { return textnum::FromDouble(d); }
};

// The digest of DigestOfRandomOperations over kDigestCount pairs, as the
// x87 computes it (the x87 test checks that it does).
inline constexpr long kDigestCount = 50000;
inline constexpr std::uint64_t kX87Digest = 0x3D378D2653E48609u;

}  // namespace extended_test
