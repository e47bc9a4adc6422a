// The run of lines with 64-byte vectors; this file alone is built for
// AVX-512 (with the byte permute of VBMI and the byte compress of VBMI2),
// and linerun.cpp calls it only on a machine that has them.
//
// The run goes by consecutive 64-byte blocks from its first line start,
// each repaired whole, whatever lines it holds and wherever they begin or
// end; no block's place depends on the one before, so the loads and the
// mask work of several blocks overlap. The masks of a block's line ends,
// blanks, signs and points give, through additions whose carries run along
// the blanks, where each line's characters start and where a "0" goes in;
// what a line carries into the next block is a few bits (a carry along
// its leading blanks or the blanks after its sign, a sign or a point as
// the block's last byte, a CR whose LF is the next block's first byte, an
// LF filler owed). The sign stays in place and only the blanks before each
// body go. Each half of a block is spread over a vector with a filler byte
// before each of its bytes (a two-source permute of the block and the
// fillers), and one compress keeps the bytes that stay and the fillers
// that go in: a "0", or a CR before an LF alone. A point last before an LF
// alone moves into its filler place and a "0" takes its own, so that the
// next line's "0" keeps its place.
//
// Blocks of a plain shape go by shorter loops of their own: those whose
// only control bytes are LFs (a file with Linux line ends), with no CR
// steps, and those whose line ends are all CR LF pairs, with no steps for
// a line end of one byte. The LF loop looks one byte ahead of each block:
// a point last in a block, before an LF that is the next block's first
// byte, moves into its filler place as one before an LF inside the block
// does. A block a loop has no steps for (another line end, a Ctrl-Z, a
// second sign, a body of a point alone before an LF) it leaves to the full
// steps, which hand the blocks back after it.
//
// A block with a rare shape (a Ctrl-Z, a CR alone, a second sign after the
// first and its blanks, two fillers for one place) stops the blocks at the
// last line start before it (after the last LF: every LF in the blocks
// ends a line); the output goes back by what the blocks wrote for that
// line's first bytes. Windows (linerun_windows64.inc) then take the lines
// up to the end of that block (the next 4 KiB where the blocks took
// nothing, as in a file of lines ended by CRs alone), and the blocks go on.
#include "numfix/linerun_windows64.inc"

namespace numfix {
namespace {

// The plain blocks between two key tests (4 KiB, about 370 short lines).
constexpr std::ptrdiff_t kBlocksPerKeyTest = 64;
// How far the windows go on where the blocks took nothing.
constexpr std::ptrdiff_t kWindowsAfterNoBlock = 4096;

// What a line carries from one block into the next where the blocks go
// from one loop to the other (no LF filler is owed there): the carries
// along the blanks, and the points and CRs of the block before.
struct BlockCarry {
  std::uint64_t head_in = 1, sign_in = 0;
  std::uint64_t point_top = 0, cr_top = 0;
  // 1 where the block before ended in a point that was written as ".0"
  // (moved before the LF that is this block's first byte)
  std::ptrdiff_t point_moved = 0;
};

// The blocks of a plain shape, which a loop of their own takes.
enum class PlainBlocks {
  kNone,
  kLf,    // only LFs for control bytes, after a block without CRs
  kCrLf,  // only CR LF pairs for line ends and no Ctrl-Z, after a block with a CR
};

// Where a run of blocks stopped: at a line start, with the output of the
// lines before it; hard_end is the end of a block that the blocks leave to
// the windows (nullptr when they stopped for the ends of the buffers or a
// key).
struct BlocksStop {
  const char* in;
  char* out;
  const char* hard_end;
  PlainBlocks plain;  // stopped for the plain blocks: at a block start, in a line maybe
  BlockCarry carry;  // what the line there carries into that block
};

// The masks go to general registers once (the compiler would otherwise
// move some of the arithmetic into mask registers and back, on the port
// the compares and the compresses need).
inline std::uint64_t InRegister(std::uint64_t bits) {
  asm("" : "+r"(bits));
  return bits;
}

// How many blocks from base surely find their 64 bytes and the next line's
// first byte after them, and their room (a block writes at most 128
// bytes); 0 where none does.
inline std::ptrdiff_t SureBlocks(const char* base, const char* in_end, const char* o, const char* out_end) {
  const std::ptrdiff_t in_left = in_end - base, out_left = out_end - o;
  if (in_left < 65 || out_left < kWindowRoom) return 0;
  const std::ptrdiff_t by_input = (in_left - 65) / 64, by_output = (out_left - kWindowRoom) / 128;
  return (by_input < by_output ? by_input : by_output) + 1;
}

// The end of the next round of plain blocks: the blocks that surely fit,
// at most kBlocksPerKeyTest of them; nullptr where none does.
inline const char* RoundEnd(const char* base, const char* in_end, const char* o, const char* out_end) {
  const std::ptrdiff_t sure = SureBlocks(base, in_end, o, out_end);
  return sure == 0 ? nullptr : base + 64 * (sure < kBlocksPerKeyTest ? sure : kBlocksPerKeyTest);
}

// Where the bodies of a block's lines start. Adding a line's start bit to
// the blanks carries it to the first non-blank (the line end at the
// latest): past the blanks; then past a sign and its blanks. starts: the
// line starts, a carry along leading blanks from the block before at bit
// 0; sign_in: a carry along the blanks after a sign from the block before.
struct Bodies {
  std::uint64_t head_sum, sign_sum;  // the additions along the blanks
  std::uint64_t first, at_sign, after_sign;  // the first non-blanks, the signs among them, the ones after those

