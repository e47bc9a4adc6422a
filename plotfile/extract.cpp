// The first number of a data line. Runs once per data value, so it works in
// the caller's line and a number buffer on the stack: no allocation, one
// memmove of the line, one pass over the number.
#include "plotfile/extract.h"

#include <bit>
#include <cmath>
#include <string_view>

#include "textnum/extended.h"
#include "textnum/parse.h"

namespace plotfile {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsStartChar(char c) { return IsDigit(c) || c == '+' || c == '-' || c == '.'; }
bool IsNumberChar(char c) { return IsStartChar(c) || c == 'E' || c == 'e'; }
bool IsExponentLetter(char c) { return c == 'E' || c == 'e'; }

// All 64 bits set: a quiet NaN with the sign bit set. Callers look at the
// outcome, never at this value.
constexpr std::uint64_t kFailureBits = ~std::uint64_t{0};

// A value whose store as a double overflows has no double: run-time
// error 205.
constexpr int kFloatingPointOverflow = 205;

// A line without a number: the caller says so in its own words.
constexpr runtime::Outcome kNoNumber = runtime::Outcome::Refused(1, {});

// The work of both forms, inlined into each: the halting form runs once per
// data value and keeps the speed it had as a single function.
[[gnu::always_inline]] inline ExtractResult Extract(textnum::ShortText& line) {
  ExtractResult result;

  // A line that is a plain decimal and nothing else (the usual data line)
  // is the number whole, with nothing to pass over or repair, and within
  // the double range: its value at once, and the line left empty.
  if (textnum::PlainDecimalToDouble(line.view(), &result.value)) {
    line.Clear();
    return result;
  }

  // An empty line is the number 0 (and comes back empty).
  if (line.empty()) line.Assign("0");

  // Pass over everything that cannot start a number. A point starts one
  // only when a digit follows it; a sign always does.
  const int length = line.size();
  int start = 0;
  while (start < length) {
    char c = line[start];
    if (c == '.') {
      if (start + 1 < length && IsDigit(line[start + 1])) break;
    } else if (IsStartChar(c)) {
      break;
    }
    ++start;
  }

  // The longest run of number characters.
  int stop = start;
  while (stop < length && IsNumberChar(line[stop])) ++stop;

  textnum::ShortText number;
  number.Assign(std::string_view(line.chars + start, stop - start));
  line.Erase(0, stop);

  // Repairs; a text pushed past 255 characters loses its last character.
  if (!number.empty()) {
    if (number[0] == '.') {
      number.Insert(0, "0");                                  // .5 -> 0.5
    } else if (number.size() >= 2 && number[0] == '-' && number[1] == '.') {
      number.Insert(0, "-");                                  // -.5 -> --.5
      number[1] = '0';                                        //     -> -0.5
    }
    if (IsExponentLetter(number.back())) number.Append('0');  // 1.5e -> 1.5e0
  }

  // Upper-case, and shrink every run of exponent letters to one letter (the
  // same as deleting the first E of the first "EE" until none is left).
  int kept = 0;
  for (int i = 0; i < number.size(); ++i) {
    char c = number[i] == 'e' ? 'E' : number[i];
    if (c == 'E' && kept > 0 && number[kept - 1] == 'E') continue;
    number[kept++] = c;
  }
  number.length = static_cast<std::uint8_t>(kept);

  textnum::Extended value;
  if (const std::uint16_t position = textnum::TextToReal(number.view(), &value); position != 0) {
    result.value = std::bit_cast<double>(kFailureBits);
    result.outcome = kNoNumber;
    result.refused_at = static_cast<std::int16_t>(position);
  } else if (const textnum::DoubleResult stored = textnum::ToDouble(value);
             (stored.flags & textnum::kFlagOverflow) != 0) {
    result.outcome = runtime::Outcome::RuntimeError(kFloatingPointOverflow);
  } else {
    result.value = stored.value;
  }
  return result;
}

}  // namespace

// Located at the caller: a value beyond the double range is run-time
// error 205 where the program asked for the number (a refusal has no place).
__attribute__((noinline)) ExtractResult TryExtractNumber(textnum::ShortText& line) {
  ExtractResult result = Extract(line);
  if (result.outcome.ends()) result.outcome = result.outcome.Located(RUNTIME_CALLER_ADDRESS());
  return result;
}

}  // namespace plotfile
