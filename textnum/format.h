// Number text shapes: every number the programs write goes through here.
// Formatting never fails and never allocates: the digit string is worked
// out in integer arithmetic that rounds as the x87 does in extended
// precision, so it reads no floating-point setting and raises no flag.
#pragma once

#include <cstddef>
#include <cstdint>

#include "textnum/extended_arith.h"

namespace textnum {

// Buffer sizes for the formatting calls. A number's own text is at most 56
// characters (fixed form: sign, 36 integer digits, point, 18 decimals); a
// field wider than that is filled with blanks, and widths are limited to 255.
inline constexpr int kRealTextCapacity = 256;
inline constexpr int kIntegerTextCapacity = 256;

// x * 10^n in extended precision, each step rounded to nearest at 64 bits:
// one optional multiplication or division by the 10^4096 constant when
// |n| > 4096, then the exact 10^(|n| mod 8) times the extended values
// nearest 10^(8 * 2^k) for the set bits k of |n| div 8, applied to x by one
// multiplication (n > 0) or division (n < 0). The result comes with the
// flags of all the steps: what the x87 gives for these steps with every
// exception masked. (An n beyond the 16-bit range of the callers that still
// needs 10^8192 or more gets an infinite power, as a longer table would.)
//   (1, 4096) -> 0xc46052028a20979bp13543, no flag (the constant itself)
//   (12375, -3) -> 12.375, no flag;  (1, -1) -> 0xcccccccccccccccdp-67, precision
//   (1, 4940) -> +inf, overflow and precision
ExtendedResult ScaleByPowerOfTen(Extended x, int n);

// The 18-digit decimal string of a finite non-zero x: digits[0..17] are the
// characters '0'..'9' of d1..d18 and *exponent is E, meaning d1.d2...d18 x 10^E.
// For a few bands of tiny magnitudes the first digit is '0' (2^-681 gives
// 099671949510975675 with E = -205). Zero, infinities and NaNs, outside
// the contract, give eighteen '0' and E = 0. Every step of x * 10^(17-E) is
// ScaleByPowerOfTen's, done in integers with the same roundings. Reads and
// raises no floating-point flag.
void RealToDigits(Extended x, char digits[18], int* exponent);

// FormatReal(value, width, decimals): writes the text into out (at least
// kRealTextCapacity bytes, not NUL-terminated; bytes past the returned
// length may be overwritten) and returns its length.
// decimals < 0: exponent form with width-8 significant digits (2 to 18);
// decimals >= 0: fixed form with min(decimals, 18) decimals, abandoned for the
// 18-digit exponent form when the decimal exponent is 36 or more.
// The text is right-aligned in a field of the given width, never cut.
//   (1, 23, -1)          -> " 1.00000000000000E+0000"   (always 23 characters)
//   (-0.0, 23, -1)       -> "-0.00000000000000E+0000"
//   (99999.99999999999, 23, -1) -> " 1.00000000000000E+0005"
//   (-3.25, 10, 1)       -> "      -3.3"
//   (-0.04, 10, 1)       -> "      -0.0"
//   (1e36, 10, 1)        -> " 1.00000000000000004E+0036" (26 characters)
//   (0.35, 10, 1)        -> "       0.3"  (18-digit string 349999999999999978)
//   (9.96, 10, 1)        -> "      10.0"
//   (2^-681, 23, -1)     -> " 0.99671949510976E-0205" (leading 0 kept)
//   (2/3, 0, -1)         -> " 6.7E-0001"  (widths below 10: 10 characters)
//   (2/3, 30, -1)        -> "     6.66666666666666667E-0001" (18 digits)
// Infinities and NaNs never reach it in the programs; they give the sign
// (or the blank sign position of the exponent form) and "INF" or "NAN":
//   (+inf, 23, -1) -> 19 blanks + " INF";  (-inf, 10, 1) -> "      -INF"
// Longest result: max(width, 56) characters, width limited to 255.
// The text is worked out from the bits alone: it reads no floating-point
// setting and raises no flag.
int FormatReal(Extended value, int width, int decimals, char* out);

// FormatReal(value, 23, -1, out)'s text, the 23-character field of every
// coordinate, byte for byte: writes exactly 23 characters to out (nothing
// past them), without the field and digit-count steps of the general
// path; values of ordinary size (from about 1e-46 to 1e17) get their digits
// from one product by a power of ten from a table.
//   1 -> " 1.00000000000000E+0000"      -0.0 -> "-0.00000000000000E+0000"
//   2/3 -> " 6.66666666666667E-0001"    1e300 -> " 1.00000000000000E+0300"
void FormatRealField23(Extended value, char* out);

// FormatRealField23 of the product d * x, MultiplyByDouble(d, x)'s value
// (a coordinate: a radius times a sine or cosine), the product kept in
// registers on its way to the digits.
//   (2.0, 1/3 as an extended value) -> " 6.66666666666667E-0001"
void FormatProductField23(double d, Extended x, char* out);

// FormatProductField23 of d * a into out_a and of d * b into out_b (a
// point's two coordinates: one radius times the sine and the cosine of
// its direction), 23 characters each: the radius decoded once, the two
// products side by side, and the digits of both fields from one kernel
// (textnum/digitwords.h). Values outside the ordinary size take
// FormatProductField23 itself.
//   (2.0, 1/3, -1/4 as extended values) -> " 6.66666666666667E-0001", "-5.00000000000000E-0001"
void FormatProductPairField23(double d, Extended a, Extended b, char* out_a, char* out_b);

struct SinCosPair;  // textnum/elementary.h

// The bytes of a point's two lines in a text file: the x field, CR LF, the
// y field, CR LF.
inline constexpr std::size_t kPointLineBytes = 2 * (23 + 2);

// The lines of count points, point i's kPointLineBytes at out + i *
// kPointLineBytes: FormatProductPairField23 of radii[i] times
// directions[i].sine and .cosine, each field followed by CR LF (a
// coordinate's line as a text file holds it). One call for a run of
// points: the loop, the radius's decode and the stores of each field's
// exponent with its line end (one word) stay inside.
//   ({2.0}, {{1/3, -1/4}}, 1) -> " 6.66666666666667E-0001\r\n-5.00000000000000E-0001\r\n"
void FormatProductPairLines(const double* radii, const SinCosPair* directions, std::size_t count, char* out);

// FormatInteger(value, width): plain decimal, right-aligned in the field.
//   (30, 5) -> "   30"; (-1, 0) -> "-1"; (123456, 5) -> "123456";
//   (-2147483648, 0) -> "-2147483648" (11 characters, the longest own text).
// out must hold kIntegerTextCapacity bytes; returns the length.
int FormatInteger(std::int32_t value, int width, char* out);

}  // namespace textnum
