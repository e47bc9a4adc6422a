// The search for a line end in a buffer (FindLineStop, declared in
// textfile.h): 32 bytes a step with SSE2, then 16, then byte by byte.
#include "runtime/textfile.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace runtime {

std::uint32_t FindLineStop(const char* p, std::uint32_t n) {
  std::uint32_t i = 0;
#if defined(__SSE2__)
  // 32 bytes a step (most lines end within the first), then 16; never reads
  // past p + n.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i ctrl_z = _mm_set1_epi8(kCtrlZ);
  const auto stops_in = [&](const char* at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i line_end = _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(line_end, _mm_cmpeq_epi8(chunk, ctrl_z))));
  };
  for (; n - i >= 32; i += 32) {
    const unsigned hits = stops_in(p + i) | stops_in(p + i + 16) << 16;
    if (hits != 0) return i + static_cast<std::uint32_t>(__builtin_ctz(hits));
  }
  if (n - i >= 16) {
    const unsigned hits = stops_in(p + i);
    if (hits != 0) return i + static_cast<std::uint32_t>(__builtin_ctz(hits));
    i += 16;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] == '\r' || p[i] == '\n' || p[i] == kCtrlZ) return i;
  }
  return n;
}

}  // namespace runtime
