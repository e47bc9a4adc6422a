// The ticks of an axis: the multiples of 1, 2 or 5 times a power of ten
// and their decimal texts (see svg.h).
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>

#include "plotsvg/real.h"
#include "plotsvg/svg.h"

namespace plotsvg {
namespace {

// Writes k * 10^power as decimal text at out (NUL-terminated) and returns
// its length (at most 23 for the |k| up to 5e15 of the ticks): positional, or with scientific "d.ddde+XX".
//   (6, -1) -> "0.6"; (-35, 0) -> "-35"; (20, 1) -> "200";
//   (25, 11, scientific) -> "2.5e+12"; (0, any) -> "0"
int WriteScaled(long long k, int power, bool scientific, char* out) {
  char* p = out;
  if (k == 0) {
    *p++ = '0';
    *p = '\0';
    return 1;
  }
  while (k % 10 == 0) {
    k /= 10;
    ++power;
  }
  if (k < 0) *p++ = '-';
  unsigned long long u = k < 0 ? 0ULL - static_cast<unsigned long long>(k) : static_cast<unsigned long long>(k);
  char digits[24];  // the least significant first
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (scientific) {
    const int exponent = power + n - 1;  // of the leading digit
    *p++ = digits[n - 1];
    if (n > 1) *p++ = '.';
    for (int i = n - 2; i >= 0; --i) *p++ = digits[i];
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    int e = exponent < 0 ? -exponent : exponent;
    if (e < 10) *p++ = '0';
    p = std::to_chars(p, p + 8, e).ptr;
  } else if (power >= 0) {
    for (int i = n - 1; i >= 0; --i) *p++ = digits[i];
    for (int i = 0; i < power; ++i) *p++ = '0';
  } else {
    const int fraction = -power;  // digits after the point
    if (n <= fraction) {
      *p++ = '0';
      *p++ = '.';
      for (int i = 0; i < fraction - n; ++i) *p++ = '0';
      for (int i = n - 1; i >= 0; --i) *p++ = digits[i];
    } else {
      for (int i = n - 1; i >= fraction; --i) *p++ = digits[i];
      *p++ = '.';
      for (int i = fraction - 1; i >= 0; --i) *p++ = digits[i];
    }
  }
  *p = '\0';
  return static_cast<int>(p - out);
}

// The multiples of mantissa * 10^power from first on, count of them, in
// low .. high (with a slack of 1e-9 steps at both ends).
struct Multiples {
  long long first = 0;
  long long count = 0;
  bool representable = true;  // false: the step is too fine for the doubles
};

Multiples MultiplesIn(double low, double high, int mantissa, int power) {
  const Real slack = textnum::constant::k1e_9;
  // Beyond 10^15 multiples of the step from 0 the doubles no longer tell
  // the ticks apart.
  const Real largest = textnum::constant::k1e15;
  const Real from = Ceil(ScaledByPowerOfTen(low, -power) / mantissa - slack);
  const Real to = Floor(ScaledByPowerOfTen(high, -power) / mantissa + slack);
  Multiples m;
  if (!(from > -largest && to < largest)) {
    m.representable = false;
    return m;
  }
  // Whole numbers below 10^15 in magnitude: exact as doubles.
  m.first = static_cast<long long>(from.ToDouble());
  m.count = to >= from ? static_cast<long long>((to - from).ToDouble()) + 1 : 0;
  return m;
}

void SetTick(Ticks& ticks, double value, const char* text) {
  ticks.value[ticks.count] = value;
  std::snprintf(ticks.text[ticks.count], kTickTextCapacity, "%s", text);
  ++ticks.count;
}

// The ticks of the chosen step, all written alike: in exponent form when
// the largest is 1e12 or more or below 1e-5.
void SetMultiples(Ticks& ticks, const Multiples& m, int mantissa, int power) {
  long long count = m.count < kMaxTicks ? m.count : kMaxTicks;
  long long ends[2] = {m.first * mantissa, (m.first + count - 1) * mantissa};
  int largest = INT_MIN;  // the exponent of the largest tick's leading digit
  for (long long k : ends) {
    int digits = 0;
    for (long long rest = k; rest != 0; rest /= 10) ++digits;
    if (digits != 0 && power + digits - 1 > largest) largest = power + digits - 1;
  }
  bool scientific = largest != INT_MIN && (largest >= 12 || largest < -5);
  for (long long i = 0; i < count; ++i) {
    long long k = (m.first + i) * mantissa;
    char text[kTickTextCapacity];
    WriteScaled(k, power, scientific, text);
    SetTick(ticks, ScaledByPowerOfTen(static_cast<double>(k), power).ToDouble(), text);
  }
}

void SetShortestTick(Ticks& ticks, double value) {
  char text[kTickTextCapacity];
  auto result = std::to_chars(text, text + kTickTextCapacity - 1, value);
  *result.ptr = '\0';
  SetTick(ticks, value == 0 ? 0.0 : value, value == 0 ? "0" : text);
}

// The power of ten at or just below a positive span: floor(log10(span)),
// from the span rounded to a double (beyond the doubles: 308). Within a few
// units of the last place below or above a power of ten this may be one
// off, which chooses the same ticks: then neither 10^top nor 5 * 10^(top-1)
// has 4 multiples in the span and 2 * 10^(top-1), with 5 or 6, is taken
// whichever top the search starts from.
//   1000 -> 3;  999.5 -> 2;  0.02 -> -2;  2^1024 - 2^970 (beyond the doubles) -> 308
int TopPower(Real span) {
  const double d = span.ToDouble();
  if (!std::isfinite(d)) return 308;
  return static_cast<int>(std::floor(std::log10(d)));
}

}  // namespace

Ticks AxisTicks(double low, double high, bool whole) {
  Ticks ticks;
  if (!std::isfinite(low) || !std::isfinite(high) || low > high) return ticks;
  if (low == high) {
    SetShortestTick(ticks, low);
    return ticks;
  }
  const Real span = Real(high) - low;
  // From 5 * 10^top (at most 2 multiples) down to 10^(top-1) (at least 10)
  // and 10^(top-2) to end the search; an index axis stops at 1.
  int top = TopPower(span);
  if (whole && top < 0) top = 0;
  constexpr int kMantissas[3] = {5, 2, 1};
  for (int power = top; power >= top - 2; --power) {
    for (int mantissa : kMantissas) {
      bool last = (whole && power == 0 && mantissa == 1) || (power == top - 2 && mantissa == 1);
      Multiples m = MultiplesIn(low, high, mantissa, power);
      if (!m.representable) break;
      if (m.count < 4 && !last) continue;
      SetMultiples(ticks, m, mantissa, power);
      return ticks;
    }
  }
  // Too narrow for the doubles: the two ends.
  SetShortestTick(ticks, low);
  SetShortestTick(ticks, high);
  return ticks;
}

}  // namespace plotsvg
