// The 16-byte width of the significand texts (textnum/digitwords.h): the
// four words of a pair of fields in one SSE2 vector, the kernel's steps
// (textnum/digitwords_steps.inc) in all lanes at once. x86-64 only (SSE2
// is part of it).
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace textnum::digitwords {

// The kernel on 16-byte vectors: its lane operations and its steps.
struct Sse2Words {
  using Vec = __m128i;
#define TEXTNUM_WORDS_FN [[gnu::always_inline]] static
  TEXTNUM_WORDS_FN Vec Splat8(char v) { return _mm_set1_epi8(v); }
  TEXTNUM_WORDS_FN Vec Splat16(short v) { return _mm_set1_epi16(v); }
  TEXTNUM_WORDS_FN Vec Splat32(int v) { return _mm_set1_epi32(v); }
  TEXTNUM_WORDS_FN Vec Splat64(long long v) { return _mm_set1_epi64x(v); }
  TEXTNUM_WORDS_FN Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  TEXTNUM_WORDS_FN Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  TEXTNUM_WORDS_FN Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }
  TEXTNUM_WORDS_FN Vec Add8(Vec a, Vec b) { return _mm_add_epi8(a, b); }
  TEXTNUM_WORDS_FN Vec Subtract16(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
  TEXTNUM_WORDS_FN Vec Subtract32(Vec a, Vec b) { return _mm_sub_epi32(a, b); }
  TEXTNUM_WORDS_FN Vec MultiplyEven32(Vec a, Vec b) { return _mm_mul_epu32(a, b); }
  TEXTNUM_WORDS_FN Vec MultiplyAdd16(Vec a, Vec b) { return _mm_madd_epi16(a, b); }
  TEXTNUM_WORDS_FN Vec MultiplyHigh16(Vec a, Vec b) { return _mm_mulhi_epu16(a, b); }
  TEXTNUM_WORDS_FN Vec MultiplyLow16(Vec a, Vec b) { return _mm_mullo_epi16(a, b); }
  TEXTNUM_WORDS_FN Vec InterleaveLow16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
  TEXTNUM_WORDS_FN Vec InterleaveHigh16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
  template <int n>
  TEXTNUM_WORDS_FN Vec ShiftLeft16(Vec a) { return _mm_slli_epi16(a, n); }
  template <int n>
  TEXTNUM_WORDS_FN Vec ShiftRight16(Vec a) { return _mm_srli_epi16(a, n); }
  template <int n>
  TEXTNUM_WORDS_FN Vec ShiftLeft32(Vec a) { return _mm_slli_epi32(a, n); }
  template <int n>
  TEXTNUM_WORDS_FN Vec ShiftLeft64(Vec a) { return _mm_slli_epi64(a, n); }
  template <int n>
  TEXTNUM_WORDS_FN Vec ShiftRight64(Vec a) { return _mm_srli_epi64(a, n); }
#include "textnum/digitwords_steps.inc"
#undef TEXTNUM_WORDS_FN
};

// The texts of a pair of fields: a's 16 characters at a, b's at b.
[[gnu::always_inline]] inline void WriteSignificandTextsSse2(std::uint64_t halves_a, std::uint64_t halves_b, char* a,
                                                             char* b) {
  const __m128i words = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(halves_a)),
                                           _mm_cvtsi64_si128(static_cast<long long>(halves_b)));
  __m128i text_a;
  __m128i text_b;
  Sse2Words::SignificandTexts(words, &text_a, &text_b);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a), text_a);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), text_b);
}

}  // namespace textnum::digitwords
