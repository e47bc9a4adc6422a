// The x87 as the tests' reference on x86-64, where long double is its
// 80-bit extended value: the bridges between a long double and the software
// extended type (the same bits), the x87's own instructions for every
// operation of the software arithmetic, the x87 steps of the scaling by a
// power of ten, and the number-text calls on a long double, so that a test
// can compare the programs' arithmetic with what the machine computes.
//
// The instructions are one x87 instruction each on operands loaded from
// memory, between a clearing of the flags and a read of the status word,
// so the compiler can neither fold them nor choose another instruction.
// Run them inside an X87Settings scope: every exception masked, 64-bit
// precision, round to nearest (the settings the programs run with, their
// traps aside).
#pragma once

#if !defined(__x86_64__)
#error "tests/support/x87.h is the x86-64 reference: build its tests on x86-64 only"
#endif

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "textnum/elementary.h"
#include "textnum/extended.h"
#include "textnum/extended_arith.h"
#include "textnum/format.h"
#include "textnum/parse.h"

static_assert(std::numeric_limits<long double>::digits == 64,
              "the bridges below read long double as the x87 80-bit format");

namespace x87 {

// The bits of a long double and back (the padding bytes above them zero).
inline textnum::ExtendedBits BitsOf(long double value) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &value, sizeof value);
  textnum::ExtendedBits bits;
  std::memcpy(&bits.significand, raw, 8);
  std::memcpy(&bits.sign_exponent, raw + 8, 2);
  return bits;
}
inline long double FromBits(textnum::ExtendedBits bits) {
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &bits.significand, 8);
  std::memcpy(raw + 8, &bits.sign_exponent, 2);
  long double value;
  std::memcpy(&value, raw, sizeof value);
  return value;
}
inline long double Ld(textnum::Extended x) { return FromBits(x.Bits()); }
inline textnum::Extended Ex(long double x) { return textnum::Extended::FromBits(BitsOf(x)); }

// textnum::kDoubleOverflowBits as a long double: the smallest magnitude
// that rounds to infinity when stored as a double.
inline constexpr long double kDoubleOverflow = 0x1.fffffffffffff8p+1023L;

// A barrier for a value crossing a mode switch: the value is taken as
// computed before this point and as unknown after it, so the compiler can
// neither move its arithmetic across nor fold it. It stays on the x87 stack.
inline void PinOnX87Stack(long double& x) { asm volatile("" : "+t"(x) : : "memory"); }

// x * 10^n on the x87 with the caller's settings, each step rounded: one
// multiplication or division by 10^4096 when |n| > 4096, then the exact
// 10^(|n| mod 8) times the powers 10^(8 * 2^k) for the set bits of
// |n| div 8, applied to x by one multiplication (n > 0) or division
// (n < 0). textnum::ScaleByPowerOfTen does these steps in software.
inline long double ScaleByPowerOfTen(long double x, int n) {
  // The exact powers 10^0 .. 10^7, and the extended values nearest to
  // 10^(8 * 2^k), k = 0 .. 9 (10^8 and 10^16 exact).
  static constexpr long double kSmallPowers[8] = {1.0L,     10.0L,     100.0L,     1000.0L,
                                                  10000.0L, 100000.0L, 1000000.0L, 10000000.0L};
  static constexpr long double kBigPowers[10] = {
      0x5f5e100p0L,               // 10^8
      0x2386f26fc10000p0L,        // 10^16
      0x9dc5ada82b70b59ep43L,     // 10^32
      0xc2781f49ffcfa6d5p149L,    // 10^64
      0x93ba47c980e98ce0p362L,    // 10^128
      0xaa7eebfb9df9de8ep787L,    // 10^256
      0xe319a0aea60e91c7p1637L,   // 10^512
      0xc976758681750c17p3338L,   // 10^1024
      0x9e8b3b5dc53d5de5p6740L,   // 10^2048
      0xc46052028a20979bp13543L,  // 10^4096
  };
  constexpr long double kTenToThe4096 = kBigPowers[9];
  if (n > 4096) {
    x = x * kTenToThe4096;
    n -= 4096;
  } else if (n < -4096) {
    x = x / kTenToThe4096;
    n += 4096;
  }
  if (n == 0) return x;
  unsigned a = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  long double p = kSmallPowers[a & 7u];
  unsigned bits = a >> 3;
  for (int k = 0; bits != 0; ++k, bits >>= 1) {
    if ((bits & 1u) == 0) continue;
    // 10^8192 and beyond (an n far outside the callers' 16-bit range): the
    // square of 10^4096, an infinity.
    p = k < 10 ? p * kBigPowers[k] : p * kTenToThe4096 * kTenToThe4096;
  }
  return n > 0 ? x * p : x / p;
}

