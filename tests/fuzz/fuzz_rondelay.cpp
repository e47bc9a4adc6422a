// Fuzz target: any bytes as a plot file, converted as rondelay converts it.
// The first byte chooses the run (bits 0-1 the output type, bit 2 /alt,
// bit 3 a full turn, bits 4-5 the number of circles), the second the centre
// value (-128 to 127); the rest is the file. Every ending goes through the
// termination hook and must be one the converter can meet: 1 (a rejected
// header, counts it cannot hold, a data line without a number), a run-time
// error of the reading (106) or of the arithmetic (200, 205, 207). The
// conversion runs with the traps unmasked as in the program, so an overflow
// or invalid operation ends it through the SIGFPE handler. A run that
// completes must have written every line whole, with the counts it
// announced: the header, then the curve blocks, then the 396 spoke lines and
// 731 lines per circle.

#include <csetjmp>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/fpu.h"
#include "plotfile/header.h"
#include "rondelay/rondelay.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"
#include "tests/support/fuzz_files.h"

namespace {

// sigsetjmp with the signal mask: a run-time error raised from the SIGFPE
// handler leaves it, and SIGFPE must not stay blocked for the next run.
sigjmp_buf g_ended;
int g_exit_code = 0;
platform::FpState g_trapping;  // the control words with the traps unmasked

void OnTermination(int exit_code) {
  g_exit_code = exit_code;
  siglongjmp(g_ended, 1);
}

void OnFpTrap(int number, std::uintptr_t address) { runtime::RaiseRuntimeError(number, address); }

std::string g_in, g_out;

// Static: nothing between setjmp and longjmp needs a destructor. The header
// is initialised once, as in a run; its label records live as long as it.
// The harness's I/O state, given to its files and the console; fresh for
// every input.
runtime::IoState g_io;
runtime::TextFile g_file_in{g_io}, g_file_out{g_io};
plotfile::PlotHeader g_header;
rondelay::RunSettings g_settings;

using fuzzsupport::ReadWhole;
using fuzzsupport::WriteWhole;

// The written file, checked from its end: the grid, the curve blocks, and
// the adjusted counts as the last two header lines.
void CheckCompleteOutput(std::int32_t header_lines_count, std::int32_t header_points) {
  std::string bytes = ReadWhole(g_out);
  std::size_t lines = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) std::abort();  // a line without its CR LF
    ++lines;
    at = end + 2;
  }
  const rondelay::RunSettings& s = g_settings;
  std::size_t m = static_cast<std::size_t>(s.points_per_curve) + (s.closed ? 1 : 0);
  std::size_t body = (2 + 2 * m) + static_cast<std::size_t>(s.curve_count - 1) * (4 + 2 * m);
  std::size_t grid = 396 + 731 * static_cast<std::size_t>(s.num_circles);
  if (lines < body + grid + 2) std::abort();
  // The header ends with the two counts.
  std::string tail = std::to_string(header_lines_count) + "\r\n" + std::to_string(header_points) + "\r\n";
  std::size_t header_lines = lines - body - grid;
  std::size_t at = 0;
  for (std::size_t i = 0; i + 2 < header_lines; ++i) at = bytes.find("\r\n", at) + 2;
  if (bytes.compare(at, tail.size(), tail) != 0) std::abort();
  if (header_lines_count != s.curve_count + 36 + s.num_circles) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime::BindConsole(g_io);
  runtime::SetTerminationHook(OnTermination);
  g_in = fuzzsupport::ScratchPath("rondelay", ".in");
  g_out = fuzzsupport::ScratchPath("rondelay", ".out");
  runtime::EndUnlessDone(plotfile::TryInitPlotHeader(g_header));
  platform::EnableFpTraps(OnFpTrap);
  g_trapping = platform::MaskFpExceptions();  // unmasked only while converting
  // Messages and run-time error lines go to standard output: not to the log.
  fuzzsupport::QuietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  g_io = {};
  g_settings = rondelay::RunSettings();
  rondelay::RunSettings& s = g_settings;
  s.output_type = static_cast<std::int16_t>(data[0] & 3);
  s.alt = (data[0] & 4) != 0;
  s.num_circles = static_cast<std::int16_t>((data[0] >> 4) & 3);
  s.step = 10;
  s.min = static_cast<int>(data[1]) - 128;
  s.scaled = s.output_type != 0;
  s.scale_factor = s.output_type == 1 ? 10.0 : s.output_type == 2 ? 20.0 : 1.0;
  s.closed = rondelay::IsFullTurn(0, (data[0] & 8) != 0 ? 360 : 180);
  s.min_angle = rondelay::DegreesToRadians(0).value;
  s.max_angle = rondelay::DegreesToRadians((data[0] & 8) != 0 ? 360 : 180).value;
  if (!WriteWhole(g_in, data + 2, size - 2)) std::abort();

  if (sigsetjmp(g_ended, 1) != 0) {
    platform::MaskFpExceptions();
    runtime::CloseFile(g_file_out);
    runtime::CloseFile(g_file_in);
    g_io = {};
    int c = g_exit_code;
    if (c != 1 && c != 106 && c != 200 && c != 205 && c != 207) std::abort();
    return 0;
  }
  platform::RestoreFpExceptions(g_trapping);
  runtime::AssignFile(g_file_in, g_in);
  runtime::OpenForReading(g_file_in);
  runtime::AssignFile(g_file_out, g_out);
  runtime::OpenForWriting(g_file_out);
  runtime::EndUnlessDone(plotfile::TryReadPlotHeader(g_file_in, g_header));
  runtime::EndUnlessDone(rondelay::TakeCountsAndAdjustHeader(g_header, s));
  // Counts a tiny file can announce would make one input run for minutes.
  if (static_cast<long>(s.curve_count) * s.points_per_curve > 20000) {
    platform::MaskFpExceptions();
    runtime::CloseFile(g_file_out);
    runtime::CloseFile(g_file_in);
    return 0;
  }
  runtime::EndUnlessDone(plotfile::TryWritePlotHeader(g_file_out, g_header));
  runtime::EndUnlessDone(rondelay::ConvertCurves(g_file_in, g_file_out, s, g_header.point_count));
  runtime::EndUnlessDone(rondelay::WritePolarGrid(g_file_out, s));
  runtime::CloseFile(g_file_in);
  runtime::CloseFile(g_file_out);
  runtime::EndUnlessDone(runtime::IoErrorOutcome(g_io));
  platform::MaskFpExceptions();
  CheckCompleteOutput(g_header.line_count, g_header.point_count);
  return 0;
}
