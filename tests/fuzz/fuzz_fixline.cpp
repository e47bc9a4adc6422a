// Fuzz target: any bytes as one line (cut at 255 like a read line). The
// repair must agree with the literal steps, keep within 255 characters, and
// leave a repaired line unchanged when repaired again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "numfix/fixline.h"
#include "tests/numfix/fixline_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const textnum::ShortText line(std::string_view(reinterpret_cast<const char*>(data), size));
  textnum::ShortText fixed;
  numfix::FixNumberLine(line, fixed);
  if (fixed.view() != numfix_test::FixNumberLineStepByStep(line).view()) std::abort();

  textnum::ShortText again;
  numfix::FixNumberLine(fixed, again);
  if (again.view() != fixed.view()) std::abort();

  textnum::ShortText in_place = line;
  numfix::FixNumberLine(in_place, in_place);
  if (in_place.view() != fixed.view()) std::abort();
  return 0;
}
