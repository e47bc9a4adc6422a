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

// The steps of the extraction, each inlined into Extract: it runs for every
// data value that is not a plain decimal alone, so its steps keep the
// instructions of one function.

// Step 1: where the number starts. Everything that cannot start a number
// is passed over; a point starts one only when a digit follows it, a sign
// always does.
[[gnu::always_inline]] inline int NumberStart(const textnum::ShortText& line) {
  const int length = line.size();
  int start = 0;
  while (start < length) {
    const char c = line[start];
    if (c == '.') {
      if (start + 1 < length && IsDigit(line[start + 1])) break;
    } else if (IsStartChar(c)) {
      break;
    }
    ++start;
  }
  return start;
}

// Step 2: the longest run of number characters from start, taken out of
// the line into number; the line keeps what followed it.
[[gnu::always_inline]] inline void TakeNumber(textnum::ShortText& line, int start, textnum::ShortText& number) {
  const int length = line.size();
  int stop = start;
  while (stop < length && IsNumberChar(line[stop])) ++stop;
  number.Assign(std::string_view(line.chars + start, static_cast<std::size_t>(stop - start)));
  line.Erase(0, stop);
}

// Step 3: the repairs; a text pushed past 255 characters loses its last
// character.
[[gnu::always_inline]] inline void Repair(textnum::ShortText& number) {
  if (number.empty()) return;
  if (number[0] == '.') {
    number.Insert(0, "0");                                  // .5 -> 0.5
  } else if (number.size() >= 2 && number[0] == '-' && number[1] == '.') {
    number.Insert(0, "-");                                  // -.5 -> --.5
    number[1] = '0';                                        //     -> -0.5
  }
  if (IsExponentLetter(number.back())) number.Append('0');  // 1.5e -> 1.5e0
}

// Step 4: upper-case, and shrink every run of exponent letters to one
// letter (the same as deleting the first E of the first "EE" until none is
// left).
[[gnu::always_inline]] inline void UpperCaseOneExponentLetter(textnum::ShortText& number) {
  int kept = 0;
  for (int i = 0; i < number.size(); ++i) {
    const char c = number[i] == 'e' ? 'E' : number[i];
    if (c == 'E' && kept > 0 && number[kept - 1] == 'E') continue;
    number[kept++] = c;
  }
  number.length = static_cast<std::uint8_t>(kept);
}

// Step 5: the conversion, and the store to a double.
[[gnu::always_inline]] inline void Convert(const textnum::ShortText& number, ExtractResult& result) {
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
}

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
  textnum::ShortText number;
  TakeNumber(line, NumberStart(line), number);
  Repair(number);
  UpperCaseOneExponentLetter(number);
  Convert(number, result);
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