// The programs' number texts and elementary functions on a long double's
// bits: the same results as on the Extended with those bits.
inline void RealToDigits(long double x, char digits[18], int* exponent) {
  textnum::RealToDigits(Ex(x), digits, exponent);
}
inline int FormatReal(long double value, int width, int decimals, char* out) {
  return textnum::FormatReal(Ex(value), width, decimals, out);
}
inline std::uint16_t TextToReal(std::string_view text, long double* value) {
  textnum::Extended x;
  const std::uint16_t position = textnum::TextToReal(text, &x);
  *value = Ld(x);
  return position;
}
inline bool PlainDecimalToReal(std::string_view text, long double* value) {
  textnum::Extended x;
  if (!textnum::PlainDecimalToReal(text, &x)) return false;
  *value = Ld(x);
  return true;
}
inline long double SinExtended(long double x) { return Ld(textnum::Sin(Ex(x))); }
inline long double CosExtended(long double x) { return Ld(textnum::Cos(Ex(x))); }
inline long double LogExtended(long double x) { return Ld(textnum::Log(Ex(x))); }

// The five flags of the status word that the software arithmetic returns
// (the denormal-operand flag, bit 1, is not one of them).
inline constexpr std::uint16_t kFlagMask = 0x3D;

// The control word (fnstcw / fldcw) and the clearing of the flags (fnclex).
inline std::uint16_t ReadControl() {
  std::uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
inline void LoadControl(std::uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw) : "memory"); }
inline void ClearFlags() { asm volatile("fnclex" : : : "memory"); }

class X87Settings {
 public:
  X87Settings() : saved_(ReadControl()) { LoadControl(0x037F); }
  ~X87Settings() {
    ClearFlags();
    LoadControl(saved_);
  }
  X87Settings(const X87Settings&) = delete;
  X87Settings& operator=(const X87Settings&) = delete;

 private:
  std::uint16_t saved_;
};

struct Result {
  textnum::Extended value;
  std::uint8_t flags;
};

inline Result Out(long double r, std::uint16_t sw) {
  return {Ex(r), static_cast<std::uint8_t>(sw & kFlagMask)};
}

// a op b with a in st(0) and b in st(1); the popping form leaves the result
// in st(1)'s place. (AT&T's fsubp and fdivp are Intel's fsubrp and fdivrp:
// st(1) = st(0) - st(1), that is a - b.)
#define X87_BINARY(name, insn)                                                           \
  inline Result name(textnum::Extended a, textnum::Extended b) {                         \
    const long double la = Ld(a), lb = Ld(b);                                            \
    long double r;                                                                       \
    std::uint16_t sw;                                                                    \
    asm volatile("fldt %[b]\n\tfldt %[a]\n\tfnclex\n\t" insn "\n\tfnstsw %[sw]\n\tfstpt %[r]" \
                 : [r] "=m"(r), [sw] "=m"(sw)                                            \
                 : [a] "m"(la), [b] "m"(lb)                                              \
                 : "memory");                                                            \
    return Out(r, sw);                                                                   \
  }
X87_BINARY(Add, "faddp")
X87_BINARY(Subtract, "fsubp")
X87_BINARY(Multiply, "fmulp")
X87_BINARY(Divide, "fdivp")
#undef X87_BINARY

