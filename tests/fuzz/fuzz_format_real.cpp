// Fuzz target: the first 10 bytes as an 80-bit extended value (little
// endian; NaNs, infinities, pseudo-denormals and unnormals are passed over),
// optional bytes 11 and 12 as a width (0-255) and a decimals count (-128 to
// 127). Checked for every value:
//   - (x, 23, -1) is exactly 23 characters, and TextToReal reads it back to
//     within 1e-14 of x relative (the leading-0 shape of the tiny bands has
//     one significant digit fewer: 1e-13), or within a few units of the
//     smallest subnormal for values down there;
//   - (x, 10, 1) is 10 to 56 characters; read back it lies within 0.05 of x
//     (plus the 18-digit string's own error) below 1e36;
//   - (x, width, decimals) is max(width, its own text) long, at most
//     max(width, 56), right-aligned with blanks, and written within a
//     buffer of exactly kRealTextCapacity bytes.
//   - with 30 bytes or more, bytes 13 to 20 as a double r and 21 to 30 as
//     a second extended value y: FormatProductPairField23(r, x, y) writes
//     FormatProductField23's texts of r * x and r * y, with each width of
//     the significand texts the machine has; and FormatProductPairLines
//     of the run of two points (r, x, y) and (r, y, x) writes those texts,
//     each followed by CR LF, with each width (the 32-byte one formats
//     both points at once).
// Formatting runs with the converter's traps unmasked: a flag it leaves
// raised, or an exception it lets through, dies here with SIGFPE.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/fpu.h"
#include "textnum/digitwords.h"
#include "textnum/elementary.h"
#include "textnum/format.h"
#include "tests/support/x87.h"
#include "textnum/parse.h"

namespace {

platform::FpState g_trapping;

[[noreturn]] void OnTrap(int number, std::uintptr_t) {
  std::fprintf(stderr, "floating-point trap %d escaped the formatting\n", number);
  std::abort();
}

void Fail(const char* what, const char* text, int length) {
  std::fprintf(stderr, "%s: [%.*s]\n", what, length, text);
  std::abort();
}

// Skips what the x87 does not treat as a finite number.
bool IsFiniteEncoding(const std::uint8_t* bytes) {
  const unsigned exponent = (bytes[8] | (bytes[9] << 8)) & 0x7FFFu;
  const bool integer_bit = (bytes[7] & 0x80u) != 0;
  if (exponent == 0x7FFF) return false;          // infinity or NaN
  if (exponent == 0) return !integer_bit;        // zero, subnormal; not pseudo-denormal
  return integer_bit;                            // normal; not unnormal
}

int Format(long double x, int width, int decimals, char* out) {
  platform::RestoreFpExceptions(g_trapping);
  const int length = x87::FormatReal(x, width, decimals, out);
  platform::MaskFpExceptions();
  return length;
}

long double ReadBack(const char* text, int length) {
  long double value = 0.0L;
  if (x87::TextToReal(std::string_view(text, static_cast<std::size_t>(length)), &value) != 0)
    Fail("text does not read back", text, length);
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  platform::EnableFpTraps(OnTrap);
  g_trapping = platform::MaskFpExceptions();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 10 || !IsFiniteEncoding(data)) return 0;
  long double x;
  std::memcpy(&x, data, 10);
  // A buffer of exactly the documented capacity, so that ASan sees any
  // write past it.
  std::unique_ptr<char[]> out(new char[textnum::kRealTextCapacity]);
  char* text = out.get();
  const long double magnitude = std::fabs(x);

  int length = Format(x, 23, -1, text);
  if (length != 23) Fail("exponent form not 23 characters", text, length);
  {
    const long double back = ReadBack(text, length);
    // " 0.9..." marks the leading-0 shape: 14 significant digits.
    const long double relative = text[1] == '0' && x != 0.0L ? 1e-13L : 1e-14L;
    const long double smallest = 0x1p-16440L;  // subnormal spacing, with room
    if (std::fabs(back - x) > relative * magnitude + smallest) Fail("exponent form far from the value", text, length);
    if (std::signbit(back) != std::signbit(x) && back != 0.0L) Fail("exponent form sign", text, length);
  }

  length = Format(x, 10, 1, text);
  if (length < 10 || length > 56) Fail("(10, 1) length out of 10..56", text, length);
  if (magnitude < 1e36L) {
    const long double back = ReadBack(text, length);
    if (std::fabs(back - x) > 0.0500001L + 1e-16L * magnitude) Fail("fixed form far from the value", text, length);
  }

  if (size >= 12) {
    const int width = data[10];
    const int decimals = static_cast<std::int8_t>(data[11]);
    length = Format(x, width, decimals, text);
    const int longest = width > 56 ? width : 56;
    if (length < width || length > longest) Fail("length outside width .. max(width, 56)", text, length);
    if (text[length - 1] == ' ') Fail("text not right-aligned", text, length);
    int own = 0;
    while (own < length && text[own] == ' ') ++own;
    if (own == length) Fail("no number in the field", text, length);
    if (length > width && own > 1) Fail("blanks in front of a text wider than its field", text, length);
    // The number itself follows the blanks whole: it reads back (near the
    // top of the range two digits can round up past it: 1.2E+4932).
    if (magnitude < 1e4930L) ReadBack(text, length);
  }

  if (size >= 30) {
    double r = 0;
    std::memcpy(&r, data + 12, 8);
    textnum::Extended y;
    std::memcpy(&y, data + 20, 10);
    const textnum::Extended ex = x87::Ex(x);
    char single[2][23];
    textnum::FormatProductField23(r, ex, single[0]);
    textnum::FormatProductField23(r, y, single[1]);
    char lines[2 * textnum::kPointLineBytes];
    const auto line_of = [&lines](int point, int field) {
      return lines + static_cast<std::size_t>(point) * textnum::kPointLineBytes + static_cast<std::size_t>(field) * 25;
    };
    const double radii[2] = {r, r};
    const textnum::SinCosPair directions[2] = {{ex, y}, {y, ex}};
    for (textnum::DigitWidth w :
         {textnum::DigitWidth::kPortable, textnum::DigitWidth::k16Bytes, textnum::DigitWidth::k32Bytes}) {
      if (!textnum::UseDigitWidth(w)) continue;
      char pair[2][23];
      platform::RestoreFpExceptions(g_trapping);
      textnum::FormatProductPairField23(r, ex, y, pair[0], pair[1]);
      textnum::FormatProductPairLines(radii, directions, 2, lines);
      platform::MaskFpExceptions();
      if (std::memcmp(pair[0], single[0], 23) != 0) Fail("pair field of r * x", pair[0], 23);
      if (std::memcmp(pair[1], single[1], 23) != 0) Fail("pair field of r * y", pair[1], 23);
      for (int point = 0; point < 2; ++point) {
        for (int field = 0; field < 2; ++field) {
          const char* line = line_of(point, field);
          if (std::memcmp(line, single[point ^ field], 23) != 0 || std::memcmp(line + 23, "\r\n", 2) != 0) {
            Fail("line of a run of points", line, 25);
          }
        }
      }
    }
    if (!textnum::UseDigitWidth(textnum::DigitWidth::k32Bytes)) textnum::UseDigitWidth(textnum::DigitWidth::k16Bytes);
  }
  return 0;
}
