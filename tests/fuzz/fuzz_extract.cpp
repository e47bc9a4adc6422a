// Fuzz target: any bytes as one data line (cut at 255 like a read line).
// ExtractNumber must agree with the literal step-by-step extraction, only
// remove characters from the front of the line, leave it at a character that
// cannot belong to a number, and give error 0 exactly when the value is not
// the failure pattern. A value beyond the double range ends the iteration
// through the termination hook (run-time error 205).

#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plotfile/extract.h"
#include "tests/plotfile/extract_reference.h"
#include "runtime/termination.h"
#include "tests/support/fuzz_files.h"

namespace {

std::jmp_buf g_ended;
int g_exit_code = 0;

void OnTermination(int exit_code) {
  g_exit_code = exit_code;
  std::longjmp(g_ended, 1);
}

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime::SetTerminationHook(OnTermination);
  // The run-time error line goes to standard output: keep it out of the log.
  fuzzsupport::QuietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static textnum::ShortText original;
  static textnum::ShortText line;
  original.Assign(std::string_view(reinterpret_cast<const char*>(data), size));
  line = original;
  static plotfile_test::ReferenceExtraction expected;
  expected = plotfile_test::ExtractNumberStepByStep(original);

  if (setjmp(g_ended) != 0) {
    // Only the store of a value beyond the double range may end the program.
    if (g_exit_code != 205 || expected.error != 0 || std::fabs(expected.value) <= 0x1.fffffffffffffp1023L) {
      std::abort();
    }
    return 0;
  }
  std::int16_t error = -1;
  double value = plotfile::ExtractNumber(line, error);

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
