// The long-option parser of the C library behind NextOption (see
// longopts.h).
#include "platform/longopts.h"

#include <getopt.h>

#include <cstdio>

namespace platform {
namespace {

constexpr int kMostOptions = 32;

}  // namespace

void StartOptions() {
  optind = 0;  // 0: the parser starts again and reads its settings anew
  opterr = 0;
}

OptionStep NextOption(int argc, char** argv, const char* short_options, const LongOption* options, int count,
                      int* rest) {
  // "-": operands come back in order as code 1 (whatever POSIXLY_CORRECT
  // says); ":": a missing value is told apart from an unknown option.
  char shorts[64];
  std::snprintf(shorts, sizeof shorts, "-:%s", short_options);
  struct option table[kMostOptions + 1] = {};
  if (count > kMostOptions) count = kMostOptions;
  for (int i = 0; i < count; ++i) {
    table[i].name = options[i].name;
    table[i].has_arg = options[i].has_value ? required_argument : no_argument;
    table[i].flag = nullptr;
    table[i].val = 256 + i;
  }
  int index = -1;
  const int found = getopt_long(argc, argv, shorts, table, &index);
  *rest = optind;
  OptionStep step;
  if (found == -1) return step;
  if (found == 1) {
    step.code = kOperand;
    step.text = optarg;
  } else if (found >= 256 && found < 256 + count) {
    step.code = options[found - 256].code;
    step.text = optarg;
  } else if (found == ':') {
    step.code = kMissingValue;
    step.text = argv[optind - 1];
  } else if (found == '?') {
    step.code = kUnknownOption;
    if (optopt != 0) {
      step.letter = static_cast<char>(optopt);
    } else {
      step.text = argv[optind - 1];
    }
  } else {
    step.code = found;  // a short option
  }
  return step;
}

}  // namespace platform
