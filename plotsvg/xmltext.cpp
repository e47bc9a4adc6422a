// XML character data from the bytes of a plot file's texts: entities,
// control characters dropped, UTF-8 kept, other high bytes read as code
// page 437 (see xmltext.h).
#include "plotsvg/xmltext.h"

#include <cstdint>
#include <cstring>

namespace plotsvg {
namespace {

// Code page 437, bytes 128 to 255.
constexpr std::uint16_t kCodePage437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The length of the valid UTF-8 sequence at s (at most n bytes) and its code
// point, or 0 when the bytes there are not one (overlong forms, surrogates
// and code points above U+10FFFF are not).
int Utf8Sequence(const unsigned char* s, std::size_t n, std::uint32_t* code) {
  unsigned char b0 = s[0];
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // bounds of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (n < static_cast<std::size_t>(length)) return 0;
  if (s[1] < low || s[1] > high) return 0;
  for (int i = 2; i < length; ++i) {
    if (s[i] < 0x80 || s[i] > 0xBF) return 0;
  }
  std::uint32_t c = b0 & (0x7F >> length);
  for (int i = 1; i < length; ++i) c = (c << 6) | (s[i] & 0x3F);
  *code = c;
  return length;
}

int PutUtf8(std::uint32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (c >> 12));
  out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (c & 0x3F));
  return 3;
}

// The text shown, with the entities of XML (xml) or as plain UTF-8.
int ShowText(std::string_view raw, char* out, int* glyphs, bool xml) {
  int length = 0;
  int shown = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(raw.data());
  std::size_t n = raw.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char c = s[i];
    const char* entity = nullptr;
    switch (c) {
      case '&': entity = "&amp;"; break;
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&apos;"; break;
      default: break;
    }
    if (entity != nullptr && xml) {
      std::size_t e = std::strlen(entity);
      std::memcpy(out + length, entity, e);
      length += static_cast<int>(e);
      ++shown;
      ++i;
      continue;
    }
    if (c < 0x80) {
      if (c >= 0x20 && c != 0x7F) {
        out[length++] = static_cast<char>(c);
        ++shown;
      }
      ++i;
      continue;
    }
    std::uint32_t code = 0;
    int sequence = Utf8Sequence(s + i, n - i, &code);
    if (sequence > 0) {
      bool control = code >= 0x80 && code <= 0x9F;
      bool non_character = code == 0xFFFE || code == 0xFFFF;
      if (!control && !non_character) {
        std::memcpy(out + length, s + i, static_cast<std::size_t>(sequence));
        length += sequence;
        ++shown;
      }
      i += static_cast<std::size_t>(sequence);
      continue;
    }
    length += PutUtf8(kCodePage437[c - 0x80], out + length);
    ++shown;
    ++i;
  }
  *glyphs = shown;
  return length;
}

}  // namespace

int EscapeXmlText(std::string_view raw, char* out, int* glyphs) { return ShowText(raw, out, glyphs, true); }

int PlainText(std::string_view raw, char* out, int* glyphs) { return ShowText(raw, out, glyphs, false); }

}  // namespace plotsvg
