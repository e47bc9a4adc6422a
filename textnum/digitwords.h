// The digits of the 23-character fields of a point's two coordinates, in
// one kernel over two widths: 8-byte words in plain C++ (the portable twin,
// built on every machine) and, on x86-64, one 16-byte vector holding all
// four words of the pair. Both give the same bytes.
//
// A field's 15 kept digits come as one 64-bit word of two halves: high <
// 10^7 (the first 7 digits) in the low 32 bits, low < 10^8 (the last 8) in
// the high 32 bits. The kernel writes each field's significand text
// "d.dddddddddddddd" (16 characters: the first digit, the point, the other
// 14) for the two fields a and b.
//   (1234567 | 89012345 << 32, 0 | 7 << 32) -> "1.23456789012345", "0.00000000000007"
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace textnum {

// The widths the significand texts are built with. Unless one was chosen
// before, the format takes the widest the machine has: a run of points
// (FormatProductPairLines) two points at a time in 32-byte vectors where
// the processor has AVX2 (looked at once, at the first run), else one by
// one in 16-byte vectors (SSE2 is part of every x86-64); the words
// elsewhere. k32Bytes formats the single pairs in 16-byte vectors. Tests,
// benchmarks and fuzz targets force each in turn. Returns false (and
// changes nothing) for a width the machine lacks.
enum class DigitWidth { kPortable, k16Bytes, k32Bytes };
bool UseDigitWidth(DigitWidth width);

namespace digitwords {

// The significand texts of two fields (above) by the width in use, as
// the formatting writes them: for tests, benchmarks and fuzz targets.
void WriteSignificandTexts(std::uint64_t halves_a, std::uint64_t halves_b, char* a, char* b);

static_assert(std::endian::native == std::endian::little);

// True while the 16-byte kernel is the one the single pairs use (on
// x86-64 from the start); UseDigitWidth sets it.
extern bool g_vectors;

// The eight digits of v < 10^8, with leading zeros, as the bytes of one
// word (the first digit in the lowest byte). Each step halves the pieces
// in all lanes at once: two 4-digit halves in 32-bit lanes, then 2-digit
// quarters in 16-bit lanes, then single digits in bytes; a quotient by 100
// or 10 is a product and a shift, exact below 10^4 and 10^2.
//   12345678 -> "12345678"     7 -> "00000007"
[[gnu::always_inline]] inline std::uint64_t EightDigits(std::uint32_t v) {
  std::uint64_t x = (v / 10000) | (static_cast<std::uint64_t>(v % 10000) << 32);
  std::uint64_t y = ((x * 10486) >> 20) & 0x0000007F0000007Fu;
  x = y | ((x - y * 100) << 16);
  y = ((x * 103) >> 10) & 0x000F000F000F000Fu;
  x = y | ((x - y * 10) << 8);
  return x | 0x3030303030303030u;
}

// A high word's digits "0ddddddd" as "d.dddddd": the first digit moves
// into the leading zero's byte and the point takes its place.
[[gnu::always_inline]] inline std::uint64_t WithPoint(std::uint64_t high_digits) {
  return (high_digits & ~std::uint64_t{0xFFFF}) | ((high_digits >> 8) & 0xFF) | std::uint64_t{'.'} << 8;
}

// The two halves of a field's kept digits, as the kernels take them.
[[gnu::always_inline]] inline std::uint64_t HalvesOf(std::uint32_t high, std::uint32_t low) {
  return high | std::uint64_t{low} << 32;
}

// The portable twin: four words of eight digits, one after the other.
[[gnu::always_inline]] inline void WriteSignificandTextsPortable(std::uint64_t halves_a, std::uint64_t halves_b,
                                                                 char* a, char* b) {
  const std::uint64_t high_a = WithPoint(EightDigits(static_cast<std::uint32_t>(halves_a)));
  const std::uint64_t low_a = EightDigits(static_cast<std::uint32_t>(halves_a >> 32));
  const std::uint64_t high_b = WithPoint(EightDigits(static_cast<std::uint32_t>(halves_b)));
  const std::uint64_t low_b = EightDigits(static_cast<std::uint32_t>(halves_b >> 32));
  std::memcpy(a, &high_a, 8);
  std::memcpy(a + 8, &low_a, 8);
  std::memcpy(b, &high_b, 8);
  std::memcpy(b + 8, &low_b, 8);
}

}  // namespace digitwords
}  // namespace textnum
