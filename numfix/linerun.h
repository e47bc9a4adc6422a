// Runs of lines repaired straight from the input buffer into the output
// buffer: the fast path of numfix's copy loop, for the lines where nothing
// special happens; every other line goes the general way.
#pragma once

#include <cstdint>

namespace numfix {

// Where a run stopped.
struct LineRun {
  const char* in;  // the start of the first line not taken
  char* out;       // the end of what was written
  bool at_end;     // a Ctrl-Z follows the last line taken: the text ends
};

// Bytes past in_end that a run may read (and ignore).
inline constexpr int kLineRunReadSlack = 64;

// Takes lines from in, each one as the copy loop would: the break-key and
// interrupt test before it (here: stop while a key may be pending; with
// 64-byte vectors the test is made before each block of 64 bytes, about
// five lines, as if a key came those nanoseconds later), the line read up
// to its CR or LF (an LF right after a CR is skipped too), repaired as
// FixNumberLine repairs it, written with CR LF, and the end-of-text test
// after it. It stops before the first line that needs the general calls:
//   - a key may be pending;
//   - the line is 32 characters or longer (with 64-byte vectors: only
//     where the 64-byte blocks leave it to windows, at 62), or ends at a
//     Ctrl-Z;
//   - the line, its line end and the byte after them do not all lie in the
//     bytes from in to in_end (about 70 bytes before in_end the run ends);
//   - the output could come within one byte of out_end (a full buffer must
//     go to the OS at once, which is the general calls' job);
// and after a line followed by a Ctrl-Z (at_end is then true).
// in must not point at a Ctrl-Z (the caller has made the end-of-text test);
// in_end must be followed by kLineRunReadSlack readable bytes. All bytes
// from out to out_end may be used as scratch.
//   "  .5\r\n-7.\r\n3\r\n..." -> "0.5\r\n-7.0\r\n3\r\n..."
//   "1\r\n2\r\x1a" -> "1\r\n2\r\n", at_end
//   "1\n\n.5\n\r7.\r..." -> "1\r\n\r\n0.5\r\n\r\n7.0\r\n..."
LineRun RepairLineRun(const char* in, const char* in_end, char* out, char* out_end);

// The widths the run is built for: 8-byte words in plain C++ (kPortable,
// built on every machine), and on x86-64 16-, 32- and 64-byte vectors
// (SSE2, AVX2, AVX-512). Unless a width was chosen before, RepairLineRun
// takes at its first call the widest vectors the machine has (the words
// where it has none) and keeps them; tests choose each width in turn.
// Returns false (and changes nothing) for a width the machine lacks.
enum class VectorWidth { kPortable, k16Bytes, k32Bytes, k64Bytes };
bool UseVectorWidth(VectorWidth width);

}  // namespace numfix
