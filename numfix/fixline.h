// The repair that numfix applies to every line it copies.
#pragma once

#include "textnum/shorttext.h"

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
// Steps 4, 5 and 6 each cut their result at 255 characters, so a cut in an
// early step can hide the "." that a later step looks for. Only the first
// and the last character are looked at: a bare point inside the line or a
// second number on it is left as it is.
//
//   "   .25"  -> "0.25"       "-7."   -> "-7.0"      "  - .5" -> "-0.5"
//   "+ 3"     -> "+3"         "."     -> "0.0"       "-."     -> "-0.0"
//   "-+5"     -> "+5"         "+-5"   -> "+-5"       "--.5"   -> "--.5"
//   "1.5 2."  -> "1.5 2.0"    ".5 .5" -> "0.5 .5"    "5. "    -> "5. "
//   "   "     -> ""           "\t.5"  -> "\t.5"
// Longest result: 255 characters. line and fixed may be the same object.
void FixNumberLine(const textnum::ShortText& line, textnum::ShortText& fixed);

}  // namespace numfix
