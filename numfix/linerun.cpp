#include "numfix/linerun.h"

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstring>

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

// 8-byte words in plain C++, for every machine: a byte compare over a word
// at a time (SWAR), no vector instruction asked for.
struct Words {
  struct Chunk {
    std::uint64_t cr, ctrl_z, lf_after;
  };
  struct Window {
    std::uint32_t blank, minus, plus, point;
  };
  static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  static constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
  // The 8 bytes at p, the first one in the lowest bits.
  static std::uint64_t Load(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }
  // Bit i set where byte i of word is c. A byte that equals c is 0 after
  // the xor; adding 0x7F to its low seven bits sets its top bit for every
  // other byte, and no carry crosses into the next byte. The top bits,
  // moved to the bottom of each byte, are then gathered by one product:
  // the bit of byte i lands on bit 56 + i, and no two partial products
  // share a place, so nothing carries.
  static std::uint64_t Bits(std::uint64_t word, char c) {
    const std::uint64_t x = word ^ (kEveryByte * static_cast<unsigned char>(c));
    const std::uint64_t equal = ~(((x & kLow7) + kLow7) | x) & ~kLow7;
    return ((equal >> 7) * 0x0102040810204080u) >> 56;
  }
  static Chunk ChunkAt(const char* p) {
    Chunk chunk{0, 0, 0};
    for (int i = 0; i < 8; ++i) {
      const std::uint64_t word = Load(p + 8 * i);
      chunk.cr |= Bits(word, '\r') << (8 * i);
      chunk.ctrl_z |= Bits(word, kEndOfTextMark) << (8 * i);
      chunk.lf_after |= Bits(Load(p + 1 + 8 * i), '\n') << (8 * i);
    }
    return chunk;
  }
  static Window WindowAt(const char* p) {
    Window window{0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
      const std::uint64_t word = Load(p + 8 * i);
      window.blank |= static_cast<std::uint32_t>(Bits(word, ' ') << (8 * i));
      window.minus |= static_cast<std::uint32_t>(Bits(word, '-') << (8 * i));
      window.plus |= static_cast<std::uint32_t>(Bits(word, '+') << (8 * i));
      window.point |= static_cast<std::uint32_t>(Bits(word, '.') << (8 * i));
    }
    return window;
  }
  // All 32 bytes are read before any is written.
  static void Copy32(char* to, const char* from) {
    char bytes[32];
    std::memcpy(bytes, from, sizeof bytes);
    std::memcpy(to, bytes, sizeof bytes);
  }
};

LineRun RunLinesWords(const char* in, const char* in_end, char* out, char* out_end,
                      const volatile std::sig_atomic_t& key_attention) {
  return RunLines<Words>(in, in_end, out, out_end, key_attention, -1);
}

#if defined(__x86_64__)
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
#endif

using RunLinesCall = LineRun (*)(const char*, const char*, char*, char*, const volatile std::sig_atomic_t&);

#if defined(__x86_64__) && defined(NUMFIX_HAVE_AVX2)
bool HasAvx2() {
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
}

bool HasAvx512() {
  return HasAvx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("popcnt");
}
#endif

RunLinesCall Widest() {
#if defined(__x86_64__) && defined(NUMFIX_HAVE_AVX2)
  if (HasAvx512()) return RunLinesAvx512;
  if (HasAvx2()) return RunLinesAvx2;
#endif
#if defined(__x86_64__)
  return RunLinesSse2;
#else
  return RunLinesWords;
#endif
}

LineRun RunLinesChosenAtFirstUse(const char* in, const char* in_end, char* out, char* out_end,
                                 const volatile std::sig_atomic_t& key_attention);

// The width the runs go by: at first the chooser below, which puts the
// widest the machine has in its place and runs it; UseVectorWidth puts
// another there. Constant data, so that no code runs before main for it.
constinit RunLinesCall g_run_lines = RunLinesChosenAtFirstUse;

LineRun RunLinesChosenAtFirstUse(const char* in, const char* in_end, char* out, char* out_end,
                                 const volatile std::sig_atomic_t& key_attention) {
  g_run_lines = Widest();
  return g_run_lines(in, in_end, out, out_end, key_attention);
}

}  // namespace

LineRun RepairLineRun(const char* in, const char* in_end, char* out, char* out_end) {
  return g_run_lines(in, in_end, out, out_end, platform::detail::g_key_attention);
}

bool UseVectorWidth(VectorWidth width) {
  if (width == VectorWidth::kPortable) {
    g_run_lines = RunLinesWords;
    return true;
  }
#if defined(__x86_64__)
  if (width == VectorWidth::k16Bytes) {
    g_run_lines = RunLinesSse2;
    return true;
  }
#endif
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
