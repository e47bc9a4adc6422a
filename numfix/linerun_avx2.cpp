// The run of lines with 32-byte vectors; this file alone is built for AVX2,
// and linerun.cpp calls it only on a machine that has it.
#include <immintrin.h>

#include "numfix/linerun_kernel.inc"

namespace numfix {
namespace {

struct Avx2 {
  struct Chunk {
    std::uint64_t cr, ctrl_z, lf_after;
  };
  struct Window {
    std::uint32_t blank, minus, plus, point;
  };
  static __m256i Load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static std::uint32_t Bits(__m256i bytes, char c) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c))));
  }
  static std::uint64_t Bits64(__m256i low, __m256i high, char c) {
    return Bits(low, c) | static_cast<std::uint64_t>(Bits(high, c)) << 32;
  }
  static Chunk ChunkAt(const char* p) {
    const __m256i low = Load(p);
    const __m256i high = Load(p + 32);
    return {Bits64(low, high, '\r'), Bits64(low, high, kEndOfTextMark), Bits64(Load(p + 1), Load(p + 33), '\n')};
  }
  static Window WindowAt(const char* p) {
    const __m256i bytes = Load(p);
    return {Bits(bytes, ' '), Bits(bytes, '-'), Bits(bytes, '+'), Bits(bytes, '.')};
  }
  static void Copy32(char* to, const char* from) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), Load(from));
  }
};

}  // namespace

LineRun RunLinesAvx2(const char* in, const char* in_end, char* out, char* out_end,
                     const volatile std::sig_atomic_t& key_attention) {
  return RunLines<Avx2>(in, in_end, out, out_end, key_attention);
}

}  // namespace numfix
