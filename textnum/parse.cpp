// Text to numbers: the integer syntax (decimal or $hex, 32-bit) and the real
// syntax (digit accumulation in the software extended arithmetic and one
// scaling by a power of ten), with the 1-based position of the character where parsing stopped.
#include "textnum/parse.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

#include "textnum/extended.h"
#include "textnum/extended_arith.h"
#include "textnum/format.h"

namespace textnum {
namespace {

// Error positions are 16-bit; a stop beyond 65535 characters (only a text far
// longer than any the programs build) reports 65535, never a false 0.
std::uint16_t PositionOf(std::size_t index) {
  return index < 65535 ? static_cast<std::uint16_t>(index + 1) : std::uint16_t{65535};
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The integer syntax at text[i]: optional sign, then "$" and hex digits or
// decimal digits. On success *value is set and i is the index of the first
// character not taken (a sign followed by a non-digit gives 0 with that
// character not taken). Returns false with i at the failing index: the digit
// that overflowed, or the end of the text when it ended after a sign, a "$"
// or at once.
bool ScanInteger(std::string_view text, std::size_t& i, std::int32_t* value) {
  const std::size_t len = text.size();
  bool negative = false;
  if (i < len && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == len) return false;
  std::uint32_t v = 0;
  if (text[i] == '$') {
    ++i;
    if (i == len) return false;
    for (int h; i < len && (h = HexValue(text[i])) >= 0; ++i) {
      if ((v >> 28) != 0) return false;  // a set bit would leave the 32 bits
      v = (v << 4) | static_cast<std::uint32_t>(h);
    }
  } else {
    for (; i < len && IsDigit(text[i]); ++i) {
      std::uint32_t digit = static_cast<std::uint32_t>(text[i] - '0');
      if (v > 214748364u || (v == 214748364u && digit > 7u)) return false;  // above 2147483647
      v = v * 10u + digit;
    }
  }
  // Hex digits are read as a signed 32-bit value before the sign applies.
  *value = static_cast<std::int32_t>(negative ? 0u - v : v);
  return true;
}

// Exponent field all ones: an infinity or a NaN.
bool IsFinite(Extended x) { return x.exponent_field() != 0x7FFF; }

// The exact value of a 64-bit integer: 0 -> +0, 10 -> 0xa000000000000000p-60.
Extended ExactExtended(std::uint64_t n) {
  if (n == 0) return Extended{};
  const int lz = std::countl_zero(n);
  return Extended::FromBits({n << lz, static_cast<std::uint16_t>(16383 + 63 - lz)});
}

std::size_t SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

// Largest accumulator for which acc * 10 + 9 still fits 64 bits; up to there
// the integer accumulation equals the extended one exactly.
constexpr std::uint64_t kExactAccumulatorLimit = (~std::uint64_t{0} - 9) / 10;

// The digits of a real before its exponent, as scanned: the leading ones
// accumulated exactly in a 64-bit integer; from the first digit that would
// not fit (at rest_begin) to mantissa_end, the rest, still to accumulate in
// extended precision.
struct MantissaScan {
  std::uint64_t exact = 0;
  std::size_t rest_begin = std::string_view::npos;
  std::size_t mantissa_end = 0;
  long long fraction_digits = 0;
  bool took_digit = false;
  bool took_point = false;
};

// Digits with at most one point, from text[i]; i stops at the first
// character that is neither.
MantissaScan ScanMantissa(std::string_view text, std::size_t& i) {
  MantissaScan m;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      m.took_digit = true;
      if (m.took_point) ++m.fraction_digits;
      if (m.rest_begin == std::string_view::npos) {
        if (m.exact <= kExactAccumulatorLimit) {
          m.exact = m.exact * 10 + static_cast<std::uint64_t>(c - '0');
        } else {
          m.rest_begin = i;
        }
      }
    } else if (c == '.' && !m.took_point) {
      m.took_point = true;
    } else {
      break;
    }
  }
  m.mantissa_end = i;
  return m;
}

// The optional exponent at text[i]: E or e and the integer syntax, held to
// -4998 .. 4998. No exponent gives 0. False with i at the failing index.
bool ScanExponent(std::string_view text, std::size_t& i, std::int32_t* exponent) {
  *exponent = 0;
  if (i == text.size() || (text[i] != 'E' && text[i] != 'e')) return true;
  ++i;
  if (!ScanInteger(text, i, exponent)) return false;
  return *exponent >= -4998 && *exponent <= 4998;
}

// The value in extended precision: the exact part, then acc * 10 + d for
// each remaining digit, then one scaling by 10^shift, and the sign, each
// step rounded to nearest at 64 bits. The flags are dropped: an overflow or
// invalid operation leaves an infinity or a NaN in the result.
Extended AccumulateAndScale(std::string_view text, const MantissaScan& m, int shift,
                            bool negative) {
  Extended acc = ExactExtended(m.exact);
  if (m.rest_begin != std::string_view::npos) {
    const Extended ten = ExactExtended(10);
    for (std::size_t j = m.rest_begin; j < m.mantissa_end; ++j) {
      if (text[j] == '.') continue;
      acc = Multiply(acc, ten).value;
      acc = Add(acc, ExactExtended(static_cast<std::uint64_t>(text[j] - '0'))).value;
    }
  }
  Extended result = ScaleByPowerOfTen(acc, shift).value;
  if (negative) result = Negate(result);
  return result;
}

// 10^0 .. 10^19, each exact in extended precision (5^19 < 2^64), the
// values ScaleByPowerOfTen's products form for these exponents, with their
// reciprocals: a division by one of them is DivideBy's two products, the
// same quotient as Divide's.
constexpr auto kExactPowersOfTen = [] {
  std::array<ExtendedReciprocal, 20> table{};
  std::uint64_t power = 1;
  for (auto& entry : table) {
    const int lz = std::countl_zero(power);
    entry = ReciprocalOf(Extended::FromBits({power << lz, static_cast<std::uint16_t>(16383 + 63 - lz)}));
    power *= 10;
  }
  return table;
}();

}  // namespace

