// The number extraction done literally, one character at a time: deletes
// from the front of the line one by one, repairs with insertions, and
// removes "EE" occurrences one at a time. Slow, obviously right; the
// library's single-pass version must agree with it on every line.
#pragma once

#include <cstdint>
#include <string_view>

#include "tests/support/x87.h"
#include "textnum/shorttext.h"

namespace plotfile_test {

struct ReferenceExtraction {
  textnum::ShortText number;  // the text that is converted
  textnum::ShortText rest;    // the line afterwards
  long double value = 0.0L;   // the conversion's value as the x87's long double (0 on failure)
  std::uint16_t error = 0;    // the conversion's code
};

inline ReferenceExtraction ExtractNumberStepByStep(textnum::ShortText line) {
  constexpr std::string_view kStart = "+-.0123456789";
  constexpr std::string_view kDigits = "0123456789";
  constexpr std::string_view kNumber = "+-.0123456789Ee";
  auto in = [](std::string_view set, char c) { return set.find(c) != std::string_view::npos; };

  ReferenceExtraction r;
  if (line.empty()) line.Assign("0");
  while (!line.empty()) {
    char c = line[0];
    bool pass = !in(kStart, c) || (c == '.' && (line.size() < 2 || !in(kDigits, line[1])));
    if (!pass) break;
    line.Erase(0, 1);
  }
  textnum::ShortText& n = r.number;
  while (!line.empty() && in(kNumber, line[0])) {
    n.Append(line[0]);
    line.Erase(0, 1);
  }
  if (!n.empty()) {
    if (n[0] == '.') {
      n.Insert(0, "0");
    } else if (n.size() >= 2 && n[0] == '-' && n[1] == '.') {
      n.Insert(0, "-");
      n.Erase(1, 1);
      n.Insert(1, "0");
    }
    if (n.back() == 'E' || n.back() == 'e') n.Insert(n.size(), "0");
  }
  for (int i = 0; i < n.size(); ++i) {
    if (n[i] == 'e') n[i] = 'E';
  }
  for (;;) {
    std::size_t at = n.view().find("EE");
    if (at == std::string_view::npos) break;
    n.Erase(static_cast<int>(at), 1);
  }
  r.error = x87::TextToReal(n.view(), &r.value);
  r.rest = line;
  return r;
}

}  // namespace plotfile_test
