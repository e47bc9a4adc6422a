// Six-byte reals. Both conversions work on the bits of the x87 extended
// value (a 64-bit significand with its explicit integer bit, then 16 bits of
// sign and biased exponent), never on its arithmetic, so they raise no
// floating-point exception whatever the trap settings are.
#include "plotfile/sixbyte.h"

#include <cmath>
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

__attribute__((noinline)) MagnitudeLog TryLog10OfMagnitude(double v) {
  // The double's value, exact (a data value is never a signalling NaN),
  // narrowed; its logarithm narrowed; both as their extended values.
  const NarrowedValue magnitude = Narrowed(textnum::FromDouble(std::fabs(v)).value.Bits());
  if (magnitude.outcome.ends()) return {0.0, magnitude.outcome.Located(RUNTIME_CALLER_ADDRESS())};
  const NarrowedValue log = Log10OfWidened(magnitude.value);
  if (log.outcome.ends()) return {0.0, log.outcome.Located(RUNTIME_CALLER_ADDRESS())};
  return {textnum::ToDouble(log.value).value, {}};  // exact: 40 bits
}

}  // namespace plotfile
