// The first number of a plot file data line.
#pragma once

#include <cstdint>

#include "runtime/outcome.h"
#include "textnum/shorttext.h"

namespace plotfile {

// Passes over what precedes the number, takes the longest run of number
// characters (+ - . digits E e), repairs [.5] -> 0.5, [-.5] -> -0.5 and a
// trailing exponent letter ([1.5e] -> 1.5E0), upper-cases, collapses "EE",
// and converts. The line keeps what followed the number; an empty line is
// the number 0. How it ended is the outcome, the one thing a caller tests:
//   done                 value is the number
//   refused, 1, silent   the line holds no number: the caller writes its
//                        own message; refused_at is the 1-based position
//                        where the conversion stopped, value has all 64
//                        bits set
//   run-time error 205   a value beyond the double range, located at the
//                        caller (value 0)
//   "x=3.2e+01" -> done, 32, line ""            "1,5" -> done, 1, line ",5"
//   "1.2.3"     -> refused at 4, line ""        ""    -> done, 0, line ""
//   "1e400"     -> 205, line ""                 "-2.5e309 V" -> 205, line " V"
struct ExtractResult {
  double value = 0.0;
  runtime::Outcome outcome;
  std::int16_t refused_at = 0;  // 0 unless refused
};
inline bool HoldsNoNumber(const ExtractResult& result) {
  return result.outcome.kind == runtime::Outcome::Kind::kRefused;
}
ExtractResult TryExtractNumber(textnum::ShortText& line);

}  // namespace plotfile