namespace {

// A plain decimal taken apart: its digits as one integer, how many of them
// follow the point, and its sign.
struct PlainDecimal {
  std::uint64_t digits;
  std::size_t fraction_digits;
  bool negative;
};

// The plain decimal at the start of text, up to the first character that
// cannot continue it: how many characters it takes, 0 when it is none.
[[gnu::always_inline]] inline std::size_t TakePlainDecimalPrefix(std::string_view text, PlainDecimal* parts) {
  // Step 1: The sign.
  std::size_t i = 0;
  const std::size_t length = text.size();
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }

  // Step 2: The digits before the point, then the point and the digits
  // after it. 1 to 19 digits in all, so the integer of all of them is
  // below 10^19 < 2^64 and the fraction digits number at most 19 (a
  // longer text may have wrapped the integer: TextToReal reads it).
  std::uint64_t digits = 0;
  const std::size_t first = i;
  for (; i < length; ++i) {  // the digits before the point
    const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
    if (digit >= 10) break;
    digits = digits * 10 + digit;
  }
  std::size_t count = i - first;
  std::size_t fraction_digits = 0;
  if (i < length && text[i] == '.') {
    const std::size_t point = ++i;
    for (; i < length; ++i) {  // and after it
      const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
      if (digit >= 10) break;
      digits = digits * 10 + digit;
    }
    fraction_digits = i - point;
    count += fraction_digits;
  }
  if (count == 0 || count > 19) return 0;
  *parts = {digits, fraction_digits, negative};
  return i;
}

// The whole text a plain decimal.
[[gnu::always_inline]] inline bool TakePlainDecimalApart(std::string_view text, PlainDecimal* parts) {
  PlainDecimal taken{};
  if (TakePlainDecimalPrefix(text, &taken) != text.size() || text.empty()) return false;
  *parts = taken;
  return true;
}

