// Number texts: FormatReal(x, 23, -1) beside snprintf("%23.14LE") over a
// spread of magnitudes (also with the converter's traps armed, switching per
// number or in one masked section), a point's two coordinate fields, the
// label shape (x, 10, 1), FormatInteger, and
// TextToReal / TextToInteger on typical data values.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/fpu.h"
#include "tests/support/x87.h"
#include "textnum/digitwords.h"
#include "textnum/elementary.h"
#include "textnum/format.h"
#include "textnum/parse.h"

namespace {

// Coordinates and header reals: mostly ordinary magnitudes, some extremes.
std::vector<long double> SpreadOfMagnitudes() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 30);
  std::vector<long double> values;
  for (int i = 0; i < 4096; ++i) {
    long double x = static_cast<long double>(mantissa(rng));
    int e = i % 16 == 0 ? exponent(rng) * 100 : exponent(rng);
    for (; e > 0; --e) x *= 10.0L;
    for (; e < 0; ++e) x /= 10.0L;
    values.push_back(x);
  }
  return values;
}

// The same values as extended ones (the bits of the long doubles).
std::vector<textnum::Extended> SpreadOfExtendedMagnitudes() {
  std::vector<textnum::Extended> values;
  for (long double x : SpreadOfMagnitudes()) values.push_back(x87::Ex(x));
  return values;
}

void BM_FormatReal23(benchmark::State& state) {
  const std::vector<textnum::Extended> values = SpreadOfExtendedMagnitudes();
  char out[textnum::kRealTextCapacity];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(textnum::FormatReal(values[i], 23, -1, out));
    benchmark::ClobberMemory();
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatReal23);

// The converter's loop: traps armed as in a conversion, FormatReal alone or
// inside one masked section for the whole loop (as a curve's points are
// written); formatting touches no setting, so the two cost the same. The
// caller's settings are put back afterwards.
template <bool kOneSection>
void BM_FormatReal23TrapsArmed(benchmark::State& state) {
  const std::vector<textnum::Extended> values = SpreadOfExtendedMagnitudes();
  const platform::FpState before = platform::MaskFpExceptions();
  platform::RestoreFpExceptions(before);
  platform::EnableFpTraps(nullptr);
  char out[textnum::kRealTextCapacity];
  std::size_t i = 0;
  {
    std::optional<platform::MaskedFpSection> section;
    if (kOneSection) section.emplace();
    for (auto _ : state) {
      benchmark::DoNotOptimize(textnum::FormatReal(values[i], 23, -1, out));
      benchmark::ClobberMemory();
      i = (i + 1) & 4095;
    }
  }
  platform::RestoreFpExceptions(before);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatReal23TrapsArmed<false>)->Name("BM_FormatReal23TrapsArmed");
BENCHMARK(BM_FormatReal23TrapsArmed<true>)->Name("BM_FormatReal23MaskedInOneSection");

// A point's two coordinate fields, radius times sine and cosine as the
// converter writes them: two FormatProductField23 calls, or one
// FormatProductPairField23 call with each digit width (0: the portable
// words, 1: 16-byte vectors).
struct Point {
  double r;
  textnum::Extended sine, cosine;
};
std::vector<Point> Points() {
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> radius(0.0, 40.0);
  std::vector<Point> points;
  for (int i = 0; i < 4096; ++i) {
    const long double t = 6.283185307179586L * i / 4095;
    points.push_back({radius(rng), x87::Ex(std::sin(t)), x87::Ex(std::cos(t))});
  }
  return points;
}

