// The 80-bit extended arithmetic in software: the value type Extended (the
// bits of textnum/extended.h, so converting to and from ExtendedBits costs a
// copy) and the operations the programs use, each returning its result
// together with the exception flags it raised. Nothing traps, nothing reads
// or writes a floating-point setting, and no operation keeps state: the
// arithmetic is done in 64- and 128-bit integers and gives on every machine
// the bits and flags that the x87 gives with every exception masked, 64-bit
// precision and round to nearest:
//   - results round to nearest, ties to even, at 64 significand bits;
//   - a result below 2^-16382 is stored as a denormal (exponent field 0) or,
//     when it rounds up to 2^-16382, as the smallest normal; underflow is
//     flagged when such a result is tiny after rounding and inexact;
//   - a result at or beyond 2^16384 after rounding is an infinity, with
//     overflow and precision flagged;
//   - an invalid operation gives the "real indefinite", the quiet NaN
//     with the sign set and significand 0xC000000000000000;
//   - a signalling NaN operand flags invalid and comes back quiet; with two
//     NaN operands a quiet one wins over a signalling one, else the one
//     with the larger significand, else the positive one; a NaN keeps its
//     sign and payload;
//   - the encodings the x87 refuses as operands (an exponent field other
//     than 0 without the integer bit: unnormals, pseudo-zeros,
//     pseudo-infinities and pseudo-NaNs) flag invalid and give the real
//     indefinite; pseudo-denormals (exponent field 0 with the integer bit
//     set) are read as the value they stand for and never produced.
#pragma once

#include <cstdint>

#include "textnum/extended.h"

namespace textnum {

// The exception flags, in the bit positions of the x87 status word.
using FpFlags = std::uint8_t;
inline constexpr FpFlags kFlagInvalid = 0x01;
inline constexpr FpFlags kFlagZeroDivide = 0x04;
inline constexpr FpFlags kFlagOverflow = 0x08;
inline constexpr FpFlags kFlagUnderflow = 0x10;
inline constexpr FpFlags kFlagPrecision = 0x20;

// An extended value: its bits, nothing more.
//   Extended::FromBits({0x8000000000000000, 0x3FFF}) -> 1
//   Extended{}                                       -> +0
class Extended {
 public:
  constexpr Extended() = default;
  static constexpr Extended FromBits(ExtendedBits bits) {
    Extended x;
    x.bits_ = bits;
    return x;
  }
  constexpr ExtendedBits Bits() const { return bits_; }
  constexpr std::uint64_t significand() const { return bits_.significand; }
  constexpr std::uint16_t sign_exponent() const { return bits_.sign_exponent; }
  constexpr bool sign() const { return (bits_.sign_exponent & 0x8000u) != 0; }
  // The biased exponent field, 0 to 0x7FFF.
  constexpr int exponent_field() const { return bits_.sign_exponent & 0x7FFF; }