// The digits N below 2^53 over 10^f for f from 0 to 4, both exact doubles:
// the double division rounds q = N / 10^f to nearest once, and that is
// also the result of rounding q to the 64 bits of the extended quotient
// first and then to the double's 53. The two can differ only where the
// 64-bit rounding lands on a midpoint m between two neighbouring doubles
// that q itself is not, which needs |q - m| <= 2^(E-64) for q in
// [2^E, 2^(E+1)). For f = 0 the quotient is the integer N, exact in 64 bits.
// For f >= 1 the midpoints are odd multiples of 2^(E-53), m = M 2^(E-53)
// with M odd, and
//   q - m = (N 2^(53-E) - M 10^f) / (10^f 2^(53-E)).
// From 10^f 2^E <= N < 2^53 follows 53 - E > f, so the numerator is
// 2^f (N 2^(53-E-f) - M 5^f), an even number less an odd one: not zero,
// and |q - m| >= 2^f / (10^f 2^(53-E)) = 2^(E-53) / 5^f. For f <= 4,
// 5^f <= 625 < 2^10, so |q - m| > 2^(E-63): never within 2^(E-64).
// (For f = 5, 5^5 = 3125 > 2^11: the bound no longer holds.)
//
// For more fraction digits the quotient is tested. s = N / 10^f in doubles
// (10^f exact up to 10^22; here f <= 19) is M 2^k with M the 53-bit
// integer significand, and
//   R = N 2^-k - M 10^f
// is (q - s) in units of 10^f 2^k: |R| <= 10^f / 2 < 2^63, so R is the
// 64-bit difference of the two products taken modulo 2^64 (a shift of 64
// or more leaves 0). The nearest midpoint lies (10^f - 2|R|) / (2 10^f)
// last places of s away (a power of two s is not tested: below it the
// places halve), and the 64-bit rounding reaches it only from within
// 2^-12 of a last place: so where 10^f - 2|R| > 10^f / 2^11 (in integers:
// above the quotient cut to an integer) the double quotient is the two
// roundings' result.
constexpr std::uint64_t kExactDoubleIntegerLimit = std::uint64_t{1} << 53;
constexpr double kSmallPowersOfTen[5] = {1.0, 10.0, 100.0, 1000.0, 10000.0};
constexpr auto kDoublePowersOfTen = [] {
  std::array<double, 20> table{};
  double power = 1;
  for (double& entry : table) {
    entry = power;
    power *= 10;
  }
  return table;
}();
constexpr auto kIntegerPowersOfTen = [] {
  std::array<std::uint64_t, 20> table{};
  std::uint64_t power = 1;
  for (std::uint64_t& entry : table) {
    entry = power;
    power *= 10;
  }
  return table;
}();

// The test above for s = digits / 10^f, digits below 2^53 and not 0.
[[gnu::always_inline]] inline bool QuotientClearOfMidpoints(std::uint64_t digits, std::size_t f, double s) {
  const auto bits = std::bit_cast<std::uint64_t>(s);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const int shift = 1075 - static_cast<int>(bits >> 52);  // -k
  if (fraction == 0 || shift <= 0) return false;
  const std::uint64_t power = kIntegerPowersOfTen[f];
  const std::uint64_t scaled = shift < 64 ? digits << shift : 0;
  const auto r = static_cast<std::int64_t>(scaled - (fraction | (std::uint64_t{1} << 52)) * power);
  const std::uint64_t twice = 2 * (r < 0 ? 0 - static_cast<std::uint64_t>(r) : static_cast<std::uint64_t>(r));
  return twice < power && power - twice > (power >> 11);
}

