#include "numfix/fixline.h"

#include <cstring>

namespace numfix {

void FixNumberLine(const textnum::ShortText& line, textnum::ShortText& fixed) {
  constexpr int kMax = textnum::ShortText::kMax;
  const char* text = line.chars;
  const int length = line.length;

  int start = 0;
  auto skip_blanks = [&] {
    while (start < length && text[start] == ' ') ++start;
  };
  char sign = 0;
  skip_blanks();
  if (start < length && text[start] == '-') {
    sign = '-';
    ++start;
    skip_blanks();
  }
  if (start < length && text[start] == '+') {
    sign = '+';
    ++start;
    skip_blanks();
  }

  // The line is built one place to the right, leaving room for the sign.
  char built[1 + kMax];
  char* body = built + 1;
  int size = 0;
  if (start < length && text[start] == '.') body[size++] = '0';
  // Putting "0" in front of a full line pushes its last character out.
  int rest = length - start;
  if (rest > kMax - size) rest = kMax - size;
  std::memcpy(body + size, text + start, static_cast<std::size_t>(rest));
  size += rest;
  // The appended "0" is lost when the line is already full.
  if (size > 0 && body[size - 1] == '.' && size < kMax) body[size++] = '0';

  char* from = body;
  if (sign != 0) {
    *--from = sign;
    ++size;
    if (size > kMax) size = kMax;  // the prefix pushes the last character out
  }
  fixed.Assign(std::string_view(from, static_cast<std::size_t>(size)));
}

}  // namespace numfix
