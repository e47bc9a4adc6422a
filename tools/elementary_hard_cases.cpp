// Searches random arguments for the hardest cases of the elementary
// functions' rounding: the arguments whose exact sine, cosine or logarithm
// lies nearest a midpoint between two extended values (the distance printed
// in units of the result's last place, 2^-64 of its binade). Prints the
// closest few of each family as extended bits.
//   g++ -O2 -o /tmp/hard tools/elementary_hard_cases.cpp -lmpfr -lgmp
//   /tmp/hard [COUNT]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <utility>

#include <gmp.h>
#include <mpfr.h>

namespace {

struct Case {
  double distance;  // from the midpoint, in units of the last place
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  bool operator<(const Case& o) const { return distance < o.distance; }
};

// |f(x)| scaled to [2^63, 2^64): its distance from the nearest midpoint.
double Distance(int function, std::uint64_t significand, int sign_exponent, mpfr_t a, mpfr_t r, mpfr_t t) {
  mpfr_set_uj(a, significand, MPFR_RNDN);
  mpfr_mul_2si(a, a, (sign_exponent & 0x7FFF) - 16383 - 63, MPFR_RNDN);
  if (sign_exponent & 0x8000) mpfr_neg(a, a, MPFR_RNDN);
  if (function == 0) mpfr_sin(r, a, MPFR_RNDN);
  if (function == 1) mpfr_cos(r, a, MPFR_RNDN);
  if (function == 2) mpfr_log(r, a, MPFR_RNDN);
  mpfr_abs(r, r, MPFR_RNDN);
  mpfr_mul_2si(r, r, 64 - mpfr_get_exp(r), MPFR_RNDN);  // [2^63, 2^64)
  mpfr_frac(t, r, MPFR_RNDN);
  mpfr_sub_d(t, t, 0.5, MPFR_RNDN);
  return std::fabs(mpfr_get_d(t, MPFR_RNDN));
}

}  // namespace

int main(int argc, char** argv) {
  const long count = argc > 1 ? std::atol(argv[1]) : 200000;
  mpfr_t a, r, t;
  mpfr_init2(a, 64);
  mpfr_init2(r, 256);
  mpfr_init2(t, 256);
  std::mt19937_64 rng(2024);
  const char* families[] = {"sin of a double in [-2pi, 2pi]", "cos of a double in [-2pi, 2pi]",
                            "sin of an extended value", "cos of an extended value",
                            "log of a six-byte value", "log of an extended value"};
  for (int family = 0; family < 6; ++family) {
    std::set<Case> best;
    const int function = family == 0 || family == 2 ? 0 : family == 1 || family == 3 ? 1 : 2;
    for (long i = 0; i < count; ++i) {
      std::uint64_t significand = rng() | (std::uint64_t{1} << 63);
      int sign_exponent;
      if (family <= 1) {  // a double: 53 bits, 2^-10 .. 2^3
        significand &= ~std::uint64_t{0x7FF};
        sign_exponent = static_cast<int>(16383 - 10 + rng() % 13) | static_cast<int>(rng() & 1) << 15;
      } else if (family <= 3) {
        sign_exponent = static_cast<int>(16383 - 33 + rng() % (0x7FFE - 16383 + 34)) | static_cast<int>(rng() & 1) << 15;
      } else if (family == 4) {  // 40 bits, 2^-128 .. 2^127
        significand &= ~((std::uint64_t{1} << 24) - 1);
        sign_exponent = static_cast<int>(16383 - 128 + rng() % 255);
      } else {
        sign_exponent = static_cast<int>(1 + rng() % 0x7FFE);
      }
      const double d = Distance(function, significand, sign_exponent, a, r, t);
      best.insert({d, significand, static_cast<std::uint16_t>(sign_exponent)});
      if (best.size() > 4) best.erase(std::prev(best.end()));
    }
    std::printf("%s (%ld arguments):\n", families[family], count);
    for (const Case& c : best) {
      std::printf("  {0x%016llX, 0x%04X}  distance 2^%.1f\n", static_cast<unsigned long long>(c.significand),
                  c.sign_exponent, c.distance > 0 ? std::log2(c.distance) : -999.0);
    }
  }
  mpfr_clears(a, r, t, static_cast<mpfr_ptr>(nullptr));
  return 0;
}
