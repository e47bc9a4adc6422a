// The correctly rounded sine, cosine and logarithm beside the C library's
// sinl, cosl and logl, on the arguments rondelay meets (angles of a few
// turns in radians, positive six-byte values of data) and on huge angles.
// Run with interleaved repetitions, so that both sides share the machine's
// moods:
//   bench_elementary --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "plotfile/sixbyte.h"
#include "textnum/elementary.h"

namespace {

constexpr std::size_t kCount = 4096;

// Angles in [-2 pi, 2 pi], as rondelay's turned angles (doubles widened).
std::vector<long double> Angles() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> angle(-6.283185307179586, 6.283185307179586);
  std::vector<long double> values;
  for (std::size_t i = 0; i < kCount; ++i) values.push_back(static_cast<long double>(angle(rng)));
  return values;
}

// Angles from 1e15 to 1e25 radians.
std::vector<long double> HugeAngles() {
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> exponent(15.0, 25.0);
  std::vector<long double> values;
  for (std::size_t i = 0; i < kCount; ++i) values.push_back(std::pow(10.0L, static_cast<long double>(exponent(rng))));
  return values;
}

// Positive data values from 1e-4 to 1e4 in six-byte precision, as the
// decibel types take their logarithms.
std::vector<long double> DataValues() {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> exponent(-4.0, 4.0);
  std::vector<long double> values;
  for (std::size_t i = 0; i < kCount; ++i) {
    const double v = std::pow(10.0, exponent(rng));
    values.push_back(plotfile::SixByteToExtended(plotfile::TryExtendedToSixByte(v).value));
  }
  return values;
}

template <typename F>
void Run(benchmark::State& state, const std::vector<long double>& values, F f) {
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f(values[i]));
    i = (i + 1) & (kCount - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

// Each argument waits for the previous result (times zero, which the
// compiler may not drop): the latency of one call, as in a loop whose steps
// depend on each other, in place of the throughput of independent calls.
template <typename F>
void RunChained(benchmark::State& state, const std::vector<long double>& values, F f) {
  std::size_t i = 0;
  long double previous = 0;
  for (auto _ : state) {
    previous = f(values[i] + previous * 0.0L);
    i = (i + 1) & (kCount - 1);
  }
  benchmark::DoNotOptimize(previous);
  state.SetItemsProcessed(state.iterations());
}

void BM_SinCos(benchmark::State& state) {
  Run(state, Angles(), [](long double x) { return textnum::SinCosOfBits(textnum::BitsOf(x)); });
}
void BM_SinlCosl(benchmark::State& state) {
  Run(state, Angles(), [](long double x) { return sinl(x) + cosl(x); });
}
void BM_Sin(benchmark::State& state) { Run(state, Angles(), textnum::SinExtended); }
void BM_Sinl(benchmark::State& state) { Run(state, Angles(), [](long double x) { return sinl(x); }); }
void BM_Cos(benchmark::State& state) { Run(state, Angles(), textnum::CosExtended); }
void BM_Cosl(benchmark::State& state) { Run(state, Angles(), [](long double x) { return cosl(x); }); }
void BM_SinHuge(benchmark::State& state) { Run(state, HugeAngles(), textnum::SinExtended); }
void BM_SinlHuge(benchmark::State& state) { Run(state, HugeAngles(), [](long double x) { return sinl(x); }); }
void BM_Log(benchmark::State& state) { Run(state, DataValues(), textnum::LogExtended); }
void BM_Logl(benchmark::State& state) { Run(state, DataValues(), [](long double x) { return logl(x); }); }
void BM_LogChained(benchmark::State& state) { RunChained(state, DataValues(), textnum::LogExtended); }
void BM_LoglChained(benchmark::State& state) {
  RunChained(state, DataValues(), [](long double x) { return logl(x); });
}
void BM_SinChained(benchmark::State& state) { RunChained(state, Angles(), textnum::SinExtended); }
void BM_SinlChained(benchmark::State& state) {
  RunChained(state, Angles(), [](long double x) { return sinl(x); });
}

BENCHMARK(BM_SinCos);
BENCHMARK(BM_SinlCosl);
BENCHMARK(BM_Sin);
BENCHMARK(BM_Sinl);
BENCHMARK(BM_Cos);
BENCHMARK(BM_Cosl);
BENCHMARK(BM_SinHuge);
BENCHMARK(BM_SinlHuge);
BENCHMARK(BM_Log);
BENCHMARK(BM_Logl);
BENCHMARK(BM_LogChained);
BENCHMARK(BM_LoglChained);
BENCHMARK(BM_SinChained);
BENCHMARK(BM_SinlChained);

}  // namespace