// Step 3: the parts' value as a double: the exact integer over the exact
// power, its two roundings made on its bits at once.
[[gnu::always_inline]] inline double PlainDecimalPartsToDouble(const PlainDecimal& parts) {
  using namespace extended_detail;
  const std::uint64_t sign = parts.negative ? std::uint64_t{1} << 63 : 0;
  if (parts.fraction_digits <= 4 && parts.digits < kExactDoubleIntegerLimit) {
    // Few digits after the point: the one double quotient of two exact
    // operands, rounded to nearest once, is the two roundings' result
    // (proof at kExactDoubleIntegerLimit).
    const double magnitude = static_cast<double>(parts.digits) / kSmallPowersOfTen[parts.fraction_digits];
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | sign);
  }
  if (parts.digits < kExactDoubleIntegerLimit && parts.digits != 0) {
    // More of them: the double quotient where the test shows it clear of
    // the midpoints.
    const double magnitude = static_cast<double>(parts.digits) / kDoublePowersOfTen[parts.fraction_digits];
    if (QuotientClearOfMidpoints(parts.digits, parts.fraction_digits, magnitude)) {
      return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | sign);
    }
  }
  if (parts.fraction_digits == 0 || parts.digits == 0) {
    // An integer: exact in extended precision, rounded once.
    const double magnitude = ToDouble(ExactExtended(parts.digits)).value;
    return std::bit_cast<double>(std::bit_cast<std::uint64_t>(magnitude) | sign);
  }
  // The 64 quotient bits of digits / 10^f and the remainder (DivideBy's
  // steps), rounded to 64 bits as RoundQuotient rounds (ties to even), then
  // to the double's 53 bits (ties to even): the quotient of two normal
  // values between 10^-19 and 10^19, a normal double.
  const ExtendedReciprocal& power = kExactPowersOfTen[parts.fraction_digits];
  const Extended dividend = ExactExtended(parts.digits);
  const Parts pb = NormalParts(power.divisor, false);
  const Dividend n = DividendOf(NormalParts(dividend, false), pb);
  const QuotientRemainder qr = DivideWithReciprocal(n.high, n.low, pb.m, power.inverse);
  const std::uint64_t rest = pb.m - qr.r;
  std::uint64_t q = qr.q + ((qr.r > rest || (qr.r == rest && (qr.q & 1) != 0)) ? 1 : 0);
  int e = n.e;
  if (q == 0) {  // the rounding carried out of 64 bits
    q = kIntegerBit;
    ++e;
  }
  const std::uint64_t dropped = q & 0x7FF;
  std::uint64_t kept = q >> 11;
  if (dropped > 0x400 || (dropped == 0x400 && (kept & 1) != 0)) ++kept;
  return std::bit_cast<double>(sign + (static_cast<std::uint64_t>(e + 1023 - 1) << 52) + kept);
}

}  // namespace

bool PlainDecimalToReal(std::string_view text, Extended* value) {
  PlainDecimal parts{};
  if (!TakePlainDecimalApart(text, &parts)) return false;
  // Step 3: The exact integer over the exact power: TextToReal's
  // accumulation (exact below its 64-bit limit) and its scaling by
  // 10^-fraction_digits, one rounded quotient; then the sign.
  Extended result = ExactExtended(parts.digits);
  if (parts.fraction_digits != 0) result = DivideBy(result, kExactPowersOfTen[parts.fraction_digits]).value;
  if (parts.negative) result = Negate(result);
  *value = result;
  return true;
}

bool PlainDecimalToDouble(std::string_view text, double* value) {
  PlainDecimal parts{};
  if (!TakePlainDecimalApart(text, &parts)) return false;
  *value = PlainDecimalPartsToDouble(parts);
  return true;
}

std::size_t PlainDecimalPrefixToDouble(std::string_view text, double* value) {
  PlainDecimal parts{};
  const std::size_t taken = TakePlainDecimalPrefix(text, &parts);
  if (taken != 0) *value = PlainDecimalPartsToDouble(parts);
  return taken;
}

