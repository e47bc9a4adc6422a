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
// the number 0. A text that does not convert gives its 1-based position in
// position and the double with all 64 bits set; a value beyond the double
// range is run-time error 205 in outcome, located at the caller (value 0,
// position 0).
//   "x=3.2e+01" -> {32, 0}, line ""             "1,5" -> {1, 0}, line ",5"
//   "1.2.3"     -> {failure bits, 4}, line ""   ""    -> {0, 0}, line ""
//   "1e400"     -> 205, line ""                 "-2.5e309 V" -> 205, line " V"
struct ExtractResult {
  double value = 0.0;
  std::int16_t position = 0;
  runtime::Outcome outcome;
};
ExtractResult TryExtractNumber(textnum::ShortText& line);

}  // namespace plotfile