  // A point that starts a body (a sign is no point).
  std::uint64_t PointFirst(std::uint64_t point) const { return (first | after_sign) & point; }
  // The blanks that the carries ran along go.
  std::uint64_t Keep(std::uint64_t blank) const { return ~blank | (head_sum & sign_sum); }
  // A carry that ran through the last blank goes on into the next block
  // (last: the line ends' last bytes).
  std::uint64_t HeadOut(std::uint64_t last, std::uint64_t blank) const { return (last | (blank & ~head_sum)) >> 63; }
  std::uint64_t SignOut(std::uint64_t blank) const { return (at_sign | (blank & ~sign_sum)) >> 63; }
};

inline Bodies FindBodies(std::uint64_t starts, std::uint64_t sign_in, std::uint64_t blank, std::uint64_t sign) {
  Bodies b;
  b.head_sum = blank + starts;
  b.first = b.head_sum & ~blank;
  b.at_sign = b.first & sign;
  b.sign_sum = blank + ((b.at_sign << 1) | sign_in);
  b.after_sign = b.sign_sum & ~blank;
  return b;
}

// The filler before a byte of an LF-only line end's block, by the low six
// bits of the byte as it is written: a CR before an LF, a "0" before a
// point (one that starts a body), a point before a "0" (the "0" that took
// the place of a point last before an LF alone: the point moves into its
// filler place), else a "0". Only the fillers that go in are read, and
// their bytes are these four or a CR.
__m512i FillerTable() {
  alignas(64) char table[64];
  for (int i = 0; i < 64; ++i) table[i] = i == '\n' ? '\r' : i == '0' ? '.' : '0';
  return _mm512_load_si512(table);
}

// What the blocks wrote for the bytes from a line start to end, where no
// line end lies before end - 1: the blanks before the body go, a sign
// stays, a "0" goes in before a point first; a CR as the last byte (taken
// as a CR LF's) is written too, after a "0" where a point comes before it.
//   ("  - .5", 6) -> 4 ("-0.5")     ("7.\r", 3) -> 4 ("7.0\r")
std::ptrdiff_t LineHeadOutput(const char* start, const char* end) {
  std::ptrdiff_t cr = 0;
  if (end != start && end[-1] == '\r') {
    --end;
    cr = 1 + static_cast<std::ptrdiff_t>(end != start && end[-1] == '.');
  }
  const char* p = start;
  while (p != end && *p == ' ') ++p;
  std::ptrdiff_t sign = 0;
  if (p != end && (*p == '-' || *p == '+')) {
    sign = 1;
    ++p;
    while (p != end && *p == ' ') ++p;
  }
  if (p == end) return sign + cr;
  return sign + static_cast<std::ptrdiff_t>(*p == '.') + (end - p) + cr;
}

// A block's bytes as written, the fillers before them, and which fillers go
// in (before the keep and filler bits are interleaved).
struct BlockSpread {
  __m512i bytes, fillers;
  std::uint64_t fill;
};

// The steps for the LFs alone of a block (lone_lf), and for an LF filler
// owed to its first place (lf_owed, 0 or 1; set to what the block owes the
// next one). An LF alone becomes CR LF: a CR filler goes before it. Where a
// "0" goes in before it too, after a point in the block, the point moves
// into the filler place before it and a "0" takes the point's own place.
// Where that filler place holds the "0" before the same point (a body of
// the point alone), or the point lies in the block before (point_in), the
// LF is written as a CR and an LF filler goes after it, before the next
// line's first byte. Returns false, the block left to the windows, where
// two fillers go to one place.
[[gnu::always_inline]] inline bool SpreadLoneLfs(BlockSpread& spread, std::uint64_t lone_lf, std::uint64_t& lf_owed,
                                                 std::uint64_t point, std::uint64_t point_first,
                                                 std::uint64_t point_in, __m512i cr_char, __m512i lf_char,
                                                 __m512i zeros, __m512i filler_table) {
  const __m512i w = spread.bytes;
  const std::uint64_t zero_before = spread.fill;
  std::uint64_t rewrite = 0;
  const std::uint64_t shifted = lone_lf & (point << 1);
  const std::uint64_t moved_point = InRegister(shifted >> 1);
  spread.bytes = _mm512_mask_mov_epi8(w, moved_point, zeros);
  spread.fillers = _mm512_permutexvar_epi8(spread.bytes, filler_table);
  spread.fill = zero_before | lone_lf | moved_point;
  if (((lone_lf & ((point_first << 1) | point_in)) | lf_owed) != 0) {
    rewrite = lone_lf & zero_before & ~(shifted & ~(point_first << 1));
    const std::uint64_t moved = (shifted & ~rewrite) >> 1;
    const std::uint64_t lf_after = (rewrite << 1) | lf_owed;
    spread.fill = zero_before | lone_lf | moved;  // the "0" before an LF written as a CR
    if ((lf_after & spread.fill) != 0) return false;
    spread.bytes = _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(w, moved, zeros), rewrite, cr_char);
    // A point that starts a body and moved (before an LF written as a CR)
    // gets its "0" filler back.
    spread.fillers =
        _mm512_mask_mov_epi8(_mm512_mask_mov_epi8(spread.fillers, rewrite | point_first, zeros), lf_after, lf_char);
    spread.fill |= lf_after;
  }
  lf_owed = rewrite >> 63;
  return true;
}

// Where the blocks stop, at base, short of their end: back to the last line
// start, after the last LF before base (every LF in the blocks ends a
// line), or the run's first byte. The output of the line begun there goes
// (an LF filler owed to the block at base is written first: it ends the
// line before). in: the first block; point_moved: 1 where the block before
// it moved a point last in it before the LF at in, written as ".0".
[[gnu::always_inline]] inline BlocksStop BackToLineStart(const char* run_start, const char* in, const char* base,
                                                         char* o, std::uint64_t lf_owed, const char* hard_end,
                                                         std::ptrdiff_t point_moved) {
  if (base != run_start && base[-1] == '\n') {
    *o = '\n';
    return {base, o + lf_owed, hard_end, PlainBlocks::kNone, {}};
  }
  const char* line = base;
  while (line != run_start && line[-1] != '\n') --line;
  const std::ptrdiff_t moved = base == in ? point_moved : 0;
  return {line, o - LineHeadOutput(line, base) - moved, hard_end, PlainBlocks::kNone, {}};
}

// Consecutive 64-byte blocks from the line start in, each repaired whole,
// whatever lines it holds; what a line carries from one block into the
// next is a few bits: the carry of the additions along the blanks (the
// leading blanks, and the blanks after a sign, with a line start or a
// sign at the block's last byte), a point or a CR as the block's last
// byte, and an LF filler owed to the next block's first place. A block
// with a Ctrl-Z, a CR alone, a second sign after the first one (and its
// blanks), or two fillers for one place stops the blocks at the last line
// start before it, and the output goes back to that line's start.
// run_start is the run's first byte (a line start), in the first block (a
// block start after run_start when the plain blocks took the blocks before
// it, carry then telling what they carry into it). From plain_from on, a
// block after one with no LF filler owed stops the blocks for the plain
// blocks: for the LF blocks where its only control bytes are LFs after a
// block without CRs, for the CR LF blocks after a block with a CR.
BlocksStop RunBlocks(const char* run_start, const char* in, const char* in_end, char* out, char* out_end,
                     const volatile std::sig_atomic_t& key_attention, BlockCarry carry, const char* plain_from) {
  // The byte patterns stay in registers.
  __m512i cr_char = _mm512_set1_epi8('\r'), lf_char = _mm512_set1_epi8('\n'), ctrl_z_char = _mm512_set1_epi8(kEndOfTextMark);
  __m512i blank_char = _mm512_set1_epi8(' '), minus_char = _mm512_set1_epi8('-'), plus_char = _mm512_set1_epi8('+');
  __m512i point_char = _mm512_set1_epi8('.'), zeros = _mm512_set1_epi8('0');
  __m512i spread_low = SpreadIndex(0), spread_high = SpreadIndex(32), filler_table = FillerTable();
  asm("" : "+v"(spread_low), "+v"(spread_high), "+v"(filler_table));
  asm("" : "+v"(cr_char), "+v"(lf_char), "+v"(ctrl_z_char), "+v"(blank_char), "+v"(minus_char), "+v"(plus_char),
      "+v"(point_char), "+v"(zeros));
  const char* base = in;
  char* o = out;
  // Added at bit 0 along the blanks: a line start at the block's first
  // byte, or leading blanks that run on from the block before; then the
  // place after a sign, or the blanks after a sign that run on.
  std::uint64_t head_in = carry.head_in, sign_in = carry.sign_in;
  std::uint64_t lf_owed = 0;  // an LF filler goes before the block's first byte
  std::uint64_t cr_top = carry.cr_top, point_top = carry.point_top;  // the CRs and points of the block before
  const char* hard_end = nullptr;
  // The blocks that surely fit (SureBlocks), worked out again when they
  // are used up. The key test is made before each.
  std::ptrdiff_t sure = 0;
  for (;;) {
    if (sure == 0) {
      sure = SureBlocks(base, in_end, o, out_end);
      if (sure == 0) break;
    }
    if (key_attention != 0) break;
    --sure;
    const __m512i w = _mm512_loadu_si512(base);
    const auto mask = [&](__m512i pattern) { return InRegister(_mm512_cmpeq_epi8_mask(w, pattern)); };
    // After a block without CRs, the control bytes go in one compare: a
    // block whose only ones are LFs has no CR and no Ctrl-Z.
    const std::uint64_t lf = mask(lf_char);
    std::uint64_t cr = 0, ctrl_z = 0;
    if (cr_top == 0) {
      if (InRegister(_mm512_cmplt_epu8_mask(w, blank_char)) != lf) {
        cr = mask(cr_char);
        ctrl_z = mask(ctrl_z_char);
      } else if (lf_owed == 0 && base >= plain_from) {
        return {base, o, nullptr, PlainBlocks::kLf, {head_in, sign_in, point_top, 0}};
      }
    } else {
      if (lf_owed == 0 && base >= plain_from) {
        return {base, o, nullptr, PlainBlocks::kCrLf, {head_in, sign_in, point_top, cr_top}};
      }
      cr = mask(cr_char);
      ctrl_z = mask(ctrl_z_char);
    }
    const std::uint64_t blank = mask(blank_char), point = mask(point_char);
    const std::uint64_t sign =
        InRegister(_kor_mask64(_mm512_cmpeq_epi8_mask(w, minus_char), _mm512_cmpeq_epi8_mask(w, plus_char)));
    // The byte before the block: a CR (its LF is the block's first byte),
    // or a point (none before the first block: a line starts there).
    const std::uint64_t cr_in = cr_top >> 63, point_in = point_top >> 63;
    // A CR as the last byte is taken as the first of a CR LF; the next
    // block finds out whether it is.
    const std::uint64_t lone_cr = (cr & ~(lf >> 1) & ~(std::uint64_t{1} << 63)) | (cr_in & ~lf);
    if ((ctrl_z | lone_cr) != 0) {
      hard_end = base + 64;
      break;
    }
    // With no CR alone, every LF is the last byte of a line end (a CR LF's
    // or its own), and a line starts after each.
    const std::uint64_t last = lf;
    const std::uint64_t lone_lf = lf & ~((cr << 1) | cr_in);
    const Bodies bodies = FindBodies((last << 1) | head_in, sign_in, blank, sign);
    if ((bodies.after_sign & sign) != 0) {
      hard_end = base + 64;
      break;
    }
    const std::uint64_t point_first = bodies.PointFirst(point);
    const std::uint64_t keep = bodies.Keep(blank);
    const std::uint64_t zero_before = point_first | ((cr | lone_lf) & ((point << 1) | point_in));
    BlockSpread spread{w, zeros, zero_before};
    if ((lone_lf | lf_owed) != 0) {
      if (!SpreadLoneLfs(spread, lone_lf, lf_owed, point, point_first, point_in, cr_char, lf_char, zeros,
                         filler_table)) {
        hard_end = base + 64;
        break;
      }
    }
    o = WriteSpread(o, spread.bytes, spread.fillers, keep, spread.fill, spread_low, spread_high);
    base += 64;
    cr_top = cr;
    point_top = point;
    head_in = bodies.HeadOut(last, blank);
    sign_in = bodies.SignOut(blank);
  }
  return BackToLineStart(run_start, in, base, o, lf_owed, hard_end, carry.point_moved);
}

// Where the plain blocks stopped: at a block start, with what the line
// there carries into it.
struct PlainBlocksStop {
  const char* in;
  char* out;
  BlockCarry carry;
};

// Blocks whose only control bytes are LFs, after a block without CRs and
// with no LF filler owed: RunBlocks' steps without those for CRs and
// without the rarer ones for an LF alone (an LF written as a CR, with its
// LF filler after it), which the look one byte ahead makes needless for a
// point last in a block. Fewer steps, and a loop with registers of its
// own: it is never inlined, so that the compiler keeps RunBlocks' loop as
// it is. Stops before the first block that is not such, and where the
// blocks surely fitting or a key stop RunBlocks (which then stops there
// too, and goes back to the line start). The key test is made before each
// kBlocksPerKeyTest blocks.
[[gnu::noinline]] PlainBlocksStop RunLfBlocks(const char* in, const char* in_end, char* out, char* out_end,
                                          const volatile std::sig_atomic_t& key_attention, BlockCarry carry) {
  __m512i lf_char = _mm512_set1_epi8('\n'), blank_char = _mm512_set1_epi8(' ');
  __m512i minus_char = _mm512_set1_epi8('-'), plus_char = _mm512_set1_epi8('+');
  __m512i point_char = _mm512_set1_epi8('.'), zeros = _mm512_set1_epi8('0');
  __m512i spread_low = SpreadIndex(0), spread_high = SpreadIndex(32), filler_table = FillerTable();
  asm("" : "+v"(spread_low), "+v"(spread_high), "+v"(filler_table));
  asm("" : "+v"(lf_char), "+v"(blank_char), "+v"(minus_char), "+v"(plus_char), "+v"(point_char), "+v"(zeros));
  const char* base = in;
  char* o = out;
  std::uint64_t head_in = carry.head_in, sign_in = carry.sign_in, point_top = carry.point_top;
  for (;;) {
    // The key test is made before each round.
    const char* const round_end = RoundEnd(base, in_end, o, out_end);
    if (round_end == nullptr || key_attention != 0) break;
    do {
      const __m512i w = _mm512_loadu_si512(base);
      const auto mask = [w](__m512i pattern) { return InRegister(_mm512_cmpeq_epi8_mask(w, pattern)); };
      const std::uint64_t lf = mask(lf_char);
      if (InRegister(_mm512_cmplt_epu8_mask(w, blank_char)) != lf) goto stop;
      const std::uint64_t blank = mask(blank_char), point = mask(point_char);
      const std::uint64_t sign =
          InRegister(_kor_mask64(_mm512_cmpeq_epi8_mask(w, minus_char), _mm512_cmpeq_epi8_mask(w, plus_char)));
      const std::uint64_t point_in = point_top >> 63;
      // RunBlocks' steps with no CR: every LF is an LF alone.
      const Bodies bodies = FindBodies((lf << 1) | head_in, sign_in, blank, sign);
      const std::uint64_t point_first = bodies.PointFirst(point);
      // The bytes before an LF, up to the next block's first byte (it is
      // there: the block is sure of it).
      const std::uint64_t before_lf = InRegister(_mm512_cmpeq_epi8_mask(_mm512_loadu_si512(base + 1), lf_char));
      // RunBlocks takes a second sign after the first one, and an LF after
      // a body of a point alone or after a point last in a block before
      // that it took (written as a CR, with an LF filler after it).
      if (((bodies.after_sign & sign) | (point_first & before_lf) | (lf & point_in)) != 0) goto stop;
      const std::uint64_t keep = bodies.Keep(blank);
      // A point last before an LF (in this block or first in the next)
      // moves into its filler place and a "0" takes its own; a CR goes in
      // before each LF; a "0" before a point that starts a body. The
      // fillers by the bytes as written.
      const std::uint64_t moved_point = point & before_lf;
      const __m512i bytes = _mm512_mask_mov_epi8(w, moved_point, zeros);
      const __m512i fillers = _mm512_permutexvar_epi8(bytes, filler_table);
      o = WriteSpread(o, bytes, fillers, keep, point_first | lf | moved_point, spread_low, spread_high);
      base += 64;
      // A point moved before the next block's LF is a "0" now: no point
      // before that LF.
      point_top = point & ~before_lf;
      head_in = bodies.HeadOut(lf, blank);
      sign_in = bodies.SignOut(blank);
    } while (base != round_end);
  }
stop:
  // The last block moved a point last in it before the LF at base.
  const std::ptrdiff_t point_moved = base != in && base[-1] == '.' && base[0] == '\n';
  return {base, o, {head_in, sign_in, point_top, 0, point_moved}};
}

// Blocks whose line ends are all CR LF pairs (a CR last in a block and the
// LF first in the next one are a pair too, which the next block checks)
// and that have no Ctrl-Z, after a block with a CR and with no LF filler
// owed: RunBlocks' steps without those for an LF alone, a CR alone and a
// Ctrl-Z. The fillers are all "0"s. Never inlined; stops and key tests as
// in RunLfBlocks.
[[gnu::noinline]] PlainBlocksStop RunCrLfBlocks(const char* in, const char* in_end, char* out, char* out_end,
                                               const volatile std::sig_atomic_t& key_attention, BlockCarry carry) {
  __m512i cr_char = _mm512_set1_epi8('\r'), lf_char = _mm512_set1_epi8('\n'), ctrl_z_char = _mm512_set1_epi8(kEndOfTextMark);
  __m512i blank_char = _mm512_set1_epi8(' '), minus_char = _mm512_set1_epi8('-'), plus_char = _mm512_set1_epi8('+');
  __m512i point_char = _mm512_set1_epi8('.'), zeros = _mm512_set1_epi8('0');
  __m512i spread_low = SpreadIndex(0), spread_high = SpreadIndex(32);
  asm("" : "+v"(spread_low), "+v"(spread_high));
  asm("" : "+v"(cr_char), "+v"(lf_char), "+v"(ctrl_z_char), "+v"(blank_char), "+v"(minus_char), "+v"(plus_char),
      "+v"(point_char), "+v"(zeros));
  const char* base = in;
  char* o = out;
  std::uint64_t head_in = carry.head_in, sign_in = carry.sign_in, point_top = carry.point_top;
  std::uint64_t cr_top = carry.cr_top;
  for (;;) {
    const char* const round_end = RoundEnd(base, in_end, o, out_end);
    if (round_end == nullptr || key_attention != 0) break;
    do {
      const __m512i w = _mm512_loadu_si512(base);
      const auto mask = [w](__m512i pattern) { return InRegister(_mm512_cmpeq_epi8_mask(w, pattern)); };
      const std::uint64_t lf = mask(lf_char), cr = mask(cr_char);
      // No Ctrl-Z, an LF after each CR and a CR before each LF.
      const std::uint64_t cr_in = cr_top >> 63;
      if ((mask(ctrl_z_char) | (((cr << 1) | cr_in) ^ lf)) != 0) goto stop;
      const std::uint64_t blank = mask(blank_char), point = mask(point_char);
      const std::uint64_t sign =
          InRegister(_kor_mask64(_mm512_cmpeq_epi8_mask(w, minus_char), _mm512_cmpeq_epi8_mask(w, plus_char)));
      const std::uint64_t point_in = point_top >> 63;
      const Bodies bodies = FindBodies((lf << 1) | head_in, sign_in, blank, sign);
      if ((bodies.after_sign & sign) != 0) goto stop;
      // A "0" before a point that starts a body, and before a CR after a
      // point.
      const std::uint64_t fill = bodies.PointFirst(point) | (cr & ((point << 1) | point_in));
      o = WriteSpread(o, w, zeros, bodies.Keep(blank), fill, spread_low, spread_high);
      base += 64;
      cr_top = cr;
      point_top = point;
      head_in = bodies.HeadOut(lf, blank);
      sign_in = bodies.SignOut(blank);
    } while (base != round_end);
  }
stop:
  return {base, o, {head_in, sign_in, point_top, cr_top, 0}};
}

}  // namespace

