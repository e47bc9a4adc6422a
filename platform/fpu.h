// The floating-point unit: trapping exceptions and masked sections. On
// x86-64 they drive the x87 and SSE units; elsewhere no unit traps and the
// calls do nothing (the arithmetic there is the software one, whose flags
// its callers test).
#pragma once

#include <cstdint>

namespace platform {

// Called from the SIGFPE handler with 207 (invalid), 200 (division by zero)
// or 205 (overflow) and the address of the faulting instruction. Must not return.
using FpFaultHandler = void (*)(int error_number, std::uintptr_t address);

// Unmasks invalid operation, division by zero and overflow (x87 and SSE),
// keeps underflow and precision masked, sets extended precision and round to
// nearest, and installs the SIGFPE handler.
void EnableFpTraps(FpFaultHandler handler);

// A section with every exception masked. MaskFpExceptions returns the
// caller's control settings; RestoreFpExceptions clears the flags raised
// meanwhile and brings the settings back. Not cheap: a pair costs tens of
// nanoseconds, a few hundred when it changes the masks of armed traps, so a
// loop runs inside one section rather than switching for every number.
struct FpState {
  std::uint16_t x87_control;
  std::uint32_t mxcsr;
};
FpState MaskFpExceptions();
void RestoreFpExceptions(const FpState& saved);

// Clears the exception flags of the x87 and SSE units. Both are read, and a
// register is written only when a flag is up (reading is cheap, writing not).
void ClearFpFlags();

namespace detail {
// How many sections are open (the program has one thread; the FP trap
// handler ends the process).
extern int g_masked_sections;
}  // namespace detail

// The same section as a scope: every exception masked (with extended
// precision and round to nearest) from construction, the caller's settings
// back, flags cleared, at destruction. One section around a loop of masked
// work costs one switch in place of one per call:
//   { platform::MaskedFpSection masked;  for (...) { /* a curve's points */ } }
// A section opened inside another switches nothing: everything is masked
// already, and the outermost one's end clears the flags and brings the
// settings back. Leaving it by a halt that ends the process needs no
// restoring.
class MaskedFpSection {
 public:
  MaskedFpSection() {
    if (detail::g_masked_sections++ == 0) saved_ = MaskFpExceptions();
  }
  ~MaskedFpSection() {
    if (--detail::g_masked_sections == 0) RestoreFpExceptions(saved_);
  }
  MaskedFpSection(const MaskedFpSection&) = delete;
  MaskedFpSection& operator=(const MaskedFpSection&) = delete;

 private:
  FpState saved_{};
};

}  // namespace platform
