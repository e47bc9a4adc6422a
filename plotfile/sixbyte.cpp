// Six-byte reals. Both conversions work on the bits of the x87 extended
// value (a 64-bit significand with its explicit integer bit, then 16 bits of
// sign and biased exponent), never on its arithmetic, so they raise no
// floating-point exception whatever the trap settings are.
#include "plotfile/sixbyte.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>

#include "runtime/termination.h"
#include "textnum/elementary.h"
#include "textnum/extended.h"

namespace plotfile {
namespace {

// The extended exponent bias is 16383, the six-byte one 129.
constexpr int kBiasShift = 16383 - 129;  // 16254
constexpr int kFloatingPointOverflow = 205;
constexpr int kInvalidOperation = 207;
constexpr int kSoftwareLogOfZero = 200;  // the software arithmetic's number

constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 39) - 1;
constexpr std::uint64_t kCarry40 = std::uint64_t{1} << 40;
constexpr std::uint64_t kIntegerBit40 = std::uint64_t{1} << 39;

using runtime::Outcome;
using textnum::ExtendedBits;

// Ln10 cut (not rounded) to 40 bits: 316464885461 / 2^37, 2.397e-12 below
// ln 10. Every TryLog10Real quotient carries its relative error of 1.041e-12.
constexpr SixByteReal kLn10{{0x82, 0xAA, 0xDD, 0x8D, 0x5D, 0x13}};

}  // namespace

namespace {

constexpr textnum::Extended Widened(const SixByteReal& value) {
  const std::uint8_t* b = value.bytes;
  if (b[0] == 0) return textnum::Extended{};
  std::uint64_t fraction = std::uint64_t{b[1]} | std::uint64_t{b[2]} << 8 |
                           std::uint64_t{b[3]} << 16 | std::uint64_t{b[4]} << 24 |
                           std::uint64_t{b[5] & 0x7Fu} << 32;
  ExtendedBits bits{};
  // 1.f: the integer bit, the 39 fraction bits, 24 zero bits.
  bits.significand = (std::uint64_t{1} << 63) | fraction << 24;
  bits.sign_exponent = static_cast<std::uint16_t>((b[5] & 0x80u) << 8 | (b[0] + kBiasShift));
  return textnum::Extended::FromBits(bits);
}

// The widened Ln10 with its reciprocal: every logarithm is divided by it.
constexpr textnum::ExtendedReciprocal kLn10Divisor = textnum::ReciprocalOf(Widened(kLn10));

}  // namespace

textnum::Extended WidenSixByte(SixByteReal value) { return Widened(value); }

namespace {

// A value rounded to six-byte precision, kept as its (exact) extended
// value: what NarrowToSixByte and then WidenSixByte give, without
// the bytes between them.
struct NarrowedValue {
  textnum::Extended value;  // +0 for the six zero bytes
  Outcome outcome;
};

// The rounding to six bytes, inlined into every form (the logarithm of each
// value of a logarithmic plot runs it twice).
[[gnu::always_inline]] inline NarrowedValue Narrowed(ExtendedBits bits) {
  const NarrowedValue overflow{textnum::Extended{}, Outcome::RuntimeError(kFloatingPointOverflow)};
  int e = (bits.sign_exponent & 0x7FFF) - kBiasShift;
  // Below 2^-128 (zero, denormals included): six zero bytes, sign dropped;
  // a value just below 2^-128 is not rounded up to it.
  if (e <= 0) return {};
  // 2^127 and above, infinities and NaNs (exponent 0x7FFF).
  if (e >= 256) return overflow;
  // The top 40 bits plus the first bit dropped (bit 23); bits 0-22 are not
  // consulted, so a tie rounds away from zero.
  std::uint64_t kept = (bits.significand >> 24) + ((bits.significand >> 23) & 1);
  if (kept == kCarry40) {
    kept = kIntegerBit40;
    ++e;
    if (e == 256) return overflow;
  }
  // 1.f: the integer bit, the 39 fraction bits, 24 zero bits; the sign kept.
  const auto sign_exponent = static_cast<std::uint16_t>((bits.sign_exponent & 0x8000) | (e + kBiasShift));
  return {textnum::Extended::FromBits({kept << 24, sign_exponent}), Outcome{}};
}

// The bytes of a narrowed value (exponent byte 0 for +0).
[[gnu::always_inline]] inline SixByteResult ToSixByte(ExtendedBits bits) {
  const NarrowedValue narrowed = Narrowed(bits);
  if (narrowed.outcome.ends()) return {SixByteReal{}, narrowed.outcome};
  SixByteResult result;
  if (narrowed.value.significand() == 0) return result;
  const std::uint64_t fraction = (narrowed.value.significand() >> 24) & kFractionMask;
  result.value.bytes[0] = static_cast<std::uint8_t>(narrowed.value.exponent_field() - kBiasShift);
  for (int i = 1; i <= 5; ++i) {
    result.value.bytes[i] = static_cast<std::uint8_t>(fraction >> (8 * (i - 1)));
  }
  result.value.bytes[5] = static_cast<std::uint8_t>(result.value.bytes[5] | (narrowed.value.sign() ? 0x80 : 0));
  return result;
}

}  // namespace

