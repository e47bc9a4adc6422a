#include "numfix/linerun.h"

#include <emmintrin.h>

#include "numfix/linerun_kernel.inc"
#include "platform/console.h"

namespace numfix {

#if defined(__x86_64__) && defined(NUMFIX_HAVE_AVX2)
// In linerun_avx2.cpp, built for AVX2, and linerun_avx512.cpp, built for
// AVX-512 with VBMI and VBMI2.
LineRun RunLinesAvx2(const char* in, const char* in_end, char* out, char* out_end,
                     const volatile std::sig_atomic_t& key_attention);
LineRun RunLinesAvx512(const char* in, const char* in_end, char* out, char* out_end,
                       const volatile std::sig_atomic_t& key_attention);
#endif

namespace {

// 16-byte vectors: every x86-64 machine has them.
struct Sse2 {
  struct Chunk {
    std::uint64_t cr, ctrl_z, lf_after;
  };
  struct Window {
    std::uint32_t blank, minus, plus, point;
  };
  static std::uint64_t Bits(__m128i bytes, char c) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
  }
  static __m128i Load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static Chunk ChunkAt(const char* p) {
    Chunk chunk{0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      const __m128i bytes = Load(p + 16 * i);
      chunk.cr |= Bits(bytes, '\r') << (16 * i);
      chunk.ctrl_z |= Bits(bytes, kEndOfTextMark) << (16 * i);
      chunk.lf_after |= Bits(Load(p + 1 + 16 * i), '\n') << (16 * i);
    }
    return chunk;
  }
  static Window WindowAt(const char* p) {
    const __m128i low = Load(p);
    const __m128i high = Load(p + 16);
    const auto both = [&](char c) { return static_cast<std::uint32_t>(Bits(low, c) | Bits(high, c) << 16); };
    return {both(' '), both('-'), both('+'), both('.')};
  }
  static void Copy32(char* to, const char* from) {
    const __m128i low = Load(from);
    const __m128i high = Load(from + 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), high);
  }
};

LineRun RunLinesSse2(const char* in, const char* in_end, char* out, char* out_end,
                     const volatile std::sig_atomic_t& key_attention) {
  return RunLines<Sse2>(in, in_end, out, out_end, key_attention, -1);
}

using RunLinesCall = LineRun (*)(const char*, const char*, char*, char*, const volatile std::sig_atomic_t&);

bool HasAvx2() {
#if defined(__x86_64__) && defined(NUMFIX_HAVE_AVX2)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
  return false;
#endif
}

bool HasAvx512() {
#if defined(__x86_64__) && defined(NUMFIX_HAVE_AVX2)
  return HasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

RunLinesCall Widest() {
#if defined(__x86_64__) && defined(NUMFIX_HAVE_AVX2)
  if (HasAvx512()) return RunLinesAvx512;
  if (HasAvx2()) return RunLinesAvx2;
#endif
  return RunLinesSse2;
}

RunLinesCall g_run_lines = Widest();

}  // namespace

LineRun RepairLineRun(const char* in, const char* in_end, char* out, char* out_end) {
  return g_run_lines(in, in_end, out, out_end, platform::detail::g_key_attention);
}

bool UseVectorWidth(VectorWidth width) {
  if (width == VectorWidth::k16Bytes) {
    g_run_lines = RunLinesSse2;
    return true;
  }
#if defined(__x86_64__) && defined(NUMFIX_HAVE_AVX2)
  if (width == VectorWidth::k32Bytes && HasAvx2()) {
    g_run_lines = RunLinesAvx2;
    return true;
  }
  if (width == VectorWidth::k64Bytes && HasAvx512()) {
    g_run_lines = RunLinesAvx512;
    return true;
  }
#endif
  return false;
}

}  // namespace numfix
