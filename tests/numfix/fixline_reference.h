// The line repair done literally, one step at a time on a string, as a
// second opinion on numfix::FixNumberLine (which works with offsets and a
// single copy) and numfix::LineRepair (which works on pieces). Used by the
// unit tests and the fuzz targets.
#pragma once

#include <string>
#include <string_view>

namespace numfix_test {

inline std::string FixNumberLineStepByStep(std::string_view text) {
  std::string line(text);
  std::string prefix;
  auto remove_leading_blanks = [&line] {
    while (!line.empty() && line[0] == ' ') line.erase(0, 1);
  };
  remove_leading_blanks();
  if (!line.empty() && line[0] == '-') {
    prefix = "-";
    line.erase(0, 1);
    remove_leading_blanks();
  }
  if (!line.empty() && line[0] == '+') {
    prefix = "+";
    line.erase(0, 1);
    remove_leading_blanks();
  }
  if (!line.empty() && line[0] == '.') line.insert(0, "0");
  if (!line.empty() && line.back() == '.') line += "0";
  return prefix + line;
}

}  // namespace numfix_test
