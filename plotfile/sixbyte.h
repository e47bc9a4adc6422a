// Six-byte reals (40 significant bits) and the base-10 logarithm computed in
// their precision.
#pragma once

#include <cstdint>

#include "runtime/outcome.h"
#include "textnum/extended_arith.h"

namespace plotfile {

// Byte 0: exponent biased by 129 (0: the value is zero); bytes 1..5: the 39
// fraction bits, least significant first; bit 7 of byte 5: the sign.
struct SixByteReal {
  std::uint8_t bytes[6] = {0, 0, 0, 0, 0, 0};
};

// Exact widening; exponent byte 0 gives +0 whatever the other bytes hold.
//   WidenSixByte(81 00 00 00 00 00)   -> 1 (bits 3FFF:8000000000000000)
//   WidenSixByte(00 12 34 56 78 9A)   -> +0
textnum::Extended WidenSixByte(SixByteReal value);

// log10(x) as ln(x) / Ln10 with the stored Ln10 (82 AA DD 8D 5D 13), rounded
// to six bytes; ln(x) is the extended value nearest the exact logarithm: TryLog10Real(10) is 1 + 2^-39, of 100 2 + 2^-38, of 2
// 0.30102999566452126... (0x1.34413509fap-2), of 1 exactly 0. x = 0 is
// run-time error 207 (200 in the software arithmetic); x < 0 is 207.
// (TryLog10Real, below.)

// The logarithm of a data value's magnitude in six-byte steps, in one call:
// the widened TryLog10Real of the narrowed |v| as a double (exact:
// 40 significant bits), with the same run-time errors at the same steps
// (205 from 2^127 - 2^86 up; 207, 200 in the software arithmetic, for a
// magnitude below 2^-128, which rounds to six zero bytes).
// The outcome is located at the caller.
//   100 -> {2 + 2^-38}   -100 -> {2 + 2^-38}   1 -> {0}   0 -> {0, run-time error 207}
struct MagnitudeLog {
  double value = 0.0;
  runtime::Outcome outcome;
};
MagnitudeLog TryLog10OfMagnitude(double v);

// TryLog10OfMagnitude's short way for a positive x of 40 significant bits
// in [2^-128, 2^127), x != 1 (false for any other x): the logarithm in
// double precision with a bound on its error, and true with the six-byte
// result (as a double) when the bound proves it to be the exact steps'
// result; false, about 11 times in 8192, when the result lies too near the
// midpoint between two six-byte values to tell.
//   100 -> true, 2 + 2^-38;  0.5 -> true, the steps' -0.30102999566...;
//   1 -> false;  3 + 2^-50 (more than 40 bits) -> false
bool FastLog10Of40Bits(double x, double* log);

// Rounds to 40 bits: the top 40 significand bits plus the first bit dropped
// (ties away from zero). Magnitudes below 2^-128 give six zero bytes; from
// 2^127 - 2^86 up (and infinities, NaNs) run-time error 205 in outcome
// (value six zero bytes, the error located at the caller). Reads the bits only: no floating-point flag.
//   1            -> 81 00 00 00 00 00     0.1 -> 7D CD CC CC CC 4C
//   1 + 2^-40    -> 81 01 00 00 00 00     (the tie goes away from zero)
//   -0, 2^-129   -> 00 00 00 00 00 00     2^-128 -> 01 00 00 00 00 00
//   (2 - 2^-39) * 2^126 -> FF FF FF FF FF 7F, the largest
//   2^127, a NaN -> run-time error 205
struct SixByteResult {
  SixByteReal value;
  runtime::Outcome outcome;
};
SixByteResult NarrowToSixByte(textnum::Extended value);

// The logarithm as a value: the result, or the run-time error in outcome
// (value six zero bytes), located at the caller.
//   TryLog10Real(0)  -> 207 (200 in the software arithmetic)
//   TryLog10Real(-1) -> 207
SixByteResult TryLog10Real(SixByteReal x);

}  // namespace plotfile
