// The x87 itself as the reference for the software extended arithmetic:
// each operation is one x87 instruction on operands loaded from memory,
// between a clearing of the flags and a read of the status word, so the
// compiler can neither fold it nor choose another instruction. Run inside
// an X87Settings scope: every exception masked, 64-bit precision, round to
// nearest (the settings the programs run with, their traps aside).
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "textnum/extended.h"
#include "textnum/extended_arith.h"

namespace x87 {

// The five flags of the status word that the software arithmetic returns
// (the denormal-operand flag, bit 1, is not one of them).
inline constexpr std::uint16_t kFlagMask = 0x3D;

class X87Settings {
 public:
  X87Settings() : saved_(platform::machine::ReadX87Control()) { platform::machine::LoadX87Control(0x037F); }
  ~X87Settings() {
    platform::machine::ClearX87Flags();
    platform::machine::LoadX87Control(saved_);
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

inline long double Ld(textnum::Extended x) { return textnum::FromBits(x.Bits()); }
inline textnum::Extended Ex(long double x) { return textnum::Extended::FromBits(textnum::BitsOf(x)); }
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
