// numfix's repair without the disk: the typical number lines of
// numfix_gen.sh (ended by CR LF, and an LF-only copy), block by block
// through a 16384-byte input buffer (copied in, as a read would) into a
// 16384-byte output buffer (with the widest vectors also 256 KiB ones, as
// numfix has for regular files), by runs of lines
// (RepairLineRun, at each width: the plain C++ words and the vectors) and,
// for comparison, one line at a time (the buffer FixNumberLine). Bytes and
// lines per second of input.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "numfix/fixline.h"
#include "numfix/linerun.h"
#include "platform/console.h"

namespace {

constexpr std::size_t kBlock = 16384;
constexpr std::size_t kSlack = 64;

// About 4 MB of lines in the generator's mix, ended by CR LF.
const std::string& Lines() {
  static const std::string text = [] {
    std::mt19937 random(1729);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const char* blanks[] = {"", " ", "  ", "   "};
    std::string t;
    char line[64];
    while (t.size() < (4u << 20)) {
      const int kind = static_cast<int>(unit(random) * 10);
      const char* b = blanks[static_cast<int>(unit(random) * 4)];
      const int whole = static_cast<int>(unit(random) * 100000);
      if (kind <= 1) std::snprintf(line, sizeof line, "%s.%d", b, whole);
      else if (kind == 2) std::snprintf(line, sizeof line, "%s-.%d", b, whole % 1000);
      else if (kind == 3) std::snprintf(line, sizeof line, "%s%d.", b, whole % 1000);
      else if (kind == 4) std::snprintf(line, sizeof line, "%s- .%d", b, whole % 100);
      else if (kind <= 6) std::snprintf(line, sizeof line, "% .14E", (unit(random) - 0.5) * 1000);
      else if (kind == 7) std::snprintf(line, sizeof line, "%s%d", b, whole);
      else if (kind == 8) std::snprintf(line, sizeof line, "%s%.3f", b, unit(random) * 100);
      else std::snprintf(line, sizeof line, "%s+%d.", b, whole % 100);
      t += line;
      t += "\r\n";
    }
    return t;
  }();
  return text;
}

// The same lines ended by LF alone.
const std::string& LfLines() {
  static const std::string text = [] {
    std::string t;
    for (char c : Lines())
      if (c != '\r') t += c;
    return t;
  }();
  return text;
}

const std::string& Text(bool lf) { return lf ? LfLines() : Lines(); }

std::size_t CountLines(const std::string& t) {
  std::size_t n = 0;
  for (char c : t) n += c == '\n';
  return n;
}

// The large blocks numfix reads and writes regular files in.
constexpr std::size_t kLargeBlock = 256 * 1024;

alignas(64) char g_in[kLargeBlock + kSlack];
alignas(64) char g_out[kLargeBlock + kSlack];

// One pass over the text: a block of block bytes is copied into the input
// buffer, then its lines go by runs; the few lines a run leaves (at the
// block's end, where the output buffer of block bytes turns over) are
// stepped over, as the general calls would take them. Returns a checksum so
// that nothing is optimised away.
std::size_t PassByRuns(const std::string& text, std::size_t block) {
  std::size_t sum = 0;
  char* out = g_out;
  for (std::size_t at = 0; at + block <= text.size();) {
    std::memcpy(g_in, text.data() + at, block);
    const char* p = g_in;
    const char* end = g_in + block;
    for (;;) {
      const numfix::LineRun run = numfix::RepairLineRun(p, end, out, g_out + block);
      out = run.out;
      if (g_out + block - out <= 40) {
        sum += static_cast<unsigned char>(g_out[7]);
        out = g_out;
      }
      if (run.in != p) {
        p = run.in;
        continue;
      }
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (lf == nullptr || lf + 1 > end) break;
      p = lf + 1;
    }
    at += static_cast<std::size_t>(p - g_in);
  }
  return sum;
}

void RunsOfLines(benchmark::State& state, numfix::VectorWidth width, bool lf, std::size_t block = kBlock) {
  if (!numfix::UseVectorWidth(width)) {
    state.SkipWithError("this machine lacks the width");
    return;
  }
  platform::KeyPending();  // clears the one-load key test (no terminal)
  const std::string& text = Text(lf);
  for (auto _ : state) benchmark::DoNotOptimize(PassByRuns(text, block));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["ns/line"] = benchmark::Counter(static_cast<double>(state.iterations() * CountLines(text)),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(RunsOfLines, words8, numfix::VectorWidth::kPortable, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunsOfLines, vectors16, numfix::VectorWidth::k16Bytes, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunsOfLines, vectors32, numfix::VectorWidth::k32Bytes, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunsOfLines, vectors64, numfix::VectorWidth::k64Bytes, false)->Unit(benchmark::kMillisecond);
// The LF-only copy, with the widest vectors; both through numfix's own
// buffers of 256 KiB.
BENCHMARK_CAPTURE(RunsOfLines, vectors64_lf, numfix::VectorWidth::k64Bytes, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunsOfLines, vectors64_256k, numfix::VectorWidth::k64Bytes, false, kLargeBlock)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunsOfLines, vectors64_lf_256k, numfix::VectorWidth::k64Bytes, true, kLargeBlock)
    ->Unit(benchmark::kMillisecond);

// The same lines one at a time, each found and repaired by the buffer
// FixNumberLine, the way numfix went before runs.
void OneLineAtATime(benchmark::State& state) {
  const std::string& text = Lines();
  for (auto _ : state) {
    std::size_t sum = 0;
    char* out = g_out;
    for (std::size_t at = 0; at + kBlock <= text.size(); at += kBlock) {
      std::memcpy(g_in, text.data() + at, kBlock);
      for (const char* p = g_in; p < g_in + kBlock;) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(g_in + kBlock - p)));
        if (cr == nullptr) break;
        const int n = numfix::FixNumberLine(p, static_cast<int>(cr - p), static_cast<int>(g_in + kBlock + kSlack - p), out);
        out += n + 2;
        if (g_out + kBlock - out <= 300) {
          sum += static_cast<unsigned char>(g_out[7]);
          out = g_out;
        }
        p = cr + 2;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["ns/line"] = benchmark::Counter(static_cast<double>(state.iterations() * CountLines(text)),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(OneLineAtATime)->Unit(benchmark::kMillisecond);

}  // namespace
