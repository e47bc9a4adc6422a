// The run of lines a window at a time, with 64-byte vectors; this file
// alone is built for AVX-512 (with the byte compress and expand of VBMI2),
// and linerun.cpp calls it only on a machine that has it.
//
// A window is the 64 bytes from a line start. Every line whose CR lies in
// its first 62 bytes is repaired at once, without a step per line: the
// masks of the window's blanks, signs and points give, through additions
// whose carries run along the blanks, where each line's characters start,
// which sign stays and where a "0" goes in; the bytes that go are squeezed
// out (compress), and the "0"s are let in (expand). A window with a line
// that this cannot do (a CR without an LF after it, a line ended by an LF
// alone, a "-" with a "+" after it) goes line by line through the 32-byte
// kernel.
#include "numfix/linerun_kernel.inc"
#include "numfix/linerun_vectors32.inc"

namespace numfix {
namespace {

constexpr std::uint64_t kEvenBits = 0x5555555555555555u;
constexpr std::uint64_t kOddBits = 0xAAAAAAAAAAAAAAAAu;
// CRs in bytes 0 to 61: an LF after them lies in the window, and the line
// after them starts in it too (the end-of-text test reads that byte).
constexpr std::uint64_t kWindowStops = (std::uint64_t{1} << 62) - 1;
// Two 64-byte stores, and one byte left free.
constexpr std::ptrdiff_t kWindowRoom = 129;

int Count(std::uint64_t bits) { return static_cast<int>(_mm_popcnt_u64(bits)); }

// Writes count (at most 32) bytes of from, each with a "0" before it where
// marks has a bit; returns the end of what was written (64 bytes are stored).
// Each byte takes two places of a 64-bit pattern, a "0" and itself; the
// places used give where the bytes and the "0"s land.
char* Place(char* to, __m512i from, std::uint64_t marks, int count, __m512i zeros) {
  const std::uint64_t bytes = count == 32 ? 0xFFFFFFFFu : (std::uint64_t{1} << count) - 1;
  const std::uint64_t used = _pdep_u64(marks, kEvenBits) | _pdep_u64(bytes, kOddBits);
  const __mmask64 byte_places = _pext_u64(kOddBits, used);
  const __mmask64 zero_places = _pext_u64(kEvenBits, used);
  __m512i placed = _mm512_maskz_expand_epi8(byte_places, from);
  placed = _mm512_mask_mov_epi8(placed, zero_places, zeros);
  _mm512_storeu_si512(to, placed);
  return to + Count(used);
}

}  // namespace

LineRun RunLinesAvx512(const char* in, const char* in_end, char* out, char* out_end,
                       const volatile std::sig_atomic_t& key_attention) {
  const char* base = in;
  char* o = out;
  // The byte patterns stay in registers (the compiler would otherwise build
  // them again in every window, on the port the compares need).
  __m512i cr = _mm512_set1_epi8('\r'), lf_char = _mm512_set1_epi8('\n'), ctrl_z_char = _mm512_set1_epi8(kEndOfTextMark);
  __m512i blank_char = _mm512_set1_epi8(' '), minus_char = _mm512_set1_epi8('-'), plus_char = _mm512_set1_epi8('+');
  __m512i point_char = _mm512_set1_epi8('.'), zeros = _mm512_set1_epi8('0');
  asm("" : "+v"(cr), "+v"(lf_char), "+v"(ctrl_z_char), "+v"(blank_char), "+v"(minus_char), "+v"(plus_char),
      "+v"(point_char), "+v"(zeros));
  // The break and interrupt test is made before each window (about five
  // lines), as if a key came those few nanoseconds later.
  while (in_end - base >= 64 && out_end - o >= kWindowRoom && key_attention == 0) {
    const __m512i w = _mm512_loadu_si512(base);
    const auto mask = [&w](__m512i pattern) -> std::uint64_t { return _mm512_cmpeq_epi8_mask(w, pattern); };
    const std::uint64_t ctrl_z = mask(ctrl_z_char);
    const std::uint64_t lf = mask(lf_char);
    const std::uint64_t cr_bits = mask(cr);
    std::uint64_t stops = cr_bits & kWindowStops;
    // Every line end: the CRs and the LFs that follow no CR (the window
    // starts at a line start, so an LF first is a line end of its own).
    std::uint64_t ends = stops | (lf & ~(cr_bits << 1) & kWindowStops);
    if (ctrl_z != 0) {  // lines before a Ctrl-Z only
      const std::uint64_t before_ctrl_z = (ctrl_z & (~ctrl_z + 1)) - 1;
      stops &= before_ctrl_z;
      ends &= before_ctrl_z;
    }
    if (ends == 0) break;  // a long line, or a Ctrl-Z in the first
    const std::uint64_t blank = mask(blank_char);
    const std::uint64_t minus = mask(minus_char);
    const std::uint64_t plus = mask(plus_char);
    const std::uint64_t point = mask(point_char);

    // (Without a CR the window goes line by line below; the "| 1" only
    // keeps the count of leading zeros defined until then.)
    const int last = 63 - __builtin_clzll(stops | 1);
    const int end = last + 1 + static_cast<int>((lf >> (last + 1)) & 1);  // at most 63
    const std::uint64_t after_cr = stops << 1;
    // Line starts: byte 0, and after each CR (and its LF).
    const std::uint64_t starts = (1 | (after_cr & ~lf) | ((after_cr & lf) << 1)) & ((std::uint64_t{1} << end) - 1);
    // Adding a line's start bit to the blanks carries it to the first
    // non-blank (the CR at the latest): past the blanks; then past a "-" and
    // its blanks; then past a "+" and its blanks.
    const std::uint64_t first = (blank + starts) & ~blank;
    const std::uint64_t at_minus = first & minus;
    const std::uint64_t after_minus = (blank + (at_minus << 1)) & ~blank;
    if (ends != stops || (stops & ~(lf >> 1)) != 0 || (after_minus & plus) != 0) {
      // An LF alone, a CR alone, or a "-" that a "+" replaces: line by line.
      const LineRun r = RunLines<Avx2>(base, in_end, o, out_end, key_attention, Count(ends));
      if (r.at_end || r.in == base) return r;
      base = r.in;
      o = r.out;
      continue;
    }
    const std::uint64_t signed_start = (first & ~minus) | after_minus;
    const std::uint64_t at_plus = signed_start & plus;
    const std::uint64_t body = (signed_start & ~plus) | ((blank + (at_plus << 1)) & ~blank);
    // Each line's bytes before its body go, except the sign that stays.
    const std::uint64_t leading = body - starts;
    const std::uint64_t keep = ~(leading & ~(at_minus | at_plus)) & ((std::uint64_t{1} << end) - 1);
    // A "0" before a body's leading point, and before a CR after a point.
    const std::uint64_t zero_before = (body & point) | (stops & (point << 1));

    const __m512i packed = _mm512_maskz_compress_epi8(keep, w);
    const int kept = Count(keep);
    const std::uint64_t marks = _pext_u64(zero_before, keep);
    o = Place(o, packed, marks & 0xFFFFFFFFu, kept < 32 ? kept : 32, zeros);
    if (kept > 32) o = Place(o, _mm512_alignr_epi64(packed, packed, 4), marks >> 32, kept - 32, zeros);
    base += end;
    if (((ctrl_z >> end) & 1) != 0) return {base, o, true};
  }
  // What the windows leave (near the ends of the buffers, long lines, a key
  // that may be pending) the 32-byte kernel takes as far as it can.
  return RunLines<Avx2>(base, in_end, o, out_end, key_attention, -1);
}

}  // namespace numfix
