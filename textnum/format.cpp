// Number text shapes: the 18-digit decimal string of an extended real, the
// exponent and fixed forms built from it, and plain integers.
#include "textnum/format.h"

#include <array>
#include <bit>
#include <cstring>
#include <limits>

#include "textnum/digitwords.h"
#include "textnum/extended.h"
#include "textnum/format_steps.h"

namespace textnum {
namespace {

using namespace format_steps;

constexpr int kMaxFieldWidth = 255;

using digitwords::EightDigits;

// Writes u < 10^18 as exactly 18 digits, with leading zeros: the first two
// from the pair table, then two words of eight (stored as they lie in
// memory: the first digit in the lowest byte).
void WriteEighteenDigits(std::uint64_t u, char digits[18]) {
  const std::uint64_t first_ten = u / 100000000u;
  const auto low = static_cast<std::uint32_t>(u - first_ten * 100000000u);
  const auto top = static_cast<std::uint32_t>(first_ten / 100000000u);
  const auto middle = static_cast<std::uint32_t>(first_ten - top * std::uint64_t{100000000u});
  std::memcpy(digits, kDigitPairs + 2 * top, 2);
  const std::uint64_t middle_digits = EightDigits(middle);
  const std::uint64_t low_digits = EightDigits(low);
  std::memcpy(digits + 2, &middle_digits, 8);
  std::memcpy(digits + 10, &low_digits, 8);
}

// The field rule: text shorter than width gets blanks in front; a longer
// text is kept whole. width is at most 255, text at most 64 characters.
int PlaceInField(const char* text, int length, int width, char* out) {
  if (width > kMaxFieldWidth) width = kMaxFieldWidth;
  int pad = width > length ? width - length : 0;
  std::memset(out, ' ', static_cast<std::size_t>(pad));
  std::memcpy(out + pad, text, static_cast<std::size_t>(length));
  return pad + length;
}

// The field rule for a text of a known length: writes the blanks in front
// and returns where the text goes. The caller writes length characters there.
char* StartField(int length, int width, char* out) {
  if (width > kMaxFieldWidth) width = kMaxFieldWidth;
  int pad = width > length ? width - length : 0;
  for (int i = 0; i < pad; ++i) out[i] = ' ';
  return out + pad;
}

// |x| = m * 2^e2 with 1 <= m < 2, for a finite non-zero x.
int BinaryExponent(const ExtendedBits& b) {
  int field = b.sign_exponent & 0x7FFF;
  if (field != 0) return field - 16383;
  // Denormal (or pseudo-denormal): the value is significand * 2^-16445.
  return -16382 - __builtin_clzll(b.significand);
}

// The first estimate of the decimal exponent E of a finite non-zero value:
// e2 * log10(2), with log10(2) cut to 16 fraction bits (19728 / 65536), the
// 32-bit product's high half; an arithmetic shift rounds negative products
// toward minus infinity. For a few bands of tiny magnitudes this is one too
// high and the string starts with 0 (2^-681 gives 099671949510975675,
// E = -205); kept as it is.
[[gnu::always_inline]] inline int FirstExponentEstimate(const ExtendedBits& b) {
  const std::int32_t product = static_cast<std::int32_t>(BinaryExponent(b)) * 19728;
  return static_cast<int>(product >> 16);
}

// The ordinary values: normal, from about 1e-46 to 1e17, whose y below is
// one product by a table power, n = 17 - E from 1 to 63.
[[gnu::always_inline]] inline bool TakesTablePower(const ExtendedBits& b, unsigned n) {
  const int field = b.sign_exponent & 0x7FFF;
  return field != 0 && (b.significand >> 63) != 0 && n - 1 < kFlaggedPowers.size() - 1;
}

// The digit string as an integer from y = |x| * 10^(17 - E), the first
// estimate E: y lies between 10^16 and 2.4 * 10^18, a normal value whose
// integer part has 54 to 61 bits.
[[gnu::always_inline]] inline std::uint64_t DigitsOfScaled(Extended y, int e, int* exponent) {
  // y is rounded to an integer (nearest, ties to even); if that reaches
  // 10^18 (y >= 10^18 - 1/2: the tie goes to the even 10^18), it is
  // divided by 10 (E + 1) and rounded again. This happens when the first
  // estimate is one too low, for about a fifth of all values.
  //
  // The division in integers: the rounded y is below 2^61 (the estimate
  // is at most one too low: y stays under 2.4 * 10^18 even at the ends of
  // the range, where log10(2) cut to 16 bits is furthest off), so its tenth
  // q + r/10 has at most 58 integer bits and keeps at least 6 fraction bits
  // in the 64-bit quotient.
  // Rounded to 6 or more bits, no tenth but 5/10 becomes exactly one half
  // (4/10 and 6/10 stay below and above it) and 9/10 stays below 1, so the
  // quotient rounded to an integer is q, plus one above the half or at it
  // with q odd: the same integer as the rounded quotient's.
  return DigitsOfRounded(NearestMagnitude(y), e, exponent);
}

// The digit string of an ordinary value m * 2^(e2 - 63) (m with its
// integer bit set) as an integer, its first estimate E and n = 17 - E from
// 1 to 63: y, its product by the table power, rounded as MultiplyNormals
// rounds it, goes to the digits on its bits.
[[gnu::always_inline]] inline std::uint64_t TableDigitInteger(std::uint64_t m, int e2, int e, unsigned n,
                                                              int* exponent) {
  const Extended power = kFlaggedPowers[n].power.divisor;
  const extended_detail::RoundedSignificands y = extended_detail::RoundedSignificandProduct(m, power.significand());
  const int s = 63 - (e2 + power.exponent_field() - 16383 + y.exponent_increment);
  return DigitsOfScaledBits(y.significand, s, e, exponent);
}

// |x| as an extended value.
[[gnu::always_inline]] inline Extended MagnitudeOf(const ExtendedBits& b) {
  return Extended::FromBits({b.significand, static_cast<std::uint16_t>(b.sign_exponent & 0x7FFF)});
}

// The digit string of a finite non-zero value as an integer below 10^18
// (its 18 digits with leading zeros), and its exponent E.
[[gnu::always_inline]] inline std::uint64_t DigitInteger(const ExtendedBits& b, int* exponent) {
  const int e = FirstExponentEstimate(b);
  // y := |x| * 10^(17 - E), ScaleByPowerOfTen's steps: for the ordinary
  // values its one product by a table power, inline; else all its steps.
  const unsigned n = static_cast<unsigned>(17 - e);
  if (TakesTablePower(b, n)) return TableDigitInteger(b.significand, BinaryExponent(b), e, n, exponent);
  return DigitsOfScaled(ScaleByPowerOfTen(MagnitudeOf(b), 17 - e).value, e, exponent);
}

// The digit string of a finite non-zero value.
void DigitString(const ExtendedBits& b, char digits[18], int* exponent) {
  WriteEighteenDigits(DigitInteger(b, exponent), digits);
}

// Infinities, NaNs and unnormals: exponent field all ones, or a clear
// integer bit with a non-zero exponent field.
bool IsInfinityOrNaN(const ExtendedBits& b) {
  const int field = b.sign_exponent & 0x7FFF;
  return field == 0x7FFF || (field != 0 && (b.significand >> 63) == 0);
}

// The signed digit count D of FormatReal: decimals >= 0 gives min(decimals,
// 18); decimals < 0 gives minus the significant digits, width - 8 held to
// 2 .. 18.
int SignedDigitCount(int width, int decimals) {
  if (decimals >= 0) return decimals < 18 ? decimals : 18;
  const int s = width - 8;
  return -(s < 2 ? 2 : (s > 18 ? 18 : s));
}

// Infinities and NaNs never reach the formatter in the programs; should one
// come, it is written as [INF] or [NAN] after the sign (the blank sign
// position of the exponent form included), in the same field. An unnormal
// bit pattern (an invalid operand to the x87) counts as a NaN.
int FormatNonFinite(const ExtendedBits& b, bool negative, int d, int width, char* out) {
  const bool infinite = (b.sign_exponent & 0x7FFF) == 0x7FFF && b.significand == (1ULL << 63);
  char text[8];
  int n = 0;
  if (d < 0) {
    text[n++] = negative ? '-' : ' ';
  } else if (negative) {
    text[n++] = '-';
  }
  std::memcpy(text + n, infinite ? "INF" : "NAN", 3);
  return PlaceInField(text, n + 3, width, out);
}

// The steps from here on run for every number written and are kept inline
// (as calls they cost some 5 % of a conversion's instructions).
//
// Keeps the first k digits of the string, rounding half away from zero: the
// first digit cut off decides; nines that overflow drop off the end and carry
// leftwards, and a carry out of the first digit makes it 1 with E + 1 (at
// once when k = 0). k < 0 empties the string; k >= 18 keeps it whole.
[[gnu::always_inline]] inline void KeepDigits(char* digits, int k, int* e) {
  if (k < 0) {
    std::memset(digits, '0', 18);
    return;
  }
  if (k >= 18) return;
  const bool round_up = digits[k] >= '5';
  std::memset(digits + k, '0', 18);
  if (!round_up) return;
  int last = k - 1;
  while (last >= 0 && digits[last] == '9') digits[last--] = '0';
  if (last < 0) {
    digits[0] = '1';
    ++*e;
  } else {
    ++digits[last];
  }
}

// The exponent form: sign position, d1, point, significant - 1 digits, E,
// the exponent's sign and 4 digits (E is at most 4951 in magnitude).
[[gnu::always_inline]] inline int WriteExponentForm(bool negative, const char* digits, int e,
                                                    int significant, int width, char* out) {
  char* p = StartField(significant + 8, width, out);
  *p++ = negative ? '-' : ' ';
  *p++ = digits[0];
  *p++ = '.';
  std::memcpy(p, digits + 1, 17);  // only significant - 1 of them stay
  p += significant - 1;
  *p++ = 'E';
  *p++ = e >= 0 ? '+' : '-';
  const unsigned magnitude = static_cast<unsigned>(e >= 0 ? e : -e);
  std::memcpy(p, kDigitPairs + 2 * (magnitude / 100), 2);
  std::memcpy(p + 2, kDigitPairs + 2 * (magnitude % 100), 2);
  p += 4;
  return static_cast<int>(p - out);
}

// The fixed form: minus for a set sign bit, the integer part (the single
// digit 0 for E < 0, else E + 1 digits), then a point and d decimals: for
// E < 0 first -E - 1 zeros (at most d), then digits from d1.
[[gnu::always_inline]] inline int WriteFixedForm(bool negative, const char* digits, int e, int d,
                                                 int width, char* out) {
  const int integer_digits = e < 0 ? 1 : e + 1;
  char* p = StartField((negative ? 1 : 0) + integer_digits + (d > 0 ? d + 1 : 0), width, out);
  if (negative) *p++ = '-';
  if (e < 0) {
    *p++ = '0';
  } else {
    std::memcpy(p, digits, static_cast<std::size_t>(integer_digits));
    p += integer_digits;
  }
  if (d > 0) {
    *p++ = '.';
    int zeros = 0;
    // For E < 0 the decimals start at d1; digits + e + 1 would point before
    // the array (E goes down to -4951).
    const char* next = e < 0 ? digits : digits + e + 1;
    if (e < 0) {
      zeros = -e - 1 < d ? -e - 1 : d;
      std::memset(p, '0', static_cast<std::size_t>(zeros));
      p += zeros;
    }
    std::memcpy(p, next, static_cast<std::size_t>(d - zeros));
    p += d - zeros;
  }
  return static_cast<int>(p - out);
}

// The exponent form with 15 significant digits (the 23-character field),
// worked on the digit string as an integer: the sign position, the
// significand text of its first 15 digits, the exponent part.
//   0.5 -> " 5.00000000000000E-0001"     -1234.5 -> "-1.23450000000000E+0003"
[[gnu::always_inline]] inline int WriteFifteenDigitForm(bool negative, std::uint64_t digits,
                                                        int e, char* out) {
  const std::uint64_t halves = FifteenDigitHalves(digits, &e);
  const std::uint64_t high_digits = digitwords::WithPoint(EightDigits(static_cast<std::uint32_t>(halves)));
  const std::uint64_t low_digits = EightDigits(static_cast<std::uint32_t>(halves >> 32));
  out[0] = negative ? '-' : ' ';
  std::memcpy(out + 1, &high_digits, 8);
  std::memcpy(out + 9, &low_digits, 8);
  WriteFieldExponent(e, out + 17);
  return 23;
}

// FormatReal in its steps, without the flag clearing.
int FormatRealSteps(ExtendedBits b, int width, int decimals, char* out) {
  // Step 1: The field and the digit count. D >= 0 asks for the fixed form
  // with D decimals, D < 0 for the exponent form with -D significant digits.
  if (width > kMaxFieldWidth) width = kMaxFieldWidth;
  int d = SignedDigitCount(width, decimals);

  // Step 2: Decode the bits: the sign, and infinities and NaNs, which are
  // written as words.
  const bool negative = (b.sign_exponent & 0x8000) != 0;
  if (IsInfinityOrNaN(b)) return FormatNonFinite(b, negative, d, width, out);

  // Step 3: The 23-character field of a non-zero value (width 23, D = -15,
  // so no blanks in front) goes the integer route of the same digits.
  if (d == -15 && b.significand != 0) {
    int e = 0;
    const std::uint64_t digits = DigitInteger(b, &e);
    return WriteFifteenDigitForm(negative, digits, e, out);
  }

  // Step 4: The 18-digit decimal string and its exponent E (zero keeps
  // eighteen '0' and E = 0). Every position past its end, up to the furthest
  // the fixed form reads (36 integer digits and 18 decimals), reads as 0.
  char digits[64];
  std::memset(digits, '0', sizeof digits);
  int e = 0;
  if (b.significand != 0) {
    DigitString(b, digits, &e);
    // Step 5: Round the string to the digits the form keeps: -D for the
    // exponent form, D + E + 1 for the fixed form, which gives way to the
    // 18-digit exponent form when E is 36 or more.
    if (d >= 0 && e >= 36) d = -18;
    KeepDigits(digits, d < 0 ? -d : d + e + 1, &e);
  }

  // Step 6: Write the form into its field.
  if (d < 0) return WriteExponentForm(negative, digits, e, -d, width, out);
  return WriteFixedForm(negative, digits, e, d, width, out);
}

// The 23-character field of the values that are not ordinary: the
// general steps, whose text for width 23 and decimals -1 is always 23
// characters (out of line, so that the ordinary values' path calls
// nothing and keeps a small frame).
[[gnu::noinline]] void FormatRareField23(ExtendedBits b, char* out) {
  char text[kRealTextCapacity];
  FormatRealSteps(b, 23, -1, text);
  std::memcpy(out, text, 23);
}

}  // namespace

ExtendedResult ScaleByPowerOfTen(Extended x, int n) {
  FpFlags flags = 0;
  const auto step = [&flags](ExtendedResult r) {
    flags |= r.flags;
    return r.value;
  };
  const Extended ten_to_the_4096 = kExtendedBigPowers[9];
  if (n > 4096) {
    x = step(Multiply(x, ten_to_the_4096));
    n -= 4096;
  } else if (n < -4096) {
    x = step(Divide(x, ten_to_the_4096));
    n += 4096;
  }
  if (n == 0) return {x, flags};
  unsigned a = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  if (a < kFlaggedPowers.size()) {
    const FlaggedPower& p = kFlaggedPowers[a];
    const Extended result = step(n > 0 ? Multiply(x, p.power.divisor) : DivideBy(x, p.power));
    return {result, static_cast<FpFlags>(flags | p.flags)};
  }
  Extended p = kExtendedSmallPowers[a & 7u];
  unsigned bits = a >> 3;
  for (int k = 0; bits != 0; ++k, bits >>= 1) {
    if ((bits & 1u) == 0) continue;
    if (k < 10) {
      p = step(Multiply(p, kExtendedBigPowers[k]));
    } else {
      // 10^8192 and beyond, as the x87 steps form them.
      p = step(Multiply(step(Multiply(p, ten_to_the_4096)), ten_to_the_4096));
    }
  }
  const Extended result = step(n > 0 ? Multiply(x, p) : Divide(x, p));
  return {result, flags};
}

void RealToDigits(Extended x, char digits[18], int* exponent) {
  const ExtendedBits b = x.Bits();
  if (b.significand == 0 || IsInfinityOrNaN(b)) {
    // Zero, unnormal, infinity or NaN: outside the contract; give a defined answer.
    std::memset(digits, '0', 18);
    *exponent = 0;
  } else {
    DigitString(b, digits, exponent);
  }
}

int FormatReal(Extended value, int width, int decimals, char* out) {
  return FormatRealSteps(value.Bits(), width, decimals, out);
}

namespace {

// FormatRealField23's steps, inline into its two forms.
[[gnu::always_inline]] inline void FormatField23(Extended value, char* out) {
  const ExtendedBits b = value.Bits();
  // FirstExponentEstimate of a normal value, from its exponent field alone
  // (zero and denormals, field 0, go the general way; the field 0x7FFF of
  // infinities and NaNs gives an n far outside the table's).
  const std::int32_t e2 = (b.sign_exponent & 0x7FFF) - 16383;
  const int e = static_cast<int>((e2 * 19728) >> 16);
  const unsigned n = static_cast<unsigned>(17 - e);
  if (TakesTablePower(b, n)) {
    int exponent = 0;
    const std::uint64_t digits = TableDigitInteger(b.significand, e2, e, n, &exponent);
    WriteFifteenDigitForm((b.sign_exponent & 0x8000) != 0, digits, exponent, out);
    return;
  }
  FormatRareField23(b, out);
}

}  // namespace

void FormatRealField23(Extended value, char* out) { FormatField23(value, out); }

void FormatProductField23(double d, Extended x, char* out) { FormatField23(MultiplyByDouble(d, x).value, out); }

int FormatInteger(std::int32_t value, int width, char* out) {
  std::uint32_t magnitude = static_cast<std::uint32_t>(value);
  if (value < 0) magnitude = 0u - magnitude;  // 2147483648 for -2147483648
  int digit_count = 1;
  for (std::uint32_t rest = magnitude; rest >= 10; rest /= 10) ++digit_count;
  char* p = StartField((value < 0 ? 1 : 0) + digit_count, width, out);
  if (value < 0) *p++ = '-';
  for (int i = digit_count - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  return static_cast<int>(p + digit_count - out);
}

}  // namespace textnum
