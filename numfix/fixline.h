// The repair that numfix applies to every line it copies.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstddef>
#include <string>
#include <string_view>

namespace numfix {

// Repairs one line and gives the text to write (without its line end):
//   1. blanks (the space only; tabs stay) are removed from the start;
//   2. a leading "-" becomes the sign prefix and is removed, with the blanks
//      after it;
//   3. then a leading "+" becomes the sign prefix (replacing a "-") and is
//      removed, with the blanks after it;
//   4. a line that now starts with "." gets "0" in front;
//   5. a line that now ends with "." gets "0" behind (looking at the line as
//      step 4 left it);
//   6. the result is the sign prefix followed by the line.
// No step cuts anything: a line of any length keeps all its characters.
// Only the first and the last character are looked at: a bare point inside
// the line or a second number on it is left as it is.
//
//   "   .25"  -> "0.25"       "-7."   -> "-7.0"      "  - .5" -> "-0.5"
//   "+ 3"     -> "+3"         "."     -> "0.0"       "-."     -> "-0.0"
//   "-+5"     -> "+5"         "+-5"   -> "+-5"       "--.5"   -> "--.5"
//   "1.5 2."  -> "1.5 2.0"    ".5 .5" -> "0.5 .5"    "5. "    -> "5. "
//   "   "     -> ""           "\t.5"  -> "\t.5"
//   "." followed by 299 "1"s and "." (301 characters) -> "0." ... ".0" (303)
// Longest result: the line's length + 2.
std::string FixNumberLine(std::string_view line);

// The room FixNumberLine below needs at out for a line of length characters:
// the result, and scratch for its block moves.
inline constexpr int FixedLineRoom(int length) { return length + 2 > 35 ? length + 2 : 35; }

// The same repair of the length characters at text, written to out;
// returns the length of the result. out needs FixedLineRoom(length) bytes,
// all of which may be used as scratch. text and out are either the same
// place or do not overlap. readable is how many bytes from text on may be
// read (at least length): with 48 or more, a line whose blanks and sign end
// within its first 16 characters and whose rest is at most 32 long (nearly
// every number line) is repaired without a loop, inline.
//   (".5", 2, 64, out) -> 3, "0.5"       ("  - 7.", 6, 255, out) -> 4, "-7.0"
inline int FixNumberLine(const char* text, int length, int readable, char* out);

// The general path of the call above, for any line.
int FixAnyLine(const char* text, int length, int readable, char* out);

// The same repair of a line that comes in pieces (a line longer than any
// buffer): Feed each piece in turn, then Finish once at the line's end. The
// result goes out through write(std::string_view) as soon as it is sure;
// only the sign, the stage and the last character are kept, so memory stays
// the same for a line of any length. Blanks and signs may run across pieces.
//   Feed("  "), Feed("- .5"), Feed("7."), Finish() -> "-0.5", "7.", "0"
//   Feed("-"), Feed("   "), Finish()               -> "-"
class LineRepair {
 public:
  template <class Write>
  void Feed(std::string_view piece, Write&& write) {
    std::size_t i = 0;
    while (stage_ != Stage::kBody && i < piece.size()) {
      const char c = piece[i];
      if (c == ' ') {
        ++i;
      } else if (c == '-' && stage_ == Stage::kBlanks) {
        sign_ = '-';
        stage_ = Stage::kAfterMinus;
        ++i;
      } else if (c == '+' && stage_ != Stage::kAfterPlus) {
        sign_ = '+';
        stage_ = Stage::kAfterPlus;
        ++i;
      } else {
        // The body starts: the sign and a front "0" go before it.
        stage_ = Stage::kBody;
        char head[2];
        std::size_t head_length = 0;
        if (sign_ != 0) head[head_length++] = sign_;
        if (c == '.') head[head_length++] = '0';
        if (head_length != 0) write(std::string_view(head, head_length));
      }
    }
    if (i < piece.size()) {
      write(piece.substr(i));
      last_ = piece.back();
    }
  }

  // Writes what the line's end decides: a sign without a body, or the "0"
  // after a last "."; then the repair is ready for the next line.
  template <class Write>
  void Finish(Write&& write) {
    if (stage_ != Stage::kBody && sign_ != 0) write(std::string_view(&sign_, 1));
    if (stage_ == Stage::kBody && last_ == '.') write(std::string_view("0", 1));
    *this = LineRepair();
  }

 private:
  enum class Stage : unsigned char { kBlanks, kAfterMinus, kAfterPlus, kBody };
  Stage stage_ = Stage::kBlanks;
  char sign_ = 0;
  char last_ = 0;
};

#if defined(__SSE2__)
inline constexpr int kShortLineHead = 16;  // blanks and sign end within these
inline constexpr int kShortLineRest = 32;  // then at most this many characters

// The short lines of FixNumberLine: the blanks, signs and points of the
// first 16 characters are found at once (bit i of each mask stands for
// character i), so that no loop or branch depends on how many blanks there
// are or which sign comes first, and the rest moves as one 32-byte block.
// Reads 48 bytes from text. Gives the length of the result, or -1 for a
// line it leaves to FixAnyLine.
inline int FixShortLine(const char* text, int length, char* out) {
  const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
  const unsigned in_line = (1u << (length < kShortLineHead ? length : kShortLineHead)) - 1;
  const auto positions_of = [&](char c) {
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(head, _mm_set1_epi8(c)))) & in_line;
  };
  // Set from the end of the line on: the blanks stop there at the latest.
  const unsigned not_blank = ~positions_of(' ');
  const unsigned minus = positions_of('-');
  const unsigned plus = positions_of('+');
  const unsigned point = positions_of('.');

  // The first non-blank; then past a "-" and its blanks; then past a "+"
  // (which replaces the "-") and its blanks.
  unsigned start = static_cast<unsigned>(__builtin_ctz(not_blank));
  const unsigned has_minus = (minus >> start) & 1;
  start = static_cast<unsigned>(__builtin_ctz(not_blank & (~0u << (start + has_minus))));
  const unsigned has_plus = (plus >> start) & 1;
  start = static_cast<unsigned>(__builtin_ctz(not_blank & (~0u << (start + has_plus))));
  const int rest = length - static_cast<int>(start);
  if (start >= static_cast<unsigned>(kShortLineHead) || rest > kShortLineRest) return -1;

  const char sign = has_plus != 0 ? '+' : has_minus != 0 ? '-' : '\0';
  const int sign_length = static_cast<int>(has_plus | has_minus);
  const int front_zero = static_cast<int>((point >> start) & 1);
  const int end_zero = static_cast<int>(text[length - (length != 0 ? 1 : 0)] == '.' && rest != 0);
  const int at = sign_length + front_zero;
  // Everything is read before anything is stored (text and out may be one
  // place); the block's bytes past the end of the line, and a "0" stored
  // just past it, lie beyond the result's length.
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + start));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + start + 16));
  out[0] = sign;
  out[sign_length] = '0';
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at + 16), high);
  out[at + rest] = '0';
  return at + rest + end_zero;
}
#endif

inline int FixNumberLine(const char* text, int length, int readable, char* out) {
#if defined(__SSE2__)
  if (readable >= kShortLineHead + kShortLineRest) {
    const int fixed = FixShortLine(text, length, out);
    if (fixed >= 0) return fixed;
  }
#endif
  return FixAnyLine(text, length, readable, out);
}

}  // namespace numfix
