// The 32-byte width of the significand texts (textnum/digitwords.h): the
// eight words of two points' pairs of fields in one AVX2 vector, the
// kernel's steps (textnum/digitwords_steps.inc) in each 128-bit half, one
// point per half (AVX2's products, shifts and unpacks work within the
// halves). x86-64 only; the caller runs it only where the processor has
// AVX2 (textnum's run of points chooses it once).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace textnum::digitwords {

// The kernel on 32-byte vectors: its lane operations and its steps, each
// built for AVX2.
struct Avx2Words {
  using Vec = __m256i;
#define TEXTNUM_WORDS_FN [[gnu::target("avx2"), gnu::always_inline]] static
  TEXTNUM_WORDS_FN Vec Splat8(char v) { return _mm256_set1_epi8(v); }
  TEXTNUM_WORDS_FN Vec Splat16(short v) { return _mm256_set1_epi16(v); }
  TEXTNUM_WORDS_FN Vec Splat32(int v) { return _mm256_set1_epi32(v); }
  TEXTNUM_WORDS_FN Vec Splat64(long long v) { return _mm256_set1_epi64x(v); }
  TEXTNUM_WORDS_FN Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  TEXTNUM_WORDS_FN Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  TEXTNUM_WORDS_FN Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }
  TEXTNUM_WORDS_FN Vec Add8(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
  TEXTNUM_WORDS_FN Vec Subtract16(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
  TEXTNUM_WORDS_FN Vec Subtract32(Vec a, Vec b) { return _mm256_sub_epi32(a, b); }
  TEXTNUM_WORDS_FN Vec MultiplyEven32(Vec a, Vec b) { return _mm256_mul_epu32(a, b); }
  TEXTNUM_WORDS_FN Vec MultiplyAdd16(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
  TEXTNUM_WORDS_FN Vec MultiplyHigh16(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
  TEXTNUM_WORDS_FN Vec MultiplyLow16(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
  TEXTNUM_WORDS_FN Vec InterleaveLow16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
  TEXTNUM_WORDS_FN Vec InterleaveHigh16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
  template <int n>
  TEXTNUM_WORDS_FN Vec ShiftLeft16(Vec a) { return _mm256_slli_epi16(a, n); }
  template <int n>
  TEXTNUM_WORDS_FN Vec ShiftRight16(Vec a) { return _mm256_srli_epi16(a, n); }
  template <int n>
  TEXTNUM_WORDS_FN Vec ShiftLeft32(Vec a) { return _mm256_slli_epi32(a, n); }
  template <int n>
  TEXTNUM_WORDS_FN Vec ShiftLeft64(Vec a) { return _mm256_slli_epi64(a, n); }
  template <int n>
  TEXTNUM_WORDS_FN Vec ShiftRight64(Vec a) { return _mm256_srli_epi64(a, n); }
#include "textnum/digitwords_steps.inc"
#undef TEXTNUM_WORDS_FN
};

// The texts of two points' pairs of fields: the first point's a and b
// texts at a0 and b0, the second's at a1 and b1, 16 characters each.
[[gnu::target("avx2"), gnu::always_inline]] inline void WriteSignificandTextsAvx2(
    std::uint64_t halves_a0, std::uint64_t halves_b0, std::uint64_t halves_a1, std::uint64_t halves_b1, char* a0,
    char* b0, char* a1, char* b1) {
  const __m256i words = _mm256_set_epi64x(static_cast<long long>(halves_b1), static_cast<long long>(halves_a1),
                                          static_cast<long long>(halves_b0), static_cast<long long>(halves_a0));
  __m256i texts_a;
  __m256i texts_b;
  Avx2Words::SignificandTexts(words, &texts_a, &texts_b);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a0), _mm256_castsi256_si128(texts_a));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b0), _mm256_castsi256_si128(texts_b));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a1), _mm256_extracti128_si256(texts_a, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b1), _mm256_extracti128_si256(texts_b, 1));
}

}  // namespace textnum::digitwords
