// The first number of a plot file data line.
#pragma once

#include <cstdint>

#include "plotfile/failure.h"
#include "textnum/shorttext.h"

namespace plotfile {

// Passes over what precedes the number, takes the longest run of number
// characters (+ - . digits E e), repairs [.5] -> 0.5, [-.5] -> -0.5 and a
// trailing exponent letter ([1.5e] -> 1.5E0), upper-cases, collapses "EE",
// and converts. The line keeps what followed the number; an empty line is
// the number 0. On failure error is the conversion's 1-based position and
// the result is the double with all 64 bits set. A value beyond the double
// range ends the program with run-time error 205.
//   "x=3.2e+01" -> 32, 0, line ""     "1,5" -> 1, 0, line ",5"
//   "1.2.3" -> failure, 4, line ""    "" -> 0, 0, line ""
double ExtractNumber(textnum::ShortText& line, std::int16_t& error);

// The value form: the same work on the line, and in place of the end of the
// program a value beyond the double range gives run-time error 205 in
// failure (value 0, position 0). position is ExtractNumber's error code.
//   "x=3.2e+01" -> {32, 0}          "1.2.3" -> {failure bits, 4}
//   "1e400"     -> 205, line ""     "-2.5e309 V" -> 205, line " V"
struct ExtractResult {
  double value = 0.0;
  std::int16_t position = 0;
  Failure failure;
};
ExtractResult TryExtractNumber(textnum::ShortText& line);

}  // namespace plotfile