void BM_PointFieldsSingle(benchmark::State& state) {
  const std::vector<Point> points = Points();
  char out[50];
  std::size_t i = 0;
  for (auto _ : state) {
    textnum::FormatProductField23(points[i].r, points[i].sine, out);
    textnum::FormatProductField23(points[i].r, points[i].cosine, out + 25);
    benchmark::ClobberMemory();
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointFieldsSingle);

void BM_PointFieldsPair(benchmark::State& state) {
  const auto width = state.range(0) == 0 ? textnum::DigitWidth::kPortable : textnum::DigitWidth::k16Bytes;
  if (!textnum::UseDigitWidth(width)) {
    state.SkipWithError("the machine lacks this width");
    return;
  }
  const std::vector<Point> points = Points();
  char out[50];
  std::size_t i = 0;
  for (auto _ : state) {
    textnum::FormatProductPairField23(points[i].r, points[i].sine, points[i].cosine, out, out + 25);
    benchmark::ClobberMemory();
    i = (i + 1) & 4095;
  }
  if (!textnum::UseDigitWidth(textnum::DigitWidth::k32Bytes)) textnum::UseDigitWidth(textnum::DigitWidth::k16Bytes);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PointFieldsPair)->Arg(0)->Arg(1);

// A curve's 4096 points as the converter writes them: one
// FormatProductPairLines call into a buffer, with each digit width (0:
// the portable words, 1: 16-byte vectors, 2: 32-byte vectors, two points
// at a time). Items are points.
void BM_PointLinesRun(benchmark::State& state) {
  const textnum::DigitWidth widths[] = {textnum::DigitWidth::kPortable, textnum::DigitWidth::k16Bytes,
                                        textnum::DigitWidth::k32Bytes};
  if (!textnum::UseDigitWidth(widths[state.range(0)])) {
    state.SkipWithError("the machine lacks this width");
    return;
  }
  const std::vector<Point> points = Points();
  std::vector<double> radii;
  std::vector<textnum::SinCosPair> directions;
  for (const Point& p : points) {
    radii.push_back(p.r);
    directions.push_back({p.sine, p.cosine});
  }
  std::vector<char> out(points.size() * textnum::kPointLineBytes);
  for (auto _ : state) {
    textnum::FormatProductPairLines(radii.data(), directions.data(), points.size(), out.data());
    benchmark::ClobberMemory();
  }
  if (!textnum::UseDigitWidth(textnum::DigitWidth::k32Bytes)) textnum::UseDigitWidth(textnum::DigitWidth::k16Bytes);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_PointLinesRun)->Arg(0)->Arg(1)->Arg(2);

void BM_Snprintf23_14LE(benchmark::State& state) {
  const std::vector<long double> values = SpreadOfMagnitudes();
  char out[64];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%23.14LE", values[i]));
    benchmark::ClobberMemory();
    i = (i + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Snprintf23_14LE);

void BM_FormatRealLabel(benchmark::State& state) {
  char out[textnum::kRealTextCapacity];
  long double x = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(x87::FormatReal(x, 10, 1, out));
    benchmark::ClobberMemory();
    x += 12.5L;
    if (x > 1000) x = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatRealLabel);

void BM_FormatInteger(benchmark::State& state) {
  char out[textnum::kIntegerTextCapacity];
  std::int32_t v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(textnum::FormatInteger(v, 0, out));
    benchmark::ClobberMemory();
    v = v * 7 + 13;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatInteger);

const char* const kDataValues[] = {"-12.375", "0.5", "123456.789", "1.5E-3"};

void BM_TextToReal(benchmark::State& state) {
  const std::string_view text = kDataValues[state.range(0)];
  textnum::Extended v;
  for (auto _ : state) {
    benchmark::DoNotOptimize(textnum::TextToReal(text, &v));
    benchmark::DoNotOptimize(v);
  }
  state.SetLabel(std::string(text));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextToReal)->DenseRange(0, 3);

void BM_TextToReal23CharacterForm(benchmark::State& state) {
  const std::string_view text = " 1.23456789012345E-0012";
  textnum::Extended v;
  for (auto _ : state) {
    benchmark::DoNotOptimize(textnum::TextToReal(text, &v));
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextToReal23CharacterForm);

void BM_Strtold(benchmark::State& state) {
  const char* text = kDataValues[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(std::strtold(text, nullptr));
  state.SetLabel(text);
}
BENCHMARK(BM_Strtold)->DenseRange(0, 3);

void BM_TextToInteger(benchmark::State& state) {
  const std::string_view text = "-4096";
  std::int32_t v = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(textnum::TextToInteger(text, &v));
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextToInteger);

}  // namespace
