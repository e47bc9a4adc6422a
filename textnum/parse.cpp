// Text to numbers: the integer syntax (decimal or $hex, 32-bit) and the real
// syntax (digit accumulation in extended precision and one scaling by a power
// of ten), with the 1-based position of the character where parsing stopped.
#include "textnum/parse.h"

#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/fpu.h"
#include "textnum/format.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "textnum needs long double to be the x87 80-bit extended format "
              "(64-bit significand); build for x86-64 Linux");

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
bool IsFinite(long double x) {
  std::uint16_t sign_exponent;
  std::memcpy(&sign_exponent, reinterpret_cast<const char*>(&x) + 8, sizeof sign_exponent);
  return (sign_exponent & 0x7FFF) != 0x7FFF;
}

std::size_t SkipBlanks(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  return i;
}

// Largest accumulator for which acc * 10 + 9 still fits 64 bits; up to there
// the integer accumulation equals the extended one exactly.
constexpr std::uint64_t kExactAccumulatorLimit = (~std::uint64_t{0} - 9) / 10;

}  // namespace

std::uint16_t TextToInteger(std::string_view text, std::int32_t* value) {
  *value = 0;
  std::size_t i = SkipBlanks(text);
  std::int32_t v = 0;
  if (!ScanInteger(text, i, &v)) return PositionOf(i);
  if (i != text.size()) return PositionOf(i);
  *value = v;
  return 0;
}

std::uint16_t TextToReal(std::string_view text, long double* value) {
  *value = 0.0L;
  const std::size_t len = text.size();
  std::size_t i = SkipBlanks(text);
  if (i == len) return PositionOf(i);

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }

  // Digits before and after the point. The leading ones accumulate exactly
  // in 64-bit integers; from the first digit that would not fit, the rest
  // (starting at rest_begin) are accumulated in extended precision below.
  std::uint64_t exact = 0;
  std::size_t rest_begin = std::string_view::npos;
  bool took_digit = false;
  bool took_point = false;
  long long fraction_digits = 0;
  for (; i < len; ++i) {
    char c = text[i];
    if (IsDigit(c)) {
      took_digit = true;
      if (took_point) ++fraction_digits;
      if (rest_begin == std::string_view::npos) {
        if (exact <= kExactAccumulatorLimit) {
          exact = exact * 10 + static_cast<std::uint64_t>(c - '0');
        } else {
          rest_begin = i;
        }
      }
    } else if (c == '.' && !took_point) {
      took_point = true;
    } else {
      break;
    }
  }
  const std::size_t mantissa_end = i;
  if (!took_digit && !took_point) return PositionOf(i);

  std::int32_t exponent = 0;
  if (i < len && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (!ScanInteger(text, i, &exponent)) return PositionOf(i);
    if (exponent < -4998 || exponent > 4998) return PositionOf(i);
  }

  // exponent - fraction_digits (at most 4998), kept inside int for a text
  // of any length: below -20000 every finite accumulator scales to 0 anyway.
  long long shift = static_cast<long long>(exponent) - fraction_digits;
  if (shift < -20000) shift = -20000;

  platform::FpState saved = platform::MaskFpExceptions();
  long double acc = static_cast<long double>(exact);
  asm volatile("" : "+t"(acc) : : "memory");
  if (rest_begin != std::string_view::npos) {
    for (std::size_t j = rest_begin; j < mantissa_end; ++j) {
      if (text[j] == '.') continue;
      acc = acc * 10.0L;
      acc = acc + static_cast<long double>(text[j] - '0');
    }
  }
  long double result = ScaleByPowerOfTen(acc, static_cast<int>(shift));
  if (negative) result = -result;
  asm volatile("" : "+t"(result) : : "memory");
  platform::RestoreFpExceptions(saved);

  // An overflow or an invalid operation in the accumulation or the scaling.
  // The factors are finite and at least 1 and every step is monotonic, so an
  // overflow anywhere leaves an infinity in the result and an invalid
  // operation a NaN: testing the result is the same test as the flags. (Only
  // a shift below -12288, from a text of thousands of fraction digits, makes
  // the power itself overflow; the quotient is then 0, the underflow it
  // stands for.) The test reads the bits: no arithmetic on an infinity
  // outside the masked section.
  if (!IsFinite(result)) return PositionOf(i);
  if (i != len) return PositionOf(i);
  *value = result;
  return 0;
}

}  // namespace textnum
