// x87 and SSE exception control. The x87 control word: bit 0 invalid mask,
// bit 1 denormal mask, bit 2 zero-divide mask, bit 3 overflow mask, bit 4
// underflow mask, bit 5 precision mask, bits 8-9 precision (11 = 64-bit
// significand), bits 10-11 rounding (00 = nearest). MXCSR: flags in bits
// 0-5, masks in bits 7-12 in the same order. On other machines there is
// no such unit: the programs compute in the software extended arithmetic,
// which raises flags instead of trapping, so arming, masking and clearing
// do nothing there.
#include "platform/fpu.h"

#include <csignal>

#include "platform/machine.h"

namespace platform {

namespace detail {
int g_masked_sections = 0;
}  // namespace detail

#if defined(__x86_64__)
namespace {

using machine::ClearX87Flags;
using machine::LoadMxcsr;
using machine::LoadX87Control;
using machine::ReadMxcsr;
using machine::ReadX87Control;

FpFaultHandler g_handler = nullptr;

constexpr std::uint16_t kX87AllMasks = 0x003F;
constexpr std::uint16_t kX87PrecisionExtended = 0x0300;
constexpr std::uint16_t kX87RoundingBits = 0x0C00;
constexpr std::uint16_t kX87TrapMasks = 0x0001 | 0x0004 | 0x0008;  // invalid, zero-divide, overflow
constexpr std::uint32_t kSseAllMasks = 0x1F80;
constexpr std::uint32_t kSseFlags = 0x003F;
constexpr std::uint32_t kSseTrapMasks = 0x0080 | 0x0200 | 0x0400;

// The number follows from the exceptions present: invalid operation 207,
// else division by zero 200, else overflow 205 (the kernel reports them in
// that order of priority).
void OnFloatingPointError(int, siginfo_t* info, void*) {
  int number = 207;
  switch (info->si_code) {
    case FPE_FLTINV: number = 207; break;
    case FPE_FLTDIV:
    case FPE_INTDIV: number = 200; break;
    case FPE_FLTOVF:
    case FPE_INTOVF: number = 205; break;
    default: number = 207; break;
  }
  ClearX87Flags();
  LoadMxcsr((ReadMxcsr() & ~kSseFlags) | kSseAllMasks);
  LoadX87Control(ReadX87Control() | kX87AllMasks);
  if (g_handler != nullptr) g_handler(number, reinterpret_cast<std::uintptr_t>(info->si_addr));
  std::signal(SIGFPE, SIG_DFL);
  std::raise(SIGFPE);
}

}  // namespace

void EnableFpTraps(FpFaultHandler handler) {
  g_handler = handler;
  struct sigaction sa {};
  sa.sa_sigaction = OnFloatingPointError;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_SIGINFO;
  sigaction(SIGFPE, &sa, nullptr);

  ClearX87Flags();
  std::uint16_t cw = ReadX87Control();
  cw = static_cast<std::uint16_t>((cw | kX87AllMasks | kX87PrecisionExtended) & ~kX87RoundingBits);
  cw = static_cast<std::uint16_t>(cw & ~kX87TrapMasks);
  LoadX87Control(cw);
  std::uint32_t m = ReadMxcsr() & ~kSseFlags;
  m = (m | kSseAllMasks) & ~kSseTrapMasks & ~0x6000u;  // round to nearest
  LoadMxcsr(m);
}

FpState MaskFpExceptions() {
  FpState saved{ReadX87Control(), ReadMxcsr()};
  std::uint16_t cw = static_cast<std::uint16_t>(
      (saved.x87_control | kX87AllMasks | kX87PrecisionExtended) & ~kX87RoundingBits);
  LoadX87Control(cw);
  LoadMxcsr(saved.mxcsr | kSseAllMasks);
  return saved;
}

void RestoreFpExceptions(const FpState& saved) {
  ClearX87Flags();
  LoadMxcsr(saved.mxcsr & ~kSseFlags);
  LoadX87Control(saved.x87_control);
}

void ClearFpFlags() {
  constexpr std::uint16_t kX87Flags = 0x00FF;  // the six flags, stack fault, error summary
  if ((machine::ReadX87Status() & kX87Flags) != 0) ClearX87Flags();
  const std::uint32_t m = ReadMxcsr();
  if ((m & kSseFlags) != 0) LoadMxcsr(m & ~kSseFlags);
}

#else

void EnableFpTraps(FpFaultHandler) {}
FpState MaskFpExceptions() { return {}; }
void RestoreFpExceptions(const FpState&) {}
void ClearFpFlags() {}

#endif

}  // namespace platform
