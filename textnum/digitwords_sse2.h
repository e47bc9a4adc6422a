// The 16-byte width of the significand texts (textnum/digitwords.h): the
// four words of a pair of fields in one SSE2 vector, the same steps as the
// portable words' in every lane at once. x86-64 only (SSE2 is part of it).
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace textnum::digitwords {

// 1. The four words (high_a, low_a, high_b, low_b) in 32-bit lanes, each
//    split into its 4-digit halves: the quotient by 10^4 as the product by
//    ceil(2^45 / 10^4) shifted by 45 (exact for every 32-bit value; the
//    even and the odd lanes in turn), the remainder by the same product;
//    the halves go to 16-bit lanes, the first half lower.
// 2. Each half < 10^4 into its 2-digit quarters: the quotient by 100 as
//    the high half of the product by 5243 shifted by 3 (exact below 43699).
// 3. Each quarter q < 100 into its two digits: the tens t = q / 10 as the
//    high half of the product by 6554 (exact below 16389), then t in the
//    lower byte and the units q - 10t in the upper at once: 256q - 2559t.
// 4. The high words' leading zero gives its byte to the first digit, and
//    the point takes the second byte ('.' - '0', wrapping, before the
//    digits' '0' is added to every byte); the 16-bit lanes of the tens and
//    of the units of the two quarters are interleaved: a's 16 characters in
//    one vector, b's in the other.
[[gnu::always_inline]] inline void WriteSignificandTextsSse2(std::uint64_t halves_a, std::uint64_t halves_b, char* a,
                                                             char* b) {
  const __m128i words = _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(halves_a)),
                                           _mm_cvtsi64_si128(static_cast<long long>(halves_b)));
  // Step 1.
  const __m128i by_10000 = _mm_set1_epi32(static_cast<int>(0xD1B71759u));
  const __m128i even = _mm_srli_epi64(_mm_mul_epu32(words, by_10000), 45);
  const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(words, 32), by_10000), 45);
  const __m128i first_halves = _mm_or_si128(even, _mm_slli_epi64(odd, 32));
  const __m128i second_halves = _mm_sub_epi32(words, _mm_madd_epi16(first_halves, _mm_set1_epi32(10000)));
  const __m128i halves = _mm_or_si128(first_halves, _mm_slli_epi32(second_halves, 16));
  // Step 2.
  const __m128i first_quarters = _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi16(5243)), 3);
  const __m128i second_quarters = _mm_sub_epi16(halves, _mm_mullo_epi16(first_quarters, _mm_set1_epi16(100)));
  // Step 3.
  const __m128i by_10 = _mm_set1_epi16(6554);
  const __m128i tens_back = _mm_set1_epi16(2559);
  __m128i first_pairs = _mm_sub_epi16(_mm_slli_epi16(first_quarters, 8),
                                      _mm_mullo_epi16(_mm_mulhi_epu16(first_quarters, by_10), tens_back));
  const __m128i second_pairs = _mm_sub_epi16(_mm_slli_epi16(second_quarters, 8),
                                             _mm_mullo_epi16(_mm_mulhi_epu16(second_quarters, by_10), tens_back));
  // Step 4. The high words' first pairs are 16-bit lanes 0 and 4.
  const __m128i high_lanes = _mm_set_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  const __m128i point = _mm_set1_epi16(static_cast<short>(static_cast<std::uint8_t>('.' - '0') << 8));
  first_pairs = _mm_or_si128(_mm_andnot_si128(high_lanes, first_pairs),
                             _mm_and_si128(high_lanes, _mm_or_si128(_mm_srli_epi16(first_pairs, 8), point)));
  const __m128i zeros = _mm_set1_epi8('0');
  const __m128i text_a = _mm_add_epi8(_mm_unpacklo_epi16(first_pairs, second_pairs), zeros);
  const __m128i text_b = _mm_add_epi8(_mm_unpackhi_epi16(first_pairs, second_pairs), zeros);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(a), text_a);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(b), text_b);
}

}  // namespace textnum::digitwords
