// The progress line of a long run: after about a second, one line on
// standard error with the share of the input read (or the bytes moved) and
// the rate, rewritten a few times a second and erased at the end, and
// before any console text (the menu, a message, a run-time error).
//   "rondelay: curve 812 of 2000, 41%, 19.6 MB/s"
//   "numfix: 41%, 212.0 MB/s"          the input's size is known
//   "numfix: 1200 MB read, 212.0 MB/s"  a pipe, read from a seekable file
//   "numfix: 3500 MB written, 88.0 MB/s"  neither end's offset but the output's
//   "numfix: 12 s"                      no offset at all
// A program ticks it where it looks for a key (conkit::CheckUserInterrupt):
// a decrement there, the clock read every so many ticks (as many as take
// 20 to 100 ms), nothing else; no thread and no timer signal.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/textfile.h"

namespace runtime {

// Whether the line is wanted: the later of --progress (yes) and
// --no-progress (no) when either was given, else whether standard error is
// a terminal.
bool ProgressWanted();

// Starts the line for a run reading input and writing output, both open
// (they must live for the run); program names it. item_name and item_count
// name what each tick stands for ("curve", the curve count; empty: ticks
// are not counted). Does nothing unless wanted. The line is drawn only
// while standard error is a terminal in the foreground, unless forced
// (--progress).
void StartProgress(std::string_view program, const TextFile& input, const TextFile& output,
                   std::string_view item_name = {}, std::int32_t item_count = 0);
// The same for a program that reads and writes its files by OS handles of
// its own (-1: none): the input's offset and size, the output's offset.
void StartProgressOfHandles(std::string_view program, int input, int output, std::string_view item_name = {},
                            std::int32_t item_count = 0);
// Erases the line and stops it (the run's end; every way out erases it too).
void EndProgress();
// The time from here to ResumeProgress (the menu, a shell run from it)
// counts for neither the rate nor the second before the line appears.
void PauseProgress();
void ResumeProgress();

namespace detail {
extern std::int32_t g_progress_countdown;
void ProgressCheck();
}  // namespace detail

inline void TickProgress() {
  if (--detail::g_progress_countdown <= 0) detail::ProgressCheck();
}

}  // namespace runtime
