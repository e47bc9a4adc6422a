// The progress line (see progress.h). Integer arithmetic only: rondelay
// runs with the floating-point traps armed.
#include "runtime/progress.h"

#include <cstdio>

#include "platform/statusline.h"
#include "runtime/params.h"

namespace runtime {
namespace detail {
// Ticks left before the clock is read. Without a line it only ever counts
// down from the largest value, so a tick is a decrement and a compare.
std::int32_t g_progress_countdown = INT32_MAX;
}  // namespace detail

namespace {

constexpr std::int64_t kFirstDrawMs = 1000;  // nothing for runs shorter than about a second
constexpr std::int64_t kDrawEveryMs = 250;   // at most four times a second
constexpr std::int32_t kMostTicksPerCheck = 1 << 20;

struct Progress {
  bool active = false;
  bool forced = false;
  char program[32] = {};
  char item[16] = {};
  std::int32_t item_count = 0;
  int input = -1;
  int output = -1;
  std::int64_t input_size = -1;
  std::int64_t start_ms = 0;    // moved on by every pause
  std::int64_t next_draw_ms = 0;
  std::int64_t last_check_ms = 0;
  std::int64_t paused_at_ms = -1;
  std::int32_t ticks_per_check = 1;
  std::int64_t ticks = 0;       // before the current countdown
};
Progress g_progress;

void Copy(char* to, std::size_t room, std::string_view from) {
  std::size_t n = from.size() < room - 1 ? from.size() : room - 1;
  for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  to[n] = '\0';
}

// "19.6 MB/s" from bytes over milliseconds, in tenths.
int Rate(char* out, std::size_t room, std::int64_t bytes, std::int64_t ms) {
  const std::int64_t tenths = ms > 0 ? bytes / ms / 100 : 0;
  return std::snprintf(out, room, "%lld.%lld MB/s", static_cast<long long>(tenths / 10),
                       static_cast<long long>(tenths % 10));
}

void Draw(std::int64_t now_ms) {
  const Progress& p = g_progress;
  if (!p.forced && !platform::ErrorIsForegroundTerminal()) return;
  char line[200];
  int n = std::snprintf(line, sizeof line, "%s: ", p.program);
  const auto room = [&] { return sizeof line - static_cast<std::size_t>(n); };
  if (p.item[0] != '\0') {
    const std::int64_t done = p.ticks + (p.ticks_per_check - detail::g_progress_countdown);
    n += std::snprintf(line + n, room(), "%s %lld of %ld, ", p.item, static_cast<long long>(done),
                       static_cast<long>(p.item_count));
  }
  const std::int64_t elapsed = now_ms - p.start_ms;
  const std::int64_t read = platform::HandleOffset(p.input);
  const std::int64_t written = read < 0 ? platform::HandleOffset(p.output) : -1;
  if (read >= 0 && p.input_size > 0) {
    const std::int64_t share = (read < p.input_size ? read : p.input_size) * 100 / p.input_size;
    n += std::snprintf(line + n, room(), "%lld%%, ", static_cast<long long>(share));
    n += Rate(line + n, room(), read, elapsed);
  } else if (read >= 0 || written >= 0) {
    const std::int64_t bytes = read >= 0 ? read : written;
    n += std::snprintf(line + n, room(), "%lld MB %s, ", static_cast<long long>(bytes / 1000000),
                       read >= 0 ? "read" : "written");
    n += Rate(line + n, room(), bytes, elapsed);
  } else {
    n += std::snprintf(line + n, room(), "%lld s", static_cast<long long>(elapsed / 1000));
  }
  if (n > static_cast<int>(sizeof line) - 1) n = static_cast<int>(sizeof line) - 1;
  platform::ShowStatusLine(line, static_cast<std::size_t>(n));
}

}  // namespace

bool ProgressWanted() {
  const int on = OptionPlace(Option::kProgress);
  const int off = OptionPlace(Option::kNoProgress);
  if (on != 0 || off != 0) return on > off;
  return platform::ErrorIsForegroundTerminal();
}

void StartProgress(std::string_view program, const TextFile& input, const TextFile& output,
                   std::string_view item_name, std::int32_t item_count) {
  StartProgressOfHandles(program, input.handle, output.handle, item_name, item_count);
}

void StartProgressOfHandles(std::string_view program, int input, int output, std::string_view item_name,
                            std::int32_t item_count) {
  if (!ProgressWanted()) return;
  Progress& p = g_progress;
  p = Progress{};
  p.active = true;
  p.forced = OptionPlace(Option::kProgress) > OptionPlace(Option::kNoProgress);
  Copy(p.program, sizeof p.program, program);
  Copy(p.item, sizeof p.item, item_name);
  p.item_count = item_count;
  p.input = input;
  p.output = output;
  p.input_size = platform::RegularFileSize(input);
  p.start_ms = platform::MonotonicMilliseconds();
  p.last_check_ms = p.start_ms;
  p.next_draw_ms = p.start_ms + kFirstDrawMs;
  p.ticks_per_check = 1;
  detail::g_progress_countdown = 1;
}

void EndProgress() {
  g_progress.active = false;
  detail::g_progress_countdown = INT32_MAX;
  platform::EraseStatusLine();
}

void PauseProgress() {
  if (!g_progress.active || g_progress.paused_at_ms >= 0) return;
  g_progress.paused_at_ms = platform::MonotonicMilliseconds();
}

void ResumeProgress() {
  Progress& p = g_progress;
  if (!p.active || p.paused_at_ms < 0) return;
  const std::int64_t paused = platform::MonotonicMilliseconds() - p.paused_at_ms;
  p.start_ms += paused;
  p.next_draw_ms += paused;
  p.last_check_ms += paused;
  p.paused_at_ms = -1;
}

void detail::ProgressCheck() {
  Progress& p = g_progress;
  if (!p.active) {
    g_progress_countdown = INT32_MAX;
    return;
  }
  const std::int64_t now = platform::MonotonicMilliseconds();
  // As many ticks between two looks at the clock as take 20 to 100 ms.
  const std::int64_t since = now - p.last_check_ms;
  if (now >= p.next_draw_ms) {
    Draw(now);
    p.next_draw_ms = now + kDrawEveryMs;
  }
  p.ticks += p.ticks_per_check;
  if (since < 20 && p.ticks_per_check < kMostTicksPerCheck) {
    p.ticks_per_check *= 2;
  } else if (since > 100) {
    // Slower ticks (a long curve, an input that waits): fewer at once, in
    // proportion, so that the next look comes about 50 ms of ticks later.
    const std::int64_t fewer = p.ticks_per_check * 50 / since;
    p.ticks_per_check = fewer > 1 ? static_cast<std::int32_t>(fewer) : 1;
  }
  p.last_check_ms = now;
  g_progress_countdown = p.ticks_per_check;
}

}  // namespace runtime
