// Text-to-number conversions with 1-based error positions. They set no I/O
// error; they report through the position only (0 = success). Neither
// allocates. Positions are 16-bit: a stop past character 65535 (a text far
// longer than the 255 characters of any text the programs build) reports
// 65535 rather than wrapping to a false 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "textnum/extended_arith.h"

namespace textnum {

// Leading blanks (code 32 only) are passed over; the rest must be a whole
// integer: optional sign, then decimal digits (up to 2147483647) or "$" and
// up to 32 bits of hexadecimal digits (read as signed, then negated for "-").
// On failure *value is 0 and the result is the 1-based position of the
// character where parsing stopped (one past the end when the text ended early).
//   "123" -> 123, 0;  "$1F" -> 31, 0;  "-$10" -> -16, 0;  "12abc" -> 0, 3;
//   "" -> 0, 1;  "-" -> 0, 2;  "2147483648" -> 0, 10
std::uint16_t TextToInteger(std::string_view text, std::int32_t* value);

// The real syntax: optional sign, digits, optional point and digits (at least
// a digit or a point), optional E/e and an exponent in the integer syntax
// (-4998..4998). Digits accumulate in extended precision (acc*10+d, rounded to
// 64 bits) and the result is one ScaleByPowerOfTen(acc, exp - fraction_digits).
// An invalid operation or overflow (beyond about 1.19e4932) is an error one
// place past the end of the number. The arithmetic is the software extended
// one: it raises no floating-point exception and reads no setting.
// The steps are followed as written, not a correctly rounded conversion:
// "7988392397230311762922" gives 0xd8869b787b67f235p9 where the nearest
// extended value is ...f236p9.
//   "123" -> 123, 0;  ".5" -> 0.5, 0;  "." -> 0, 0;  "-." -> -0, 0;
//   "1.5e" -> 0, 5;  "1e$10" -> 1e16, 0;  "$1F" -> 0, 1;  "1e4999" -> 0, 7;
//   "1e4940" -> 0, 7;  "1e400" -> 1e400, 0;  "1e-4998" -> 0, 0 (underflow)
std::uint16_t TextToReal(std::string_view text, Extended* value);

// The plain decimal form, the common shape of a data value, by a shorter
// route with TextToReal's result: the whole text is an optional sign and 1
// to 19 digits with at most one point among them (before, between or after
// them). The digits then fit a 64-bit integer exactly, 10^f for the f
// digits after the point is exact in extended precision (as the scaling
// forms it), and the one rounding is the quotient's, as in TextToReal.
// Any other text gives false with *value untouched: TextToReal reads it.
//   "0.999998" -> true, 0.999998;  "-12.5" -> true, -12.5;  "-.5" -> true, -0.5;
//   "-0" -> true, -0;  "7." -> true, 7;  "1e5" -> false;  "." -> false;
//   "" -> false;  " 1" -> false;  "1234567890.1234567890" (20 digits) -> false
bool PlainDecimalToReal(std::string_view text, Extended* value);

// PlainDecimalToReal's value stored as a double (ToDouble of it, rounded
// to nearest), with the same answer for every text: the quotient's two
// roundings, to 64 and to 53 bits, made on its bits at once, or the double
// quotient's one where it is proved to give the same double (at most four
// fraction digits; more where the quotient lies clear of the midpoints
// between doubles).
//   "-13.26" -> true, the double nearest -13.26;  "1e5" -> false
bool PlainDecimalToDouble(std::string_view text, double* value);

// The exponent form in which every real of a scatter plot file is written
// (the 23-character field of FormatReal(x, 23, -1) without its leading
// blank): an optional minus, a digit, a point, 14 digits, E, a sign and 4
// digits. Its value is worked out by TextToReal's very steps (the 15 digits
// as an exact integer, one ScaleByPowerOfTen by the exponent less 14,
// negated for the minus), so it is TextToReal's result bit for bit, for a
// fraction of its cost. Any other text, and an exponent beyond +-4900,
// gives false with *value untouched: TextToReal reads it.
//   "4.00000000000000E+0001"   -> true, 40
//   "-2.50000000000000E-0001"  -> true, -0.25
//   "-0.00000000000000E+0000"  -> true, -0
//   "1.00000000000000E-0001"   -> true, 0xcccccccccccccccdp-67 (TextToReal("0.1")'s value)
//   "4.0E+0001"                -> false (not the shape)
//   " 4.00000000000000E+0001"  -> false (a blank in front)
//   "4.00000000000000e+0001"   -> false (a lower-case e)
//   "4.00000000000000E+4901"   -> false (beyond the exponents taken)
bool ExponentFormToReal(std::string_view text, Extended* value);

// PlainDecimalToDouble of the plain decimal at the start of text, for a
// reader that has not yet found where its line ends: the number runs to
// the first character that cannot continue it (anything but a digit, or
// the point once). Returns how many characters it took, with *value set,
// or 0 with *value untouched when they are no plain decimal (no digit, or
// more than 19). The caller checks what stops it: when that is where the
// line ends, the line held the plain decimal alone, and *value is
// PlainDecimalToDouble's value of it.
//   "-13.26\r\n" -> 6, the double nearest -13.26;  "7.\n" -> 2, 7
//   "1e5\r\n" -> 1, 1 (the 'e' stops it: no line end, the caller's test
//   fails);  "-.\r\n" -> 0;  "" -> 0
std::size_t PlainDecimalPrefixToDouble(std::string_view text, double* value);

// Lines that each hold a plain decimal alone, read from the start of text
// into values[0 ..], at most max of them: each line is the number, then its
// end, a LF or a CR (with the LF that follows it, if one does); a number
// stopped by a Ctrl-Z (code 26) is taken too, the Ctrl-Z left as the next
// character, and it is the last. The run stops before the first line of
// any other shape, or whose end is not inside text (no stop, or a CR as
// the last character: a LF may follow it). Returns how many lines were
// taken, *used the characters they span; every value is
// PlainDecimalPrefixToDouble's.
//   "-13.26\r\n0.5\n7\r\n1e5\r\n", max 9 -> 3 (-13.26, 0.5, 7), *used 15
//   "1\r\n2\r", max 9 -> 1, *used 3 (the CR last: a LF may follow)
//   "1\x1a", max 9 -> 1, *used 1 (the Ctrl-Z next);  "A\r\n" -> 0, *used 0
std::size_t PlainDecimalLinesToDoubles(std::string_view text, double* values, std::size_t max, std::size_t* used);

}  // namespace textnum
