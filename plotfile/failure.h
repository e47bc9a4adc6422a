// What a plotfile call gives back in place of ending the program. Every call
// that can end the program has a value form (Try...) that returns a Failure,
// and a halting form, the same name without Try, that calls it and ends the
// program as the Failure says (EndWith): the programs keep their endings byte for byte,
// and a caller that must not end (plotsvg, a fuzz target) reads the value.
#pragma once

#include <cstdint>
#include <string_view>

namespace plotfile {

struct Failure {
  enum class Kind : std::uint8_t { kNone, kRuntimeError, kRejected };
  Kind kind = Kind::kNone;
  // The run-time error number (106 an invalid number, 205 a real out of
  // range, 203 no memory, 207 / 200 the logarithm, a DOS error), or the
  // exit code 1 of a rejected file.
  int number = 0;
  // A rejection's console text, its lines split by "\n" (the last line end
  // is not in it); empty for a run-time error, whose line is
  // "Runtime error NNN at SSSS:OOOO.".
  std::string_view message;

  bool failed() const { return kind != Kind::kNone; }
  static Failure RuntimeError(int number) { return {Kind::kRuntimeError, number, {}}; }
  static Failure Rejected(std::string_view message) { return {Kind::kRejected, 1, message}; }
};

// The halting forms' ending: a rejection writes its message and a line end
// to the console and ends with exit code 1; a run-time error ends with its
// line, located at the caller of EndWith (so each halting form raises at its
// own place). Does nothing when nothing failed.
void EndWith(const Failure& failure);

}  // namespace plotfile