__attribute__((noinline)) SixByteResult NarrowToSixByte(textnum::Extended value) {
  SixByteResult result = ToSixByte(value.Bits());
  if (result.outcome.ends()) result.outcome = result.outcome.Located(RUNTIME_CALLER_ADDRESS());
  return result;
}

namespace {

// TryLog10Real on the widened argument (the exact value of a six-byte real,
// +0 for exponent byte 0), the quotient narrowed: inlined into its callers.
[[gnu::always_inline]] inline NarrowedValue Log10OfWidened(textnum::Extended x) {
  // Tested before the logarithm is taken: the same error numbers as the
  // trapped invalid operation or zero division.
  if (x.significand() == 0) {
    return {textnum::Extended{}, Outcome::RuntimeError(runtime::SoftwareArithmetic() ? kSoftwareLogOfZero : kInvalidOperation)};
  }
  if (x.sign()) return {textnum::Extended{}, Outcome::RuntimeError(kInvalidOperation)};
  // The natural logarithm nearest the exact one, taken on the bits, over
  // the widened Ln10: x is positive, so ln is finite and the quotient can
  // raise only the precision flag, which is dropped.
  const textnum::Extended ln = textnum::Log(x);
  return Narrowed(textnum::DivideBy(ln, kLn10Divisor).value.Bits());
}

// The work of TryLog10Real: the narrowed quotient is exact in six bytes.
[[gnu::always_inline]] inline SixByteResult Log10Steps(SixByteReal x) {
  const NarrowedValue log = Log10OfWidened(WidenSixByte(x));
  if (log.outcome.ends()) return {SixByteReal{}, log.outcome};
  return ToSixByte(log.value.Bits());
}

}  // namespace

// The value forms are located at their callers.
__attribute__((noinline)) SixByteResult TryLog10Real(SixByteReal x) {
  SixByteResult result = Log10Steps(x);
  if (result.outcome.ends()) result.outcome = result.outcome.Located(RUNTIME_CALLER_ADDRESS());
  return result;
}