std::size_t PlainDecimalLinesToDoubles(std::string_view text, double* values, std::size_t max, std::size_t* used) {
  constexpr char kCtrlZ = 26;
  std::size_t lines = 0;
  std::size_t at = 0;
  while (lines < max) {
    // Step 1: The number, where it lies.
    const std::string_view rest = text.substr(at);
    PlainDecimal parts{};
    const std::size_t taken = TakePlainDecimalPrefix(rest, &parts);
    if (taken == 0 || taken == rest.size()) break;  // no number, or no stop in the text
    // Step 2: The line end that must stop it.
    const char stop = rest[taken];
    std::size_t next;
    if (stop == '\n') {
      next = taken + 1;
    } else if (stop == '\r') {
      if (taken + 1 == rest.size()) break;  // is a line feed next?
      next = taken + 1 + (rest[taken + 1] == '\n' ? 1 : 0);
    } else if (stop == kCtrlZ) {
      values[lines++] = PlainDecimalPartsToDouble(parts);
      at += taken;  // the text ends here and the Ctrl-Z stays
      break;
    } else {
      break;  // more than a plain decimal on the line
    }
    // Step 3: The value.
    values[lines++] = PlainDecimalPartsToDouble(parts);
    at += next;
  }
  *used = at;
  return lines;
}

std::uint16_t TextToInteger(std::string_view text, std::int32_t* value) {
  *value = 0;
  std::size_t i = SkipBlanks(text);
  std::int32_t v = 0;
  if (!ScanInteger(text, i, &v)) return PositionOf(i);
  if (i != text.size()) return PositionOf(i);
  *value = v;
  return 0;
}

std::uint16_t TextToReal(std::string_view text, Extended* value) {
  *value = Extended{};

  // Step 1: Leading blanks and the sign. An empty text stops at its end.
  std::size_t i = SkipBlanks(text);
  if (i == text.size()) return PositionOf(i);
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }

  // Step 2: The digits before and after the point: at least a digit or a
  // point.
  const MantissaScan m = ScanMantissa(text, i);
  if (!m.took_digit && !m.took_point) return PositionOf(i);

  // Step 3: The exponent, if any.
  std::int32_t exponent = 0;
  if (!ScanExponent(text, i, &exponent)) return PositionOf(i);

  // Step 4: The power of ten, exponent - fraction_digits (at most 4998),
  // kept inside int for a text of any length: below -20000 every finite
  // accumulator scales to 0 anyway. Then the value.
  long long shift = static_cast<long long>(exponent) - m.fraction_digits;
  if (shift < -20000) shift = -20000;
  const Extended result = AccumulateAndScale(text, m, static_cast<int>(shift), negative);

  // Step 5: An overflow or an invalid operation in the accumulation or the
  // scaling. The factors are finite and at least 1 and every step is
  // monotonic, so an overflow anywhere leaves an infinity in the result and
  // an invalid operation a NaN: testing the result is the same test as the
  // flags. (Only a shift below -12288, from a text of thousands of fraction
  // digits, makes the power itself overflow; the quotient is then 0, the
  // underflow it stands for.)
  if (!IsFinite(result)) return PositionOf(i);

  // Step 6: Nothing may follow the number.
  if (i != text.size()) return PositionOf(i);
  *value = result;
  return 0;
}