// fcomip (the compiler's <, <=, >, >=) or fucomip (==, !=) of a with b.
struct Compared {
  textnum::Relation relation;
  std::uint8_t flags;
};
#define X87_COMPARE(name, insn)                                                                       \
  inline Compared name(textnum::Extended a, textnum::Extended b) {                                    \
    const long double la = Ld(a), lb = Ld(b);                                                         \
    std::uint16_t sw;                                                                                 \
    std::uint8_t zf, pf, cf;                                                                          \
    asm volatile("fldt %[b]\n\tfldt %[a]\n\tfnclex\n\t" insn                                          \
                 " %%st(1), %%st\n\tfstp %%st(0)\n\tfnstsw %[sw]\n\tsetz %[zf]\n\tsetp %[pf]\n\tsetc %[cf]" \
                 : [sw] "=m"(sw), [zf] "=r"(zf), [pf] "=r"(pf), [cf] "=r"(cf)                         \
                 : [a] "m"(la), [b] "m"(lb)                                                           \
                 : "memory", "cc");                                                                   \
    textnum::Relation rel = textnum::Relation::kGreater;                                              \
    if (pf) rel = textnum::Relation::kUnordered;                                                      \
    else if (zf) rel = textnum::Relation::kEqual;                                                     \
    else if (cf) rel = textnum::Relation::kLess;                                                      \
    return {rel, static_cast<std::uint8_t>(sw & kFlagMask)};                                          \
  }
X87_COMPARE(CompareOrdered, "fcomip")
X87_COMPARE(CompareQuiet, "fucomip")
#undef X87_COMPARE

inline Result RoundToInteger(textnum::Extended x) {
  const long double lx = Ld(x);
  long double r;
  std::uint16_t sw;
  asm volatile("fldt %[x]\n\tfnclex\n\tfrndint\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(r), [sw] "=m"(sw)
               : [x] "m"(lx)
               : "memory");
  return Out(r, sw);
}

// fchs and fabs: the sign bit alone, whatever the operand.
#define X87_SIGN(name, insn)                                                   \
  inline Result name(textnum::Extended x) {                                    \
    const long double lx = Ld(x);                                              \
    long double r;                                                             \
    std::uint16_t sw;                                                          \
    asm volatile("fldt %[x]\n\tfnclex\n\t" insn "\n\tfnstsw %[sw]\n\tfstpt %[r]" \
                 : [r] "=m"(r), [sw] "=m"(sw)                                  \
                 : [x] "m"(lx)                                                 \
                 : "memory");                                                  \
    return Out(r, sw);                                                         \
  }
X87_SIGN(Negate, "fchs")
X87_SIGN(Abs, "fabs")
#undef X87_SIGN

inline Result FromDouble(double d) {
  long double r;
  std::uint16_t sw;
  asm volatile("fnclex\n\tfldl %[d]\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(r), [sw] "=m"(sw)
               : [d] "m"(d)
               : "memory");
  return Out(r, sw);
}

struct DoubleOut {
  double value;
  std::uint8_t flags;
};
inline DoubleOut ToDouble(textnum::Extended x) {
  const long double lx = Ld(x);
  double r;
  std::uint16_t sw;
  asm volatile("fldt %[x]\n\tfnclex\n\tfstpl %[r]\n\tfnstsw %[sw]"
               : [r] "=m"(r), [sw] "=m"(sw)
               : [x] "m"(lx)
               : "memory");
  return {r, static_cast<std::uint8_t>(sw & kFlagMask)};
}

inline Result FromInt32(std::int32_t i) {
  long double r;
  std::uint16_t sw;
  asm volatile("fnclex\n\tfildl %[i]\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(r), [sw] "=m"(sw)
               : [i] "m"(i)
               : "memory");
  return Out(r, sw);
}

struct Int32Out {
  std::int32_t value;
  std::uint8_t flags;
};
inline Int32Out ToInt32(textnum::Extended x) {
  const long double lx = Ld(x);
  std::int32_t r;
  std::uint16_t sw;
  asm volatile("fldt %[x]\n\tfnclex\n\tfistpl %[r]\n\tfnstsw %[sw]"
               : [r] "=m"(r), [sw] "=m"(sw)
               : [x] "m"(lx)
               : "memory");
  return {r, static_cast<std::uint8_t>(sw & kFlagMask)};
}

}  // namespace x87
