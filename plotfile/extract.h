// The first number of a plot file data line.
#pragma once

#include <cstdint>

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

}  // namespace plotfile