 private:
  ExtendedBits bits_{0, 0};
};

// Bit-for-bit identity (the sign of zero and a NaN's payload count).
constexpr bool SameBits(Extended a, Extended b) {
  return a.significand() == b.significand() && a.sign_exponent() == b.sign_exponent();
}

// The real indefinite: what an invalid operation gives.
inline constexpr Extended kRealIndefinite = Extended::FromBits({0xC000000000000000u, 0xFFFF});

struct ExtendedResult {
  Extended value;
  FpFlags flags;
};

// a + b, a - b, a * b, a / b, rounded once.
//   Add(1, 2^-64)           -> 1, precision (a tie: 1 is even)
//   Add(1 + 2^-63, 2^-64)   -> 1 + 2^-62, precision (the tie goes to even)
//   Add(+0, -0) -> +0;  Add(-0, -0) -> -0;  Subtract(x, x) -> +0
//   Add(+inf, -inf)         -> real indefinite, invalid
//   Multiply(0, inf)        -> real indefinite, invalid
//   Multiply(2^-16382, 0.5) -> 2^-16383 as a denormal, no flag (exact)
//   Multiply(2^16383, 2)    -> +inf, overflow and precision
//   Divide(1, 3)            -> 0xAAAAAAAAAAAAAAABp-65, precision
//   Divide(-1, +0) -> -inf, zero divide;  Divide(0, 0) -> real indefinite, invalid
constexpr ExtendedResult Add(Extended a, Extended b);
constexpr ExtendedResult Subtract(Extended a, Extended b);
constexpr ExtendedResult Multiply(Extended a, Extended b);
constexpr ExtendedResult Divide(Extended a, Extended b);

// A divisor with its reciprocal, for many divisions by one value (the
// powers of ten of the number texts): DivideBy(a, ReciprocalOf(b)) gives
// Divide(a, b)'s result and flags bit for bit, with two multiplications in
// place of the division when a, b and the quotient are normal.
//   DivideBy(1, ReciprocalOf(3))    -> 0xAAAAAAAAAAAAAAABp-65, precision
//   DivideBy(1, ReciprocalOf(+0))   -> +inf, zero divide (as Divide)
struct ExtendedReciprocal {
  Extended divisor;
  std::uint64_t inverse;  // floor((2^128 - 1) / significand) - 2^64; 0 when not normal
};
constexpr ExtendedReciprocal ReciprocalOf(Extended b);
constexpr ExtendedResult DivideBy(Extended a, const ExtendedReciprocal& r);

// The outcome of a comparison of a with b.
enum class Relation : std::uint8_t { kLess, kEqual, kGreater, kUnordered };
struct CompareResult {
  Relation relation;
  FpFlags flags;
};

// CompareQuiet is the comparison of == and != (the x87's fucom): a NaN
// makes the pair unordered, and only a signalling NaN or a refused encoding
// flags invalid. CompareOrdered is that of <, <=, > and >= (fcom): any NaN
// flags invalid. +0 and -0 are equal; denormals compare by value.
//   CompareQuiet(-0, +0)   -> kEqual, no flag
//   CompareQuiet(qNaN, 1)  -> kUnordered, no flag
//   CompareOrdered(qNaN, 1) -> kUnordered, invalid
constexpr CompareResult CompareQuiet(Extended a, Extended b);
constexpr CompareResult CompareOrdered(Extended a, Extended b);

// -x and |x|: the sign bit alone changes, whatever x holds; no flag.
constexpr Extended Negate(Extended x) {
  return Extended::FromBits({x.significand(), static_cast<std::uint16_t>(x.sign_exponent() ^ 0x8000u)});
}
constexpr Extended Abs(Extended x) {
  return Extended::FromBits({x.significand(), static_cast<std::uint16_t>(x.sign_exponent() & 0x7FFFu)});
}

// x rounded to an integer, ties to even, the sign kept (the x87's frndint):
//   2.5 -> 2, precision;  3.5 -> 4, precision;  -0.25 -> -0, precision;
//   2^63 + 1 -> itself;   inf -> inf
constexpr ExtendedResult RoundToInteger(Extended x);

// |x| rounded to the nearest integer (ties to even), for a finite |x|
// below 2^63: the integer itself, as a rounding of x to an integer gives
// its magnitude. The digit strings of the number texts take it.
//   2.5 -> 2;  3.5 -> 4;  -7.5 -> 8;  2^62 + 0.5 -> 2^62;  0.25 -> 0
constexpr std::uint64_t NearestMagnitude(Extended x);

// The double's value, exact; a signalling NaN flags invalid and comes back
// quiet (its payload moved to the top of the significand).
//   1.0 -> 1;  the smallest subnormal 2^-1074 -> 2^-1074 (normal here)
constexpr ExtendedResult FromDouble(double d);

struct DoubleResult {
  double value;
  FpFlags flags;
};
// x rounded to a double (53 bits, ties to even, the double's subnormals):
// overflow gives an infinity with overflow and precision; an inexact
// result that is tiny after rounding (below 2^-1022 when rounded to 53 bits
// with an unbounded exponent) flags underflow and precision, one that
// rounds up to 2^-1022 precision alone. A NaN keeps its
// sign and the top 52 fraction bits, made quiet; the refused encodings give
// the double's default NaN (0xFFF8000000000000) with invalid.
//   1 + 2^-53 -> 1, precision;          kDoubleOverflow -> +inf, overflow and precision
//   2^-1075 -> +0, underflow and precision (a tie: 0 is even)
//   2^-1075 + 2^-1139 -> 2^-1074, underflow and precision
//   2^-1022 - 2^-1086 -> 2^-1022, precision
constexpr DoubleResult ToDouble(Extended x);

// a - b for two doubles, worked out in extended precision and stored as a
// double: ToDouble(Subtract(FromDouble(a), FromDouble(b))), its value and
// the flags of both steps. Two normal doubles whose exponents are at most
// 10 apart (or a zero and a normal double) have an exact difference of at
// most 64 bits, which the extended step keeps exactly; its one rounding, to
// a normal double, is then the double subtraction's own, its precision flag
// the two-sum's error. Every other pair takes the two steps.
//   (1, 2^-60) -> 1, precision (the difference 1 - 2^-60 rounds up)
//   (-12.34, -40) -> 27.66 (the double nearest 27.66; -12.34 is not exact)
//   (1e308, -1e308) -> +inf, overflow and precision
constexpr DoubleResult SubtractToDouble(double a, double b);

// a * b for two doubles, worked out in extended precision and stored as a
// double: ToDouble(Multiply(FromDouble(a), FromDouble(b))), its value and
// the flags of both steps. Two normal doubles whose exact product has at
// most 64 significant bits (a logarithm of 40 bits times 10 or 20, say)
// keep it exactly in the extended step; its one rounding, to a normal
// double, is then made on the product's bits. Every other pair takes the
// two steps.
//   (0.1, 10) -> 1, precision (the product 1 + 2^-54 rounds to 1)
//   (-1.5, 20) -> -30;  (1e200, 1e200) -> +inf, overflow and precision
constexpr DoubleResult MultiplyToDouble(double a, double b);

// d * x, the double widened exactly and the product rounded once:
// Multiply(FromDouble(d).value, x), its value and flags. A normal double
// and a normal x whose product stays far inside the extended range (their
// exponents add up to less than 16000 in magnitude) take the product of
// the significands at once; every other pair the general steps.
//   (3.0, 1/3 as an extended value) -> 1, precision
//   (0.0, 1) -> +0;  (-0.0, 1) -> -0
constexpr ExtendedResult MultiplyByDouble(double d, Extended x);

// a * b for two normal operands (exponent fields 1 to 0x7FFE, integer
// bits set): Multiply(a, b).value, without the tests that send other
// operands to the general steps. For loops whose operands are normal by
// construction (a table's powers times a normal value).
//   (1.5, 2) -> 3;  (1, 1 + 2^-63) -> 1 + 2^-63
constexpr Extended MultiplyNormals(Extended a, Extended b);

// The integer's value, exact, no flag: 0 -> +0, -2147483648 -> -2^31.
constexpr Extended FromInt32(std::int32_t i);

struct Int32Result {
  std::int32_t value;
  FpFlags flags;
};
// x rounded to the nearest integer (ties to even) as a 32-bit integer (the
// x87's fistp): outside -2^31 to 2^31 - 1 after rounding, and for NaNs and
// infinities, the integer indefinite -2147483648 with invalid.
//   2.5 -> 2, precision;  -2147483648.5 -> -2147483648, precision;
//   2147483647.5 -> -2147483648, invalid;  -0.5 -> 0, precision
constexpr Int32Result ToInt32(Extended x);

}  // namespace textnum

#include "textnum/extended_arith_impl.h"
#include "textnum/extended_convert_impl.h"
