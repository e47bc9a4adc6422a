// Command-line options the GNU way, through the C library's long-option
// parser: options anywhere among the operands, "--name=value" and
// "--name value", "--" ending the options, a lone "-" an operand.
#pragma once

namespace platform {

// A long option: its name without the dashes, whether it takes a value,
// and the code NextOption returns for it.
struct LongOption {
  const char* name;
  bool has_value;
  int code;
};

inline constexpr int kOptionsEnd = -1;      // no more options: the operands after "--" follow
inline constexpr int kOperand = -2;         // an operand (text: the word)
inline constexpr int kUnknownOption = -3;   // text: the word as given
inline constexpr int kMissingValue = -4;    // text: the option's word

struct OptionStep {
  int code = kOptionsEnd;
  const char* text = nullptr;  // the option's value, the operand or the word
  char letter = 0;             // an unknown short option's letter (text: null)
};

// Scans argv from the start: each call gives the next option or operand in
// the order of the words, until kOptionsEnd; then argv[*rest] up to argc
// are the words after "--", every one an operand. The short options are
// the letters of short_options that take no value ("h"). One scan at a
// time (the parser's state is the C library's): StartOptions begins one.
// The parser prints nothing; the environment does not change its order.
//   plotsvg --format png in.dat -- -x.svg
//     -> (format, "png"), (kOperand, "in.dat"), kOptionsEnd, *rest at "-x.svg"
void StartOptions();
OptionStep NextOption(int argc, char** argv, const char* short_options, const LongOption* options, int count,
                      int* rest);

}  // namespace platform
