#include "numfix/fixline.h"

#include <cstring>

namespace numfix {

namespace {

constexpr int kMax = textnum::ShortText::kMax;

// Lines up to this length after the blanks and the sign (nearly all number
// lines) take the short path: one fixed-size block copy and stores without
// tests, instead of a copy whose length and branches vary from line to line.
// The block may run past the end of the line, but never past the readable
// bytes nor (at most 2 + kBlock + 1 bytes are stored) the 255 of out.
constexpr int kBlock = 32;
static_assert(sizeof(textnum::ShortText::chars) == kMax, "a ShortText holds 255 characters of room");
static_assert(2 + kBlock + 1 <= kMax, "the block fits in the room of a line");

int SkipBlanks(const char* text, int i, int length) {
  while (i < length && text[i] == ' ') ++i;
  return i;
}


}  // namespace

// Works out the lengths the steps would give, then builds the result with
// one move of the line's characters (done one by one, the steps would move
// them up to five times).
void FixNumberLine(const textnum::ShortText& line, textnum::ShortText& fixed) {
  fixed.length = static_cast<std::uint8_t>(FixNumberLine(line.chars, line.length, kMax, fixed.chars));
}

int FixAnyLine(const char* text, int length, int readable, char* out) {
  int start = SkipBlanks(text, 0, length);
  char sign = 0;
  if (start < length && text[start] == '-') {
    sign = '-';
    start = SkipBlanks(text, start + 1, length);
  }
  if (start < length && text[start] == '+') {
    sign = '+';
    start = SkipBlanks(text, start + 1, length);
  }
  const int rest = length - start;
  const int head = sign != 0 ? 1 : 0;
  const int front_zero = rest > 0 && text[start] == '.' ? 1 : 0;
  const int at = head + front_zero;  // where the line's characters go

  if (rest <= kBlock && start + kBlock <= readable) {
    // Nothing is cut. The block is read before anything is stored (line
    // and fixed may be one object); the bytes it carries past the end of the
    // line, and a "0" stored just past the end, lie beyond the new length.
    char block[kBlock];
    std::memcpy(block, text + start, kBlock);
    const int end_zero = rest > 0 && text[length - 1] == '.' ? 1 : 0;
    out[0] = sign;
    out[head] = '0';
    std::memcpy(out + at, block, kBlock);
    out[at + rest] = '0';
    return at + rest + end_zero;
  }

  // Long lines: each step cuts at 255. The front zero pushes out the last
  // character only when nothing was removed from a full line; the end zero
  // needs a free place; the sign in front cuts the whole once more.
  int body = front_zero + rest;
  if (body > kMax) body = kMax;
  const char last = body == front_zero ? '0' : text[start + body - 1 - front_zero];
  const int end_zero = last == '.' && body < kMax ? 1 : 0;
  int total = head + body + end_zero;
  if (total > kMax) total = kMax;
  int copied = total - at;
  if (copied > rest) copied = rest;
  // The move comes first: the characters put in front may overwrite the
  // start of the old line when line and fixed are one object.
  std::memmove(out + at, text + start, static_cast<std::size_t>(copied));
  if (at + copied < total) out[total - 1] = '0';
  if (front_zero != 0) out[head] = '0';
  if (head != 0) out[0] = sign;
  return total;
}

}  // namespace numfix
