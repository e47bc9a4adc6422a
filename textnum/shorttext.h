// ShortText: a text of at most 255 characters held in a fixed buffer.
// Every name, typed answer, line and label of the programs is one; whatever
// would grow a ShortText beyond 255 characters is cut at 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace textnum {

struct ShortText {
  static constexpr int kMax = 255;

  std::uint8_t length = 0;
  char chars[kMax];

  ShortText() = default;
  explicit ShortText(std::string_view text) { Assign(text); }

  std::string_view view() const { return std::string_view(chars, length); }
  int size() const { return length; }
  bool empty() const { return length == 0; }
  char operator[](int i) const { return chars[i]; }
  char& operator[](int i) { return chars[i]; }
  char front() const { return chars[0]; }
  char back() const { return chars[length - 1]; }

  void Clear() { length = 0; }

  // "abc" -> [abc]; a 300-character text keeps its first 255.
  void Assign(std::string_view text) {
    std::size_t n = text.size() < kMax ? text.size() : kMax;
    if (n != 0) std::memmove(chars, text.data(), n);
    length = static_cast<std::uint8_t>(n);
  }

  // Appends what fits; the rest is cut.
  void Append(std::string_view text) {
    std::size_t room = kMax - length;
    std::size_t n = text.size() < room ? text.size() : room;
    if (n != 0) std::memmove(chars + length, text.data(), n);
    length = static_cast<std::uint8_t>(length + n);
  }
  void Append(char c) {
    if (length < kMax) chars[length++] = c;
  }

  // Inserts text before position pos (0-based); characters pushed past 255
  // are lost from the end.
  void Insert(int pos, std::string_view text) {
    if (pos < 0) pos = 0;
    if (pos > length) pos = length;
    std::size_t n = text.size();
    if (n > static_cast<std::size_t>(kMax - pos)) n = kMax - pos;
    std::size_t tail = length - pos;
    if (tail > kMax - pos - n) tail = kMax - pos - n;
    std::memmove(chars + pos + n, chars + pos, tail);
    std::memcpy(chars + pos, text.data(), n);
    length = static_cast<std::uint8_t>(pos + n + tail);
  }

  // Deletes count characters from position pos (0-based), within bounds.
  void Erase(int pos, int count) {
    if (pos < 0 || pos >= length || count <= 0) return;
    if (count > length - pos) count = length - pos;
    std::memmove(chars + pos, chars + pos + count, length - pos - count);
    length = static_cast<std::uint8_t>(length - count);
  }

  friend bool operator==(const ShortText& a, std::string_view b) { return a.view() == b; }
};

// Equal but for the case of the ASCII letters:
//   ("Dotted", "dotted") -> true;  ("PNG", "png") -> true;  ("y", "yes") -> false
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace textnum