namespace {

// The six-byte logarithm of a 40-bit magnitude in double precision, with a
// rounding test that proves when it gives the exact path's result.
//
// The exact path: q = the quotient of ln x (rounded to the 64-bit extended
// significand) by L, the widened Ln10, rounded to 64 bits again; then its
// top 40 bits plus the first bit dropped. So |q - t| <= 2^-63 |t| for
// t = ln x / L (two roundings of 2^-64 each), and the result is the 40-bit
// value below q, or the one above when q lies at or above the midpoint B
// between them.
//
// The approximation y of t, for a 40-bit x in [2^-128, 2^127), x != 1:
//  1. x = v 2^e with v in [0.707, 1.415) (the double's exponent, one up
//     when the significand is 1.4140625 or more), i = round(128 v) in
//     [91, 181], c = 128/i rounded to 13 significant bits (1 for i = 128).
//     v c is exact (40 + 13 bits), and so is r = v c - 1 (v c lies within
//     2^-7 of 1). r = (v - i/128) c + (i/128)(c - 128/i), where
//     |v - i/128| <= 2^-8, c <= 1.415 and (i/128) |c - 128/i| <= 2^-13
//     (half a last place of c, 2^-13 from 1 up and 2^-14 below): |r| <=
//     2^-8 1.415 + 2^-13 < 2^-7.4.
//  2. ln x = e ln2 - ln c + ln(1 + r). ln 2 and T = -ln c are the extended
//     values nearest them (within 2^-65 relative), each split into a high
//     part, a multiple of 2^-43 (ln 2's of 43 bits, T's below 0.35), and
//     the rest in a double. hi = e ln2_high + T_high is exact (|e| <= 128:
//     multiples of 2^-43 below 2^8, 51 bits).
//  3. ln(1 + r) = r + p with p = r^2 (-1/2 + r/3 - ... - r^6/8) by Horner:
//     the series cut after r^8 errs by at most |r|^9/9 < 2^-62 |r|; p is
//     below 2^-15.8 and its evaluation errs by a few units of 2^-53 of it,
//     below 2^-66.5, and below 2^-60 |r|.
//  4. s = hi + (r + (e ln2_low + T_low + p)), y = s (1/L) with 1/L the
//     double nearest it.
// The error, against lambda = |ln x|:
//  - e = 0 and i = 128 (c = 1, T = 0, hi = 0 and the low parts 0): s is
//    r + p rounded once: within 2^-53 lambda (1 + 2^-6) of ln x (lambda
//    >= |r| (1 - |r|/2)).
//  - otherwise lambda >= ln(1 + 2^-8) > 2^-8.01 (e = 0 with |v - 1| >=
//    2^-8, since i != 128), or lambda >= ln 2 - 0.347 (e != 0: |ln v| <
//    0.347). The inner sum, at most |r| + 2^-37 + 2^-15.8 < 0.006 <=
//    1.55 lambda, is rounded once (1.55 2^-53 lambda), the outer once
//    (2^-53 lambda); the constants' errors (2^-65 |e| ln 2 and 2^-65 0.35)
//    stay below 2^-58 lambda, the series and p's evaluation below 2^-58
//    lambda. In all, below 2.65 2^-53 lambda.
//  - 1/L's rounding and the product's: 2^-53 each.
// So |y - t| < 4.7 2^-53 |t|, and |y - q| < 4.71 2^-53 |t|, below 4.72
// units of y's last place (ulp(y) > 2^-53 |y|). Where y lies more than 5
// units from the nearest midpoint of the 40-bit grid (its 13 bits below
// the 40 differ from 0x1000 by 6 or more), q lies between the same two
// midpoints as y, and y rounded to 40 bits is the exact path's result.
// Elsewhere (11 of the 8192 values of those 13 bits) the exact path
// decides.
constexpr int kUndecided = 5;

struct LogTable {
  double ln2_high, ln2_low;
  double c[91];                   // for i = 91 .. 181
  double t_high[91], t_low[91];   // -ln c, split
};

// A value split into a multiple of 2^-43 and the rest.
void SplitAt43(textnum::Extended value, double* high, double* low) {
  const double nearest = textnum::ToDouble(value).value;
  *high = std::nearbyint(nearest * 0x1p43) * 0x1p-43;
  *low = textnum::ToDouble(textnum::Subtract(value, textnum::FromDouble(*high).value).value).value;
}

const LogTable kLogTable = [] {
  LogTable table{};
  SplitAt43(textnum::Log(textnum::FromDouble(2.0).value), &table.ln2_high, &table.ln2_low);
  for (int i = 91; i <= 181; ++i) {
    const double inverse = 128.0 / i;
    int exponent = 0;
    const double fraction = std::frexp(inverse, &exponent);  // in [0.5, 1)
    const double c = std::ldexp(std::nearbyint(std::ldexp(fraction, 13)), exponent - 13);
    const auto k = static_cast<std::size_t>(i - 91);
    table.c[k] = c;
    const textnum::Extended log_c = textnum::Log(textnum::FromDouble(c).value);
    SplitAt43(textnum::Negate(log_c), &table.t_high[k], &table.t_low[k]);
  }
  return table;
}();

// 1 / L, L the widened Ln10 (316464885461 / 2^37), to nearest.
const double kInverseLn10 = 137438953472.0 / 316464885461.0;

// The exact path's result for the 40-bit x (as a double), or false. x is
// in [2^-128, 2^127) and not 1.
[[gnu::always_inline]] inline bool FastLog10Steps(double x, double* result) {
  // Step 1.
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const int up = fraction >= (std::uint64_t{53} << 45) ? 1 : 0;  // 1.4140625 (1 + 53/128) and above
  const int e = static_cast<int>(bits >> 52) - 1023 + up;
  const double v = std::bit_cast<double>(fraction | static_cast<std::uint64_t>(1023 - up) << 52);
  const int i = static_cast<int>(v * 128.0 + 0.5);
  const auto k = static_cast<std::size_t>(i - 91);
  const double r = v * kLogTable.c[k] - 1.0;
  // Step 2, 3.
  const double hi = e * kLogTable.ln2_high + kLogTable.t_high[k];
  const double p =
      r * r *
      (-0.5 + r * (1.0 / 3 + r * (-0.25 + r * (0.2 + r * (-1.0 / 6 + r * (1.0 / 7 + r * -0.125))))));
  // Step 4.
  const double s = hi + (r + ((e * kLogTable.ln2_low + kLogTable.t_low[k]) + p));
  const double y = s * kInverseLn10;
  // The rounding test, then the 40 bits (the first bit dropped added).
  const std::uint64_t y_bits = std::bit_cast<std::uint64_t>(y);
  const std::uint64_t below = y_bits & 0x1FFF;
  const std::uint64_t distance = below >= 0x1000 ? below - 0x1000 : 0x1000 - below;
  if (distance <= kUndecided) return false;
  *result = std::bit_cast<double>((y_bits + 0x1000) & ~std::uint64_t{0x1FFF});
  return true;
}

}  // namespace

