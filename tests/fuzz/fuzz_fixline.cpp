// Fuzz target: any bytes as one line, of any length. The repair must agree
// with the literal steps whole, in place and fed in pieces (the first byte
// chooses their size), grow by at most 2 characters, and leave a repaired
// line unchanged when repaired again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "numfix/fixline.h"
#include "tests/numfix/fixline_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t piece = data[0] % 40 + 1;
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string fixed = numfix::FixNumberLine(line);
  if (fixed != numfix_test::FixNumberLineStepByStep(line)) std::abort();
  if (fixed.size() > line.size() + 2) std::abort();

  if (numfix::FixNumberLine(fixed) != fixed) std::abort();

  const int length = static_cast<int>(line.size());
  std::string in_place(static_cast<std::size_t>(numfix::FixedLineRoom(length)), '#');
  in_place.replace(0, line.size(), line);
  in_place.resize(static_cast<std::size_t>(numfix::FixNumberLine(in_place.data(), length, length, in_place.data())));
  if (in_place != fixed) std::abort();

  std::string streamed;
  const auto write = [&streamed](std::string_view text) { streamed += text; };
  numfix::LineRepair repair;
  for (std::size_t at = 0; at < line.size(); at += piece) repair.Feed(line.substr(at, piece), write);
  repair.Finish(write);
  if (streamed != fixed) std::abort();
  return 0;
}
