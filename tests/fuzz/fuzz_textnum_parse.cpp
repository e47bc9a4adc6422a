// Fuzz target: any bytes as the text of TextToInteger and TextToReal.
// Both must end with value 0 and an error position in 1 .. length + 1 (65535
// for stops further out), or with position 0 and a value: TextToInteger the
// one a plain 64-bit reading of the integer syntax gives, TextToReal a finite
// one that, for the plain decimal syntax, lies within 1e-15 relative of the
// correctly rounded strtold reading. Both run with the converter's traps
// unmasked (invalid, zero-divide, overflow): a conversion that lets one
// reach the caller dies here with SIGFPE. Where the fast reading of the
// exponent form takes a text, TextToReal must give it the same bits.
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fpu.h"
#include "textnum/extended_arith.h"
#include "tests/support/x87.h"
#include "textnum/parse.h"

namespace {

platform::FpState g_trapping;  // the control words with the traps unmasked

[[noreturn]] void OnTrap(int number, std::uintptr_t) {
  std::fprintf(stderr, "floating-point trap %d escaped a conversion\n", number);
  std::abort();
}

void Fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: [%.*s]\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The integer syntax read the plain way: blanks, sign, then "$" and at most
// 32 bits of hex digits or a decimal number up to 2147483647, nothing after.
bool ReferenceInteger(std::string_view t, std::int32_t* out) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  bool hex = i < t.size() && t[i] == '$';
  if (hex) ++i;
  if (i == t.size()) return false;
  std::uint64_t v = 0;
  for (; i < t.size(); ++i) {
    int d = hex ? HexDigit(t[i]) : (IsDigit(t[i]) ? t[i] - '0' : -1);
    if (d < 0) return false;
    v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    if (v > (hex ? 0xFFFFFFFFull : 2147483647ull)) return false;
  }
  std::uint32_t u = static_cast<std::uint32_t>(v);
  *out = static_cast<std::int32_t>(negative ? 0u - u : u);
  return true;
}

// [blanks][sign]digits[.digits][e[sign]digits] with digits on some side of
// the point: the part of the real syntax that strtold reads the same way.
bool IsPlainDecimal(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  return i == t.size();
}

void CheckPosition(std::uint16_t position, std::size_t length, std::string_view text) {
  std::size_t highest = length + 1 < 65535 ? length + 1 : 65535;
  if (position != 0 && position > highest) Fail("error position past the end", text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::EnableFpTraps(OnTrap);
  g_trapping = platform::MaskFpExceptions();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  platform::RestoreFpExceptions(g_trapping);
  std::int32_t integer = 12345;
  const std::uint16_t integer_error = textnum::TextToInteger(text, &integer);
  long double real = 12345.0L;
  const std::uint16_t real_error = x87::TextToReal(text, &real);
  platform::MaskFpExceptions();

  CheckPosition(integer_error, size, text);
  CheckPosition(real_error, size, text);
  if (integer_error != 0 && integer != 0) Fail("integer failure with a value", text);
  if (real_error != 0 && real != 0.0L) Fail("real failure with a value", text);

  std::int32_t expected = 0;
  const bool valid = ReferenceInteger(text, &expected);
  if (valid != (integer_error == 0)) Fail("integer validity differs from the syntax", text);
  if (valid && integer != expected) Fail("integer value differs", text);
  // Every valid decimal integer is a valid real of the same value.
  if (valid && real_error != 0 && text.find('$') == std::string_view::npos) Fail("integer text not a real", text);
  if (valid && real_error == 0 && text.find('$') == std::string_view::npos && real != expected)
    Fail("integer text read as another real", text);

  textnum::Extended fast;
  if (textnum::ExponentFormToReal(text, &fast)) {
    textnum::Extended general;
    if (textnum::TextToReal(text, &general) != 0 || !textnum::SameBits(fast, general)) {
      Fail("the exponent form read otherwise than by TextToReal", text);
    }
  }

  // The plain decimal's double (a single double quotient where few digits
  // follow the point, the extended quotient's two roundings elsewhere) is
  // the double TextToReal's value is stored as.
  double plain = 0;
  if (textnum::PlainDecimalToDouble(text, &plain)) {
    textnum::Extended general;
    if (textnum::TextToReal(text, &general) != 0 ||
        std::bit_cast<std::uint64_t>(textnum::ToDouble(general).value) != std::bit_cast<std::uint64_t>(plain)) {
      Fail("the plain decimal stored otherwise than TextToReal's value", text);
    }
    double prefix = 0;
    if (textnum::PlainDecimalPrefixToDouble(text, &prefix) != text.size() ||
        std::bit_cast<std::uint64_t>(prefix) != std::bit_cast<std::uint64_t>(plain)) {
      Fail("the plain decimal's prefix read otherwise than the whole", text);
    }
  }

  // A run of lines takes what the one-line reading takes line after line:
  // the prefix, stopped by a LF, a CR that is not last, or a Ctrl-Z (the
  // last taken).
  {
    double run[8];
    std::size_t used = 0;
    const std::size_t lines = textnum::PlainDecimalLinesToDoubles(text, run, 8, &used);
    std::size_t at = 0;
    std::size_t k = 0;
    for (; k < 8; ++k) {
      const std::string_view rest = text.substr(at);
      double one = 0;
      const std::size_t taken = textnum::PlainDecimalPrefixToDouble(rest, &one);
      if (taken == 0 || taken == rest.size()) break;
      const char stop = rest[taken];
      std::size_t next = taken;
      if (stop == '\n') {
        next = taken + 1;
      } else if (stop == '\r' && taken + 1 < rest.size()) {
        next = taken + 1 + (rest[taken + 1] == '\n' ? 1 : 0);
      } else if (stop != 26) {
        break;
      }
      if (k >= lines || std::bit_cast<std::uint64_t>(run[k]) != std::bit_cast<std::uint64_t>(one)) break;
      at += next;
      if (stop == 26) {
        ++k;
        break;
      }
    }
    if (k != lines || at != used) Fail("a run of lines read otherwise than line by line", text);
  }

  if (real_error == 0) {
    if (!std::isfinite(real)) Fail("real success with an infinite value", text);
    if (size < 400 && IsPlainDecimal(text)) {
      const std::string copy(text);
      errno = 0;
      const long double nearest = std::strtold(copy.c_str(), nullptr);
      // Away from the subnormal range and the overflow edge both readings
      // agree to well within the steps' few roundings.
      const long double magnitude = std::fabs(nearest);
      if (errno == 0 && magnitude > 1e-4900L && magnitude < 1e4930L &&
          std::fabs(real - nearest) > 1e-15L * magnitude)
        Fail("real value far from the decimal value", text);
    }
  }
  return 0;
}
