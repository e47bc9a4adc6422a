// plotsvg's layout arithmetic: a value of the software 80-bit extended
// type with the operators of a built-in floating type, so that every
// expression keeps its order of operations and each operation rounds once,
// to nearest (ties to even) at 64 bits, on every machine. A double or an
// int widens to it exactly, as it would to an extended value; nothing
// narrows without an explicit call. The flags of the operations are not
// kept: no value the layout computes can overflow, and none is tested.
//   Real(0.1) - 0.1 -> 0;  Real(1) / 3 -> 0xAAAAAAAAAAAAAAABp-65
//   Real(3) / 2 < 2 -> true;  Truncate(Real(-2.5)) -> -2
#pragma once

#include <cmath>
#include <cstdint>

#include "textnum/extended_arith.h"

namespace plotsvg {

class Real {
 public:
  constexpr Real() = default;
  constexpr Real(textnum::Extended x) : x_(x) {}  // the value itself
  constexpr Real(double d) : x_(textnum::FromDouble(d).value) {}  // widens exactly
  constexpr Real(int i) : x_(textnum::FromInt32(i)) {}  // widens exactly
  // A count or size below 2^53 (the pictures' counts are far below).
  static constexpr Real OfCount(std::uint64_t n) { return Real(static_cast<double>(n)); }
  static constexpr Real FromBits(std::uint64_t significand, std::uint16_t sign_exponent) {
    return Real(textnum::Extended::FromBits({significand, sign_exponent}));
  }

  constexpr textnum::Extended value() const { return x_; }
  // Rounded to the nearest double (ties to even).
  [[gnu::always_inline]] constexpr double ToDouble() const { return textnum::ToDouble(x_).value; }

  [[gnu::always_inline]] friend constexpr Real operator+(Real a, Real b) { return textnum::Add(a.x_, b.x_).value; }
  [[gnu::always_inline]] friend constexpr Real operator-(Real a, Real b) { return textnum::Subtract(a.x_, b.x_).value; }
  [[gnu::always_inline]] friend constexpr Real operator*(Real a, Real b) { return textnum::Multiply(a.x_, b.x_).value; }
  [[gnu::always_inline]] friend constexpr Real operator/(Real a, Real b) { return textnum::Divide(a.x_, b.x_).value; }
  friend constexpr Real operator-(Real a) { return textnum::Negate(a.x_); }
  Real& operator+=(Real b) { return *this = *this + b; }
  Real& operator-=(Real b) { return *this = *this - b; }

  // As the built-in comparisons: a NaN makes every one false but !=.
  friend constexpr bool operator<(Real a, Real b) { return Is(a, b, textnum::Relation::kLess); }
  friend constexpr bool operator>(Real a, Real b) { return Is(a, b, textnum::Relation::kGreater); }
  friend constexpr bool operator<=(Real a, Real b) { return a < b || a == b; }
  friend constexpr bool operator>=(Real a, Real b) { return a > b || a == b; }
  friend constexpr bool operator==(Real a, Real b) { return Is(a, b, textnum::Relation::kEqual); }
  friend constexpr bool operator!=(Real a, Real b) { return !(a == b); }

 private:
  static constexpr bool Is(Real a, Real b, textnum::Relation r) {
    return textnum::CompareQuiet(a.x_, b.x_).relation == r;
  }
  textnum::Extended x_{};
};

// The integer parts, rounded toward zero, up and down (finite x):
//   Truncate(2.75) -> 2, Truncate(-2.75) -> -2;  Ceil(-0.5) -> -0;  Floor(-0.5) -> -1
Real Truncate(Real x);
Real Ceil(Real x);
Real Floor(Real x);

// x * 10^n by the steps of textnum::ScaleByPowerOfTen.
Real ScaledByPowerOfTen(Real x, int n);

// A px value in hundredths: the value rounded to a double, times 100 (a
// double product), rounded half away from zero; 0 outside +-10^15
// hundredths (every coordinate lies inside the picture; the bound only
// keeps the conversion defined).
//   7 -> 700;  0.125 -> 13;  -0.125 -> -13;  1e300 -> 0
long long HundredthsOf(Real px);

// One axis of the data-to-picture mapping, in extended steps:
//   Px(v) = (v - from) * scale + origin, or (from - v) * scale + origin
//   when flipped (the y axis, from its top).
// Hundredths(v) is HundredthsOf(Px(v)), the same integer for every v: the
// steps are first done in doubles with a bound on their error; when both
// ends of the bound give one integer, that is the answer (each rounding is
// monotone), else the extended steps decide.
class PxMap {
 public:
  PxMap() = default;
  PxMap(Real from, Real scale, Real origin, bool flipped);
  Real Px(double v) const {
    return (flipped_ ? from_ - v : v - from_) * scale_ + origin_;
  }
  long long Hundredths(double v) const {
    const double offset = flipped_ ? from_d_ - v : v - from_d_;
    const double product = offset * scale_d_;
    const double t = product + origin_d_;
    const double bound =
        0x1p-50 * (std::fabs(v) * scale_abs_ + std::fabs(product) + std::fabs(t) + fixed_) + 0x1p-1000;
    const double low = (t - bound) * 100.0, high = (t + bound) * 100.0;
    if (low > -1e15 && high < 1e15) {
      const auto low_h = static_cast<long long>(low < 0 ? low - 0.5 : low + 0.5);
      const auto high_h = static_cast<long long>(high < 0 ? high - 0.5 : high + 0.5);
      if (low_h == high_h) return low_h;
    }
    return HundredthsOf(Px(v));
  }

 private:
  Real from_, scale_, origin_;
  bool flipped_ = false;
  double from_d_ = 0, scale_d_ = 0, origin_d_ = 0;  // rounded to doubles
  double scale_abs_ = 0, fixed_ = 0;  // |scale|, |from| |scale| + |origin|, of the doubles
};

// The extended values nearest the decimal constants of the layout, as the
// x87 reads their literals (checked against them on x86-64).
namespace real_constant {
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
}  // namespace real_constant

}  // namespace plotsvg
