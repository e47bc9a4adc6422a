// The line repair done literally, one step at a time on a ShortText, as a
// second opinion on numfix::FixNumberLine (which works with offsets and a
// single copy). Used by the unit test and the fuzz target.
#pragma once

#include "textnum/shorttext.h"

namespace numfix_test {

inline textnum::ShortText FixNumberLineStepByStep(textnum::ShortText line) {
  textnum::ShortText prefix;
  auto remove_leading_blanks = [&line] {
    while (!line.empty() && line[0] == ' ') line.Erase(0, 1);
  };
  remove_leading_blanks();
  if (!line.empty() && line[0] == '-') {
    prefix.Assign("-");
    line.Erase(0, 1);
    remove_leading_blanks();
  }
  if (!line.empty() && line[0] == '+') {
    prefix.Assign("+");
    line.Erase(0, 1);
    remove_leading_blanks();
  }
  if (!line.empty() && line[0] == '.') line.Insert(0, "0");
  if (!line.empty() && line.back() == '.') line.Append("0");
  textnum::ShortText written = prefix;
  written.Append(line.view());
  return written;
}

}  // namespace numfix_test