LineRun RunLinesAvx512(const char* in, const char* in_end, char* out, char* out_end,
                       const volatile std::sig_atomic_t& key_attention) {
  const char* at = in;
  char* o = out;
  for (;;) {
    // The blocks from the line start at, going to the plain blocks and
    // back. Where the plain blocks took nothing, RunBlocks takes the next
    // eight blocks before they are tried again.
    PlainBlocksStop from{at, o, BlockCarry{}};
    const char* plain_from = at;
    BlocksStop b;
    for (;;) {
      b = RunBlocks(at, from.in, in_end, from.out, out_end, key_attention, from.carry, plain_from);
      if (b.plain == PlainBlocks::kNone) break;
      from = b.plain == PlainBlocks::kLf ? RunLfBlocks(b.in, in_end, b.out, out_end, key_attention, b.carry)
                                         : RunCrLfBlocks(b.in, in_end, b.out, out_end, key_attention, b.carry);
      plain_from = from.in + (from.in == b.in ? 8 * 64 : 64);
    }
    // A Ctrl-Z right after the last line taken ends the text.
    if (b.in != in && *b.in == kEndOfTextMark) return {b.in, b.out, true};
    // The windows take the lines up to the end of the block the blocks
    // left, or, where the blocks took nothing (a file whose lines end in
    // CRs alone, or that is full of rare shapes), the next 4 KiB, so that
    // the blocks are not tried again and again for nothing.
    const char* until = in_end;
    if (b.hard_end != nullptr) {
      const bool none = b.in == at && in_end - b.hard_end > kWindowsAfterNoBlock;
      until = none ? b.hard_end + kWindowsAfterNoBlock : b.hard_end;
    }
    bool reached = false;
    const LineRun r = RunWindows(b.in, in_end, b.out, out_end, key_attention, until, reached);
    if (!reached || r.at_end || b.hard_end == nullptr) return r;
    at = r.in;
    o = r.out;
  }
}

}  // namespace numfix
