// A point's two coordinate fields, one radius times a sine and a cosine,
// and a run of points' lines: the radius decoded once, each product's
// digits by the table power of its binary exponent, and the significand
// texts of both fields from the digit kernel of the width in use.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "textnum/digitwords.h"
#include "textnum/elementary.h"
#include "textnum/extended_arith.h"
#include "textnum/format.h"
#include "textnum/format_steps.h"
#if defined(__x86_64__)
#include "textnum/digitwords_avx2.h"
#include "textnum/digitwords_sse2.h"
#endif

namespace textnum {

using namespace format_steps;

namespace {

// The significand texts of two fields by the width in use.
[[gnu::always_inline]] inline void SignificandTexts(std::uint64_t halves_a, std::uint64_t halves_b, char* a, char* b) {
#if defined(__x86_64__)
  if (digitwords::g_vectors) {
    digitwords::WriteSignificandTextsSse2(halves_a, halves_b, a, b);
    return;
  }
#endif
  digitwords::WriteSignificandTextsPortable(halves_a, halves_b, a, b);
}

// The powers of the ordinary products, by the product's binary exponent
// e2 (|product| = m * 2^e2, 1 <= m < 2): its first estimate E =
// floor(e2 * 19728 / 65536) and the table power 10^(17 - E) worked out
// ahead, for every e2 whose n = 17 - E lies in the table (1 to 63); with
// the power's exponent, shift - the product's normalizing bit is the s of
// DigitsOfScaledBits.
struct FieldPower {
  std::uint64_t significand;
  std::int32_t shift;
  std::int32_t e;
};
constexpr int EstimateOf(int e2) { return (e2 * 19728) >> 16; }
constexpr bool InTable(int e2) {
  const int n = 17 - EstimateOf(e2);
  return n >= 1 && n < static_cast<int>(kFlaggedPowers.size());
}
constexpr int kFieldPowerFirstE2 = [] {
  int e2 = 0;
  while (InTable(e2 - 1)) --e2;
  return e2;
}();
constexpr int kFieldPowerCount = [] {
  int e2 = kFieldPowerFirstE2;
  while (InTable(e2)) ++e2;
  return e2 - kFieldPowerFirstE2;
}();
constexpr auto kFieldPowers = [] {
  std::array<FieldPower, kFieldPowerCount> table{};
  for (int i = 0; i < kFieldPowerCount; ++i) {
    const int e2 = kFieldPowerFirstE2 + i;
    const int e = EstimateOf(e2);
    const Extended power = kFlaggedPowers[static_cast<std::size_t>(17 - e)].power.divisor;
    table[static_cast<std::size_t>(i)] = {power.significand(), 63 - (e2 + power.exponent_field() - 16383), e};
  }
  return table;
}();
static_assert(kFieldPowerFirstE2 == -152 && kFieldPowerCount == 209, "products of about 1e-46 to 1.4e17");

// A radius decoded once for both its coordinates: a normal double's
// significand at the top of 64 bits, and its binary exponent less the
// extended bias and the table's first e2, so that with a factor's exponent
// field and the product's normalizing bit it is the product's table index.
// (Its sign is read from the double where the fields' signs are written.)
struct Radius {
  std::uint64_t significand;
  int index_base;
};
[[gnu::always_inline]] inline Radius DecodeRadius(std::uint64_t bits) {
  const auto field = static_cast<int>((bits >> 52) & 0x7FF);
  return {std::uint64_t{1} << 63 | (bits & ((std::uint64_t{1} << 52) - 1)) << 11,
          field - 1023 - 16383 - kFieldPowerFirstE2};
}
[[gnu::always_inline]] inline bool IsNormalDouble(std::uint64_t bits) {
  return static_cast<unsigned>(((bits >> 52) & 0x7FF) - 1) < 2046u;
}

// The field digits of radius * x for x with its integer bit set: the product rounded as
// MultiplyByDouble rounds it, its power by its binary exponent, y rounded
// as MultiplyNormals rounds it, the digit string and its 15 kept digits as
// the two halves the significand texts take, with E in *e; false (nothing
// set) for a product that is not of ordinary size.
[[gnu::always_inline]] inline bool ProductFieldDigits(const Radius& radius, Extended x, std::uint64_t* halves,
                                                      int* e) {
  const extended_detail::RoundedSignificands p =
      extended_detail::RoundedSignificandProduct(radius.significand, x.significand());
  const auto index = static_cast<unsigned>(radius.index_base + x.exponent_field() + p.exponent_increment);
  if (index >= kFieldPowers.size()) return false;
  const FieldPower& power = kFieldPowers[index];
  const extended_detail::RoundedSignificands y = extended_detail::RoundedSignificandProduct(p.significand, power.significand);
  const std::uint64_t digits = DigitsOfScaledBits(y.significand, power.shift - y.exponent_increment, power.e, e);
  *halves = FifteenDigitHalves(digits, e);
  return true;
}

// The exponent part of the field with the line end after it, "E+0012\r\n":
// one 8-byte word, for E from -99 to 99.
constexpr auto kExponentLineWords = [] {
  std::array<std::uint64_t, 199> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::uint64_t word = std::uint64_t{'\r'} << 48 | std::uint64_t{'\n'} << 56;
    for (std::size_t k = 0; k < 6; ++k) word |= std::uint64_t{static_cast<std::uint8_t>(kExponentTexts[i][k])} << (8 * k);
    words[i] = word;
  }
  return words;
}();

// The exponent part and the line end of a field of ordinary size, 8
// characters: its E lies between -46 and 18 (the estimate's -46 to 16, one
// more after a y that reached 10^18, one more after a carry of the kept
// digits), always inside the table.
[[gnu::always_inline]] inline void WriteFieldExponentLine(int e, char* out) {
  std::memcpy(out, &kExponentLineWords[static_cast<std::size_t>(e + 99)], 8);
}

// The digits of a point's two fields of ordinary size: each field's two
// halves and E.
struct PairDigits {
  std::uint64_t halves_a, halves_b;
  int e_a, e_b;
};

// The digits of d * a and d * b; false when either product is not of
// ordinary size or a factor is not a normal value.
[[gnu::always_inline]] inline bool OrdinaryPairDigits(double d, Extended a, Extended b, PairDigits* digits) {
  // A factor's exponent field needs no test of its own: zero, a denormal,
  // an infinity or a NaN (field 0 or 0x7FFF) puts the product's index far
  // outside the table; only the integer bits of both are looked at here.
  const auto bits = std::bit_cast<std::uint64_t>(d);
  if (!IsNormalDouble(bits) || ((a.significand() & b.significand()) >> 63) == 0) return false;
  const Radius radius = DecodeRadius(bits);
  return ProductFieldDigits(radius, a, &digits->halves_a, &digits->e_a) &&
         ProductFieldDigits(radius, b, &digits->halves_b, &digits->e_b);
}

// The sign positions of a point's two fields.
[[gnu::always_inline]] inline void WriteSigns(double d, Extended a, Extended b, char* out_a, char* out_b) {
  const bool negative = (std::bit_cast<std::uint64_t>(d) >> 63) != 0;
  out_a[0] = negative != a.sign() ? '-' : ' ';
  out_b[0] = negative != b.sign() ? '-' : ' ';
}

// A point's two fields of ordinary size, d * a at out_a and d * b at
// out_b, each followed by its line end (CR LF) when Lines holds; false
// (nothing written) when either product is not of ordinary size or a
// factor is not a normal value.
template <bool Lines>
[[gnu::always_inline]] inline bool OrdinaryPairFields(double d, Extended a, Extended b, char* out_a, char* out_b) {
  PairDigits digits{};
  if (!OrdinaryPairDigits(d, a, b, &digits)) return false;
  WriteSigns(d, a, b, out_a, out_b);
  SignificandTexts(digits.halves_a, digits.halves_b, out_a + 1, out_b + 1);
  if constexpr (Lines) {
    WriteFieldExponentLine(digits.e_a, out_a + 17);
    WriteFieldExponentLine(digits.e_b, out_b + 17);
  } else {
    WriteFieldExponent(digits.e_a, out_a + 17);
    WriteFieldExponent(digits.e_b, out_b + 17);
  }
  return true;
}

// The single way for a point with a product that is not of ordinary size.
[[gnu::noinline]] void RarePointLines(double d, const SinCosPair& direction, char* out) {
  FormatProductField23(d, direction.sine, out);
  FormatProductField23(d, direction.cosine, out + 25);
  std::memcpy(out + 23, "\r\n", 2);
  std::memcpy(out + 48, "\r\n", 2);
}

// One point's lines, its two texts by the pair's width in use.
[[gnu::always_inline]] inline void OnePointLines(double d, const SinCosPair& direction, char* out) {
  if (!OrdinaryPairFields<true>(d, direction.sine, direction.cosine, out, out + 25)) {
    RarePointLines(d, direction, out);
  }
}

// The run of points one by one: the portable words and the 16-byte width.
void PointLinesOneByOne(const double* radii, const SinCosPair* directions, std::size_t count, char* out) {
  for (std::size_t i = 0; i < count; ++i, out += kPointLineBytes) OnePointLines(radii[i], directions[i], out);
}

#if defined(__x86_64__)
// The run of points two by two, the four texts of both points' fields
// from one 32-byte kernel; a pair of points with a field that is not of
// ordinary size, and an odd last point, go one by one.
[[gnu::target("avx2")]] void PointLinesByTwos(const double* radii, const SinCosPair* directions, std::size_t count,
                                               char* out) {
  std::size_t i = 0;
  for (; i + 2 <= count; i += 2, out += 2 * kPointLineBytes) {
    // The first point's signs and exponents are written before the second
    // point's digits are worked out, so that only its two halves stay.
    const SinCosPair& d0 = directions[i];
    PairDigits p0{};
    if (!OrdinaryPairDigits(radii[i], d0.sine, d0.cosine, &p0)) {
      OnePointLines(radii[i], d0, out);
      OnePointLines(radii[i + 1], directions[i + 1], out + kPointLineBytes);
      continue;
    }
    WriteSigns(radii[i], d0.sine, d0.cosine, out, out + 25);
    WriteFieldExponentLine(p0.e_a, out + 17);
    WriteFieldExponentLine(p0.e_b, out + 42);
    const SinCosPair& d1 = directions[i + 1];
    char* const out1 = out + kPointLineBytes;
    PairDigits p1{};
    if (!OrdinaryPairDigits(radii[i + 1], d1.sine, d1.cosine, &p1)) {
      SignificandTexts(p0.halves_a, p0.halves_b, out + 1, out + 26);
      OnePointLines(radii[i + 1], d1, out1);
      continue;
    }
    WriteSigns(radii[i + 1], d1.sine, d1.cosine, out1, out1 + 25);
    WriteFieldExponentLine(p1.e_a, out1 + 17);
    WriteFieldExponentLine(p1.e_b, out1 + 42);
    digitwords::WriteSignificandTextsAvx2(p0.halves_a, p0.halves_b, p1.halves_a, p1.halves_b, out + 1, out + 26,
                                          out1 + 1, out1 + 26);
  }
  if (i < count) OnePointLines(radii[i], directions[i], out);
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

// The run's width: at first the chooser, which puts the widest the
// machine has in its place (constant data, no code before main);
// UseDigitWidth sets it before or after that.
using PointLinesRun = void (*)(const double*, const SinCosPair*, std::size_t, char*);
void ChoosePointLines(const double* radii, const SinCosPair* directions, std::size_t count, char* out);
PointLinesRun g_point_lines = ChoosePointLines;
void ChoosePointLines(const double* radii, const SinCosPair* directions, std::size_t count, char* out) {
#if defined(__x86_64__)
  g_point_lines = HasAvx2() ? PointLinesByTwos : PointLinesOneByOne;
#else
  g_point_lines = PointLinesOneByOne;
#endif
  g_point_lines(radii, directions, count, out);
}

}  // namespace

void FormatProductPairField23(double d, Extended a, Extended b, char* out_a, char* out_b) {
  // The radius decoded once; each product, its digits and E; the signs,
  // the two significand texts from one kernel, and the exponents. A
  // product that is not of ordinary size (zero with a zero radius among
  // them) sends both the single way.
  if (OrdinaryPairFields<false>(d, a, b, out_a, out_b)) return;
  FormatProductField23(d, a, out_a);
  FormatProductField23(d, b, out_b);
}

void FormatProductPairLines(const double* radii, const SinCosPair* directions, std::size_t count, char* out) {
  g_point_lines(radii, directions, count, out);
}

namespace digitwords {
#if defined(__x86_64__)
bool g_vectors = true;
#else
bool g_vectors = false;
#endif

void WriteSignificandTexts(std::uint64_t halves_a, std::uint64_t halves_b, char* a, char* b) {
  SignificandTexts(halves_a, halves_b, a, b);
}

}  // namespace digitwords

bool UseDigitWidth(DigitWidth width) {
#if defined(__x86_64__)
  if (width == DigitWidth::k32Bytes && !HasAvx2()) return false;
  g_point_lines = width == DigitWidth::k32Bytes ? PointLinesByTwos : PointLinesOneByOne;
#else
  if (width != DigitWidth::kPortable) return false;
  g_point_lines = PointLinesOneByOne;
#endif
  digitwords::g_vectors = width != DigitWidth::kPortable;
  return true;
}

}  // namespace textnum
