// The 32-byte width of the significand texts (textnum/digitwords.h): the
// eight words of two points' pairs of fields in one AVX2 vector, the
// 16-byte kernel's steps (textnum/digitwords_sse2.h) in each 128-bit half,
// one point per half. x86-64 only; the caller runs it only where the
// processor has AVX2 (textnum's run of points chooses it once).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace textnum::digitwords {

// 1. to 4. as in WriteSignificandTextsSse2, each step on both halves at
//    once (AVX2's products, shifts and unpacks work within 128-bit lanes):
//    the low half holds the first point's (a, b), the high half the
//    second's. The texts come back a's and b's per half, each stored as
//    16 bytes.
[[gnu::target("avx2"), gnu::always_inline]] inline void WriteSignificandTextsAvx2(
    std::uint64_t halves_a0, std::uint64_t halves_b0, std::uint64_t halves_a1, std::uint64_t halves_b1, char* a0,
    char* b0, char* a1, char* b1) {
  const __m256i words = _mm256_set_epi64x(static_cast<long long>(halves_b1), static_cast<long long>(halves_a1),
                                          static_cast<long long>(halves_b0), static_cast<long long>(halves_a0));
  // Step 1.
  const __m256i by_10000 = _mm256_set1_epi32(static_cast<int>(0xD1B71759u));
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(words, by_10000), 45);
  const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(words, 32), by_10000), 45);
  const __m256i first_halves = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
  const __m256i second_halves = _mm256_sub_epi32(words, _mm256_madd_epi16(first_halves, _mm256_set1_epi32(10000)));
  const __m256i halves = _mm256_or_si256(first_halves, _mm256_slli_epi32(second_halves, 16));
  // Step 2.
  const __m256i first_quarters = _mm256_srli_epi16(_mm256_mulhi_epu16(halves, _mm256_set1_epi16(5243)), 3);
  const __m256i second_quarters = _mm256_sub_epi16(halves, _mm256_mullo_epi16(first_quarters, _mm256_set1_epi16(100)));
  // Step 3.
  const __m256i by_10 = _mm256_set1_epi16(6554);
  const __m256i tens_back = _mm256_set1_epi16(2559);
  __m256i first_pairs = _mm256_sub_epi16(_mm256_slli_epi16(first_quarters, 8),
                                         _mm256_mullo_epi16(_mm256_mulhi_epu16(first_quarters, by_10), tens_back));
  const __m256i second_pairs = _mm256_sub_epi16(
      _mm256_slli_epi16(second_quarters, 8), _mm256_mullo_epi16(_mm256_mulhi_epu16(second_quarters, by_10), tens_back));
  // Step 4. The high words' first pairs are 16-bit lanes 0 and 4 of each half.
  const __m256i high_lanes = _mm256_set_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
  const __m256i point = _mm256_set1_epi16(static_cast<short>(static_cast<std::uint8_t>('.' - '0') << 8));
  first_pairs = _mm256_or_si256(_mm256_andnot_si256(high_lanes, first_pairs),
                                _mm256_and_si256(high_lanes, _mm256_or_si256(_mm256_srli_epi16(first_pairs, 8), point)));
  const __m256i zeros = _mm256_set1_epi8('0');
  const __m256i texts_a = _mm256_add_epi8(_mm256_unpacklo_epi16(first_pairs, second_pairs), zeros);
  const __m256i texts_b = _mm256_add_epi8(_mm256_unpackhi_epi16(first_pairs, second_pairs), zeros);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a0), _mm256_castsi256_si128(texts_a));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b0), _mm256_castsi256_si128(texts_b));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a1), _mm256_extracti128_si256(texts_a, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b1), _mm256_extracti128_si256(texts_b, 1));
}

}  // namespace textnum::digitwords
