// How a call ended, as one value. Libraries return it, or carry it in their
// results, and never end the process themselves; a program turns it into its
// exit in one place (runtime::EndRun, runtime/termination.h).
//
// The four ways:
//   done           the call did its work; the run goes on
//   refused        the run ends with an exit code and, first, a message on
//                  the console (its lines split by "\n", without the last
//                  line end, which the end writes; empty: nothing written)
//   runtime error  the run ends with the line "Runtime error NNN at SSSS:OOOO."
//                  and exit code NNN: the number and the code address where
//                  the error was found (at the caller of the library call
//                  that reports it, taken with __builtin_return_address)
//   break          the break key (Ctrl-C) was read: "^C" and exit code 255;
//                  the address is where it was read, for a failed write that
//                  the end reports in its place
//
// Examples, as EndRun ends them:
//   Outcome::Done()                          -> the caller goes on
//   Outcome::Refused(1, "\nThe data file specifies more than the allowed 16 icon specifiers.")
//                                            -> "\nThe data file ... specifiers.\n", exit 1
//   Outcome::Refused(0, {})                  -> nothing written, exit 0
//   Outcome::RuntimeError(106, a)            -> "Runtime error 106 at SSSS:OOOO.\n", exit 106
//   Outcome::RuntimeError(261, a)            -> "Runtime error 005 at ...", exit 5 (low 8 bits)
//   Outcome::Break(a)                        -> "^C\n", exit 255
// A write that failed earlier and is still pending turns every one of the
// ending outcomes into its own run-time error (runtime/termination.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace runtime {

struct [[nodiscard]] Outcome {
  enum class Kind : std::uint8_t { kDone, kRefused, kRuntimeError, kBreak };

  Kind kind = Kind::kDone;
  // refused: the exit code; runtime error: the error number (2.. a DOS
  // error, 106 an invalid number, 205 out of range, ...); break: 255.
  int code = 0;
  // runtime error and break: the code address it is located at (0: not yet
  // located; Located fills it in).
  std::uintptr_t address = 0;
  // refused: the console text written before the end. It must outlive the
  // run (a constant).
  std::string_view message;

  static constexpr Outcome Done() { return {}; }
  static constexpr Outcome Refused(int exit_code, std::string_view text) {
    return {Kind::kRefused, exit_code, 0, text};
  }
  static constexpr Outcome RuntimeError(int number, std::uintptr_t where = 0) {
    return {Kind::kRuntimeError, number, where, {}};
  }
  static constexpr Outcome Break(std::uintptr_t where = 0) { return {Kind::kBreak, 255, where, {}}; }

  constexpr bool done() const { return kind == Kind::kDone; }
  constexpr bool ends() const { return kind != Kind::kDone; }

  // The same outcome, with an address that is not yet set taken as where.
  constexpr Outcome Located(std::uintptr_t where) const {
    Outcome located = *this;
    if (located.address == 0 && (kind == Kind::kRuntimeError || kind == Kind::kBreak)) located.address = where;
    return located;
  }
};

// The code address right behind the call of the function that uses it: the
// place a run-time error is located at. The function must not be inlined.
#define RUNTIME_CALLER_ADDRESS() (reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)))

}  // namespace runtime
