// The texts of a plot file as the picture shows them.
#pragma once

#include <string_view>

namespace plotsvg {

// Room for the XML text of any 255-byte text: an entity ("&quot;") is the
// longest replacement of one byte.
inline constexpr int kXmlTextCapacity = 6 * 255;

// Writes raw as XML character data into out (at least 6 * raw.size() bytes)
// and returns the length; *glyphs receives the number of characters shown.
// & < > " ' become entities; control characters (0-31, 127 and U+0080 to
// U+009F) and the non-characters U+FFFE and U+FFFF are dropped; valid UTF-8
// passes unchanged; every other byte above 127 is a character of the DOS
// code page 437 and is written in UTF-8.
//   "a&b<c"       -> "a&amp;b&lt;c"      (5 glyphs)
//   "x\ty"        -> "xy"
//   "\xC2\xB0C"   -> "\xC2\xB0C"         (UTF-8 degree sign kept; 2 glyphs)
//   "\xF8C"       -> "\xC2\xB0C"         (code page 437 degree sign)
int EscapeXmlText(std::string_view raw, char* out, int* glyphs);

// The same characters as plain UTF-8, without entities (out: at least
// 3 * raw.size() bytes), for a renderer that draws text itself.
//   "a&b<c" -> "a&b<c";  "\xF8C" -> "\xC2\xB0C"
int PlainText(std::string_view raw, char* out, int* glyphs);

}  // namespace plotsvg
