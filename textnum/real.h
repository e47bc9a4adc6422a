// The one extended value type of the programs: a value of the software
// 80-bit extended type with the operators of a built-in floating type, so
// that every expression keeps its order of operations and each operation
// rounds once, to nearest (ties to even) at 64 bits, on every machine. A
// double or an int widens to it exactly, as it would to an extended value;
// nothing narrows without an explicit call. The flags of the operations are
// not kept: callers whose values can overflow or divide by zero use the
// functions of extended_arith.h, which return them.
//   Real(0.1) - 0.1 -> 0;  Real(1) / 3 -> 0xAAAAAAAAAAAAAAABp-65
//   Real(3) / 2 < 2 -> true;  Truncate(Real(-2.5)) -> -2
#pragma once

#include <cstdint>

#include "textnum/extended_arith.h"

namespace textnum {

class Real {
 public:
  constexpr Real() = default;
  constexpr Real(Extended x) : x_(x) {}  // the value itself
  constexpr Real(double d) : x_(FromDouble(d).value) {}  // widens exactly
  constexpr Real(int i) : x_(FromInt32(i)) {}  // widens exactly
  // A count or size below 2^53 (the pictures' counts are far below).
  static constexpr Real OfCount(std::uint64_t n) { return Real(static_cast<double>(n)); }
  static constexpr Real FromBits(std::uint64_t significand, std::uint16_t sign_exponent) {
    return Real(Extended::FromBits({significand, sign_exponent}));
  }

  constexpr Extended value() const { return x_; }
  // Rounded to the nearest double (ties to even).
  [[gnu::always_inline]] constexpr double ToDouble() const { return textnum::ToDouble(x_).value; }

  [[gnu::always_inline]] friend constexpr Real operator+(Real a, Real b) { return Add(a.x_, b.x_).value; }
  [[gnu::always_inline]] friend constexpr Real operator-(Real a, Real b) { return Subtract(a.x_, b.x_).value; }
  [[gnu::always_inline]] friend constexpr Real operator*(Real a, Real b) { return Multiply(a.x_, b.x_).value; }
  [[gnu::always_inline]] friend constexpr Real operator/(Real a, Real b) { return Divide(a.x_, b.x_).value; }
  friend constexpr Real operator-(Real a) { return Negate(a.x_); }
  Real& operator+=(Real b) { return *this = *this + b; }
  Real& operator-=(Real b) { return *this = *this - b; }

  // As the built-in comparisons: a NaN makes every one false but !=.
  friend constexpr bool operator<(Real a, Real b) { return Is(a, b, Relation::kLess); }
  friend constexpr bool operator>(Real a, Real b) { return Is(a, b, Relation::kGreater); }
  friend constexpr bool operator<=(Real a, Real b) { return a < b || a == b; }
  friend constexpr bool operator>=(Real a, Real b) { return a > b || a == b; }
  friend constexpr bool operator==(Real a, Real b) { return Is(a, b, Relation::kEqual); }
  friend constexpr bool operator!=(Real a, Real b) { return !(a == b); }

 private:
  static constexpr bool Is(Real a, Real b, Relation r) {
    return CompareQuiet(a.x_, b.x_).relation == r;
  }
  Extended x_{};
};

// The integer parts, rounded toward zero, up and down (finite x):
//   Truncate(2.75) -> 2, Truncate(-2.75) -> -2;  Ceil(-0.5) -> -0;  Floor(-0.5) -> -1
Real Truncate(Real x);
Real Ceil(Real x);
Real Floor(Real x);

// x * 10^n by the steps of ScaleByPowerOfTen.
Real ScaledByPowerOfTen(Real x, int n);

// The extended values nearest the decimal constants the programs use, as
// the x87 reads their literals (checked against them on x86-64).
namespace constant {
inline constexpr Real k0_25 = Real::FromBits(0x8000000000000000u, 0x3FFD);
inline constexpr Real k0_35 = Real::FromBits(0xB333333333333333u, 0x3FFD);
inline constexpr Real k0_4 = Real::FromBits(0xCCCCCCCCCCCCCCCDu, 0x3FFD);
inline constexpr Real k0_45 = Real::FromBits(0xE666666666666666u, 0x3FFD);
inline constexpr Real k0_6 = Real::FromBits(0x999999999999999Au, 0x3FFE);
inline constexpr Real k0_8 = Real::FromBits(0xCCCCCCCCCCCCCCCDu, 0x3FFE);
inline constexpr Real k1_1 = Real::FromBits(0x8CCCCCCCCCCCCCCDu, 0x3FFF);
inline constexpr Real k1_3 = Real::FromBits(0xA666666666666666u, 0x3FFF);
inline constexpr Real k1_4 = Real::FromBits(0xB333333333333333u, 0x3FFF);
inline constexpr Real k1_5 = Real::FromBits(0xC000000000000000u, 0x3FFF);
inline constexpr Real k1_6 = Real::FromBits(0xCCCCCCCCCCCCCCCDu, 0x3FFF);
inline constexpr Real k1e_9 = Real::FromBits(0x89705F4136B4A597u, 0x3FE1);
inline constexpr Real k1e15 = Real::FromBits(0xE35FA931A0000000u, 0x4030);
// The extended value nearest to pi (the x87's own constant),
// 0xC90FDAA22168C235p-62 = 3.14159265358979323851281, and half of it, exact.
inline constexpr Real kPi = Real::FromBits(0xC90FDAA22168C235u, 0x4000);
inline constexpr Real kHalfPi = Real::FromBits(0xC90FDAA22168C235u, 0x3FFF);
// 0.01 -> 0xA3D70A3D70A3D70Ap-70, 0.03 -> 0xF5C28F5C28F5C28Fp-69,
// 1.05 -> 0x8666666666666666p-63, 1.2 -> 0x999999999999999Ap-63; 180 and 360 exact.
inline constexpr Real k0_01 = Real::FromBits(0xA3D70A3D70A3D70Au, 0x3FF8);
inline constexpr Real k0_03 = Real::FromBits(0xF5C28F5C28F5C28Fu, 0x3FF9);
inline constexpr Real k1_05 = Real::FromBits(0x8666666666666666u, 0x3FFF);
inline constexpr Real k1_2 = Real::FromBits(0x999999999999999Au, 0x3FFF);
inline constexpr Real k180 = Real::FromBits(0xB400000000000000u, 0x4006);
inline constexpr Real k360 = Real::FromBits(0xB400000000000000u, 0x4007);
}  // namespace constant

}  // namespace textnum
