// Fuzz target: any bytes as one data line (cut at 255 like a read line).
// TryExtractNumber must agree with the literal step-by-step extraction, only
// remove characters from the front of the line, leave it at a character that
// cannot belong to a number, and give error 0 exactly when the value is not
// the failure pattern. A value beyond the double range comes back as
// run-time error 205, and only such a value.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plotfile/extract.h"
#include "tests/plotfile/extract_reference.h"

namespace {

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static textnum::ShortText original;
  static textnum::ShortText line;
  original.Assign(std::string_view(reinterpret_cast<const char*>(data), size));
  line = original;
  static plotfile_test::ReferenceExtraction expected;
  expected = plotfile_test::ExtractNumberStepByStep(original);

  const plotfile::ExtractResult result = plotfile::TryExtractNumber(line);
  const bool beyond_doubles = expected.error == 0 && std::fabs(expected.value) > 0x1.fffffffffffffp1023L;
  if (result.outcome.kind == runtime::Outcome::Kind::kRuntimeError) {
    // Only a value beyond the double range is a run-time error.
    if (result.outcome.code != 205 || !beyond_doubles) std::abort();
    if (line.view() != expected.rest.view()) std::abort();
    return 0;
  }
  // Done or refused, and refused exactly when there is a position.
  if (result.outcome.ends() != plotfile::HoldsNoNumber(result)) std::abort();
  const std::int16_t error = result.refused_at;
  if ((error != 0) != result.outcome.ends()) std::abort();
  const double value = result.value;

  std::string_view before = original.view();
  std::string_view after = line.view();
  if (after.size() > before.size() || before.substr(before.size() - after.size()) != after) std::abort();
  if (!after.empty() && IsNumberChar(after[0])) std::abort();
  bool failed = std::bit_cast<std::uint64_t>(value) == ~std::uint64_t{0};
  if ((error == 0) == failed) std::abort();
  if (error < 0 || error > 256) std::abort();
  if (error == 0 && std::isnan(value)) std::abort();

  if (error != static_cast<std::int16_t>(expected.error)) std::abort();
  if (after != expected.rest.view()) std::abort();
  if (error == 0 && value != static_cast<double>(expected.value)) std::abort();
  return 0;
}