namespace {

// 10^0 .. 10^63 as ScaleByPowerOfTen forms them from its table (1 times the
// power is exact), with their reciprocals: x * 10^n and x / 10^n for those n
// are its results (both take the table's power and Multiply or DivideBy).
constexpr int kFieldPowers = 64;
const std::array<ExtendedReciprocal, kFieldPowers> kFieldPowersOfTen = [] {
  std::array<ExtendedReciprocal, kFieldPowers> table{};
  for (int a = 0; a < kFieldPowers; ++a) {
    table[static_cast<std::size_t>(a)] = ReciprocalOf(ScaleByPowerOfTen(FromInt32(1), a).value);
  }
  return table;
}();

// The eight characters at p as a number when all are digits, the first
// the most significant ("00012345" -> 12345; with last_six the first two
// count as 0: "12345678" -> 345678), worked on as one word: the digit test
// per byte, then pairs, quads and the whole by three products.
bool EightDigits(const char* p, std::uint32_t* value, bool last_six = false) {
  static_assert(std::endian::native == std::endian::little);
  std::uint64_t v = 0;
  std::memcpy(&v, p, 8);
  // Each byte 0x30..0x39: its high half 3, and so is that of byte + 6.
  constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0u;
  if ((((v & kHighHalves) | (((v + 0x0606060606060606u) & kHighHalves) >> 4)) != 0x3333333333333333u)) {
    return false;
  }
  if (last_six) v = (v & ~std::uint64_t{0xFFFF}) | 0x3030;  // the first two characters, lowest, made '0'
  v = (v & 0x0F0F0F0F0F0F0F0Fu) * (256 * 10 + 1) >> 8;        // pairs in 16-bit lanes
  v = (v & 0x00FF00FF00FF00FFu) * (65536 * 100 + 1) >> 16;    // quads in 32-bit lanes
  *value = static_cast<std::uint32_t>((v & 0x0000FFFF0000FFFFu) * ((std::uint64_t{10000} << 32) + 1) >> 32);
  return true;
}

}  // namespace

// Steps: 1. the shape: sign, digit, point, 14 digits, E, sign, 4 digits;
// 2. the 15 digits as one exact integer; 3. the exponent, within +-4900;
// 4. the integer, exact in extended precision, scaled by 10^(exponent - 14)
// as ScaleByPowerOfTen scales it (from the table for the powers below 64);
// 5. the sign.
bool ExponentFormToReal(std::string_view text, Extended* value) {
  // Step 1.
  std::size_t i = 0;
  bool negative = false;
  if (text.size() == 23 && text[0] == '-') {
    negative = true;
    i = 1;
  } else if (text.size() != 22) {
    return false;
  }
  if (!IsDigit(text[i]) || text[i + 1] != '.' || text[i + 16] != 'E' ||
      (text[i + 17] != '+' && text[i + 17] != '-')) {
    return false;
  }
  // Step 2: the 14 digits after the point as two words of eight (the second
  // overlapping the first by two, its last six taken).
  std::uint32_t high = 0, low = 0;
  if (!EightDigits(text.data() + i + 2, &high) || !EightDigits(text.data() + i + 8, &low, true)) return false;
  const std::uint64_t mantissa =
      static_cast<std::uint64_t>(text[i] - '0') * 100000000000000u + std::uint64_t{high} * 1000000u + low;
  // Step 3. Beyond +-4900 the scaling could overflow the extended range;
  // TextToReal judges such texts.
  int exponent = 0;
  for (std::size_t k = i + 18; k < i + 22; ++k) {
    if (!IsDigit(text[k])) return false;
    exponent = exponent * 10 + (text[k] - '0');
  }
  if (text[i + 17] == '-') exponent = -exponent;
  if (exponent > 4900 || exponent < -4900) return false;
  // Step 4.
  Extended m;
  if (mantissa != 0) {
    const int lz = std::countl_zero(mantissa);
    m = Extended::FromBits({mantissa << lz, static_cast<std::uint16_t>(16383 + 63 - lz)});
  }
  const int n = exponent - 14;
  Extended result = m;
  if (n < 0 && n > -kFieldPowers) {
    result = DivideBy(m, kFieldPowersOfTen[static_cast<std::size_t>(-n)]).value;
  } else if (n > 0 && n < kFieldPowers) {
    result = Multiply(m, kFieldPowersOfTen[static_cast<std::size_t>(n)].divisor).value;
  } else if (n != 0) {
    result = ScaleByPowerOfTen(m, n).value;
  }
  // Step 5.
  *value = negative ? Negate(result) : result;
  return true;
}

}  // namespace textnum
