// The software extended arithmetic (textnum/extended_arith.h) beside the
// x87's long double for each operation: the same operands, 4096 pairs of
// ordinary magnitudes with full 64-bit significands (as the converter's
// products and quotients have), one operation per item. BM_Soft* and BM_X87*
// of the same name are the pair to compare. The chains are dependent: each
// result feeds the next operation, so they show latency, not throughput.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/x87.h"
#include "textnum/extended.h"
#include "textnum/extended_arith.h"

namespace {

using textnum::Extended;

constexpr std::size_t kCount = 4096;

struct Operands {
  std::vector<long double> la, lb;
  std::vector<Extended> a, b;
  std::vector<double> d;
  std::vector<std::int32_t> i;
};

using x87::Ex;

const Operands& TheOperands() {
  static const Operands operands = [] {
    Operands o;
    std::mt19937_64 rng(25);
    std::uniform_real_distribution<double> value(-1000.0, 1000.0);
    for (std::size_t k = 0; k < kCount; ++k) {
      // A quotient of two doubles: 64 significant bits.
      const long double x = static_cast<long double>(value(rng)) / 7.0L;
      const long double y = static_cast<long double>(value(rng)) / 3.0L;
      o.la.push_back(x);
      o.lb.push_back(y);
      o.a.push_back(Ex(x));
      o.b.push_back(Ex(y));
      o.d.push_back(value(rng));
      o.i.push_back(static_cast<std::int32_t>(rng()));
    }
    return o;
  }();
  return operands;
}

template <typename Body>
void Run(benchmark::State& state, Body body) {
  std::size_t k = 0;
  for (auto _ : state) {
    body(k);
    k = (k + 1) & (kCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

#define PAIR(name, soft_expr, x87_expr)                                 \
  void BM_Soft##name(benchmark::State& state) {                         \
    const Operands& o = TheOperands();                                  \
    Run(state, [&](std::size_t k) { benchmark::DoNotOptimize(soft_expr); }); \
  }                                                                     \
  BENCHMARK(BM_Soft##name);                                             \
  void BM_X87##name(benchmark::State& state) {                          \
    const Operands& o = TheOperands();                                  \
    Run(state, [&](std::size_t k) { benchmark::DoNotOptimize(x87_expr); }); \
  }                                                                     \
  BENCHMARK(BM_X87##name);

PAIR(Add, textnum::Add(o.a[k], o.b[k]), o.la[k] + o.lb[k])
PAIR(Subtract, textnum::Subtract(o.a[k], o.b[k]), o.la[k] - o.lb[k])
PAIR(Multiply, textnum::Multiply(o.a[k], o.b[k]), o.la[k] * o.lb[k])
PAIR(Divide, textnum::Divide(o.a[k], o.b[k]), o.la[k] / o.lb[k])
// A division by a divisor fixed in advance (10^13, as a 23-character field
// with exponent +1 needs): DivideBy with its reciprocal.
const textnum::ExtendedReciprocal kTenTo13 = textnum::ReciprocalOf(textnum::FromDouble(1e13).value);
PAIR(DivideByTenTo13, textnum::DivideBy(o.a[k], kTenTo13), o.la[k] / 1e13L)
PAIR(Less, textnum::CompareOrdered(o.a[k], o.b[k]).relation == textnum::Relation::kLess, o.la[k] < o.lb[k])
PAIR(Equal, textnum::CompareQuiet(o.a[k], o.b[k]).relation == textnum::Relation::kEqual, o.la[k] == o.lb[k])
PAIR(RoundToInteger, textnum::RoundToInteger(o.a[k]), std::rint(o.la[k]))
PAIR(FromDouble, textnum::FromDouble(o.d[k]), static_cast<long double>(o.d[k]))
PAIR(ToDouble, textnum::ToDouble(o.a[k]), static_cast<double>(o.la[k]))
PAIR(FromInt32, textnum::FromInt32(o.i[k]), static_cast<long double>(o.i[k]))
PAIR(ToInt32, textnum::ToInt32(o.a[k]), static_cast<std::int32_t>(std::lrint(o.la[k])))
#undef PAIR

// x = x * a + b over the operands (a and b near 1 in magnitude keep x finite).
void BM_SoftChainMultiplyAdd(benchmark::State& state) {
  const Operands& o = TheOperands();
  const Extended scale = textnum::FromInt32(1000);
  Extended x = textnum::FromInt32(1);
  Run(state, [&](std::size_t k) {
    const Extended a = textnum::Divide(o.a[k], scale).value;
    x = textnum::Add(textnum::Multiply(x, a).value, o.b[k]).value;
    benchmark::DoNotOptimize(x);
  });
}
BENCHMARK(BM_SoftChainMultiplyAdd);

void BM_X87ChainMultiplyAdd(benchmark::State& state) {
  const Operands& o = TheOperands();
  long double x = 1;
  Run(state, [&](std::size_t k) {
    x = x * (o.la[k] / 1000.0L) + o.lb[k];
    benchmark::DoNotOptimize(x);
  });
}
BENCHMARK(BM_X87ChainMultiplyAdd);

}  // namespace
