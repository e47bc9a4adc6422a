#include "numfix/fixline.h"

#include <cstring>

namespace numfix {

namespace {

// Lines up to this length after the blanks and the sign (nearly all number
// lines) take the short path: one fixed-size block copy and stores without
// tests, instead of a copy whose length and branches vary from line to line.
// The block may run past the end of the line, but never past the readable
// bytes nor (at most 2 + kBlock + 1 bytes are stored) the room of out.
constexpr int kBlock = 32;
static_assert(2 + kBlock + 1 <= FixedLineRoom(0), "the block fits in the room of any line");

int SkipBlanks(const char* text, int i, int length) {
  while (i < length && text[i] == ' ') ++i;
  return i;
}

}  // namespace

std::string FixNumberLine(std::string_view line) {
  const int length = static_cast<int>(line.size());
  std::string fixed(static_cast<std::size_t>(FixedLineRoom(length)), '\0');
  fixed.resize(static_cast<std::size_t>(FixNumberLine(line.data(), length, length, fixed.data())));
  return fixed;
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
  const int end_zero = rest > 0 && text[length - 1] == '.' ? 1 : 0;
  const int at = head + front_zero;  // where the line's characters go

  if (rest <= kBlock && start + kBlock <= readable) {
    // The block is read before anything is stored (text and out may be one
    // place); the bytes it carries past the end of the line, and a "0"
    // stored just past the end, lie beyond the new length.
    char block[kBlock];
    std::memcpy(block, text + start, kBlock);
    out[0] = sign;
    out[head] = '0';
    std::memcpy(out + at, block, kBlock);
    out[at + rest] = '0';
    return at + rest + end_zero;
  }

  // Longer lines: the move comes first, for the characters put in front
  // may overwrite the start of the old line when text and out are one place.
  std::memmove(out + at, text + start, static_cast<std::size_t>(rest));
  if (end_zero != 0) out[at + rest] = '0';
  if (front_zero != 0) out[head] = '0';
  if (head != 0) out[0] = sign;
  return at + rest + end_zero;
}

}  // namespace numfix