bool FastLog10Of40Bits(double x, double* log) {
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const auto field = static_cast<int>(bits >> 52);
  if (field < 1023 - 128 || field > 1023 + 126 || (bits & 0x1FFF) != 0 || x == 1.0) return false;
  return FastLog10Steps(x, log);
}

__attribute__((noinline)) MagnitudeLog TryLog10OfMagnitude(double v) {
  // The common case: |v| from 2^-128 up (a magnitude below it gives six
  // zero bytes, even where rounding would reach 2^-128), rounded to 40 bits
  // on the double's bits (its top 40 significand bits plus the first
  // dropped, the carry running into the exponent), below 2^127 after the
  // rounding and not 1, and a logarithm that the rounding test decides.
  {
    const std::uint64_t magnitude = std::bit_cast<std::uint64_t>(v) & ~(std::uint64_t{1} << 63);
    const std::uint64_t narrowed = (magnitude + 0x1000) & ~std::uint64_t{0x1FFF};
    double log = 0;
    if (static_cast<int>(magnitude >> 52) >= 1023 - 128 && static_cast<int>(narrowed >> 52) <= 1023 + 126 &&
        narrowed != std::bit_cast<std::uint64_t>(1.0) &&
        FastLog10Steps(std::bit_cast<double>(narrowed), &log)) {
      return {log, {}};
    }
  }
  // The double's value, exact (a data value is never a signalling NaN),
  // narrowed; its logarithm narrowed; both as their extended values.
  const NarrowedValue magnitude = Narrowed(textnum::FromDouble(std::fabs(v)).value.Bits());
  if (magnitude.outcome.ends()) return {0.0, magnitude.outcome.Located(RUNTIME_CALLER_ADDRESS())};
  const NarrowedValue log = Log10OfWidened(magnitude.value);
  if (log.outcome.ends()) return {0.0, log.outcome.Located(RUNTIME_CALLER_ADDRESS())};
  return {textnum::ToDouble(log.value).value, {}};  // exact: 40 bits
}

}  // namespace plotfile
