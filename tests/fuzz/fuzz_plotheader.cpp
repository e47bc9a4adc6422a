// Fuzz target: any bytes as a plot file. ReadPlotHeader either rejects them
// (exit code 1 with its message), ends with a run-time error (106 for an
// invalid number, 205 for a real out of the six-byte range), or gives a
// header; that header is written, the written file read again, and written
// once more: the second writing must be byte for byte the first, and the
// header read back must equal the one written. The termination hook turns
// every ending into a long jump back here.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "plotfile/header.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"
#include "tests/support/fuzz_files.h"

namespace {

std::jmp_buf g_ended;
int g_exit_code = 0;

void OnTermination(int exit_code) {
  g_exit_code = exit_code;
  std::longjmp(g_ended, 1);
}

std::string g_in, g_out1, g_out2;

// Static: nothing between setjmp and longjmp needs a destructor.
runtime::TextFile g_file_in, g_file_out;
plotfile::PlotHeader g_first, g_second;

using fuzzsupport::ReadWhole;
using fuzzsupport::WriteWhole;

void ReadAndWrite(const std::string& in, plotfile::PlotHeader& header, const std::string& out) {
  runtime::AssignFile(g_file_in, in);
  runtime::OpenForReading(g_file_in);
  runtime::CheckIoError();
  plotfile::InitPlotHeader(header);
  plotfile::ReadPlotHeader(g_file_in, header);
  runtime::AssignFile(g_file_out, out);
  runtime::OpenForWriting(g_file_out);
  runtime::CheckIoError();
  plotfile::WritePlotHeader(g_file_out, header);
  runtime::CloseFile(g_file_out);
  runtime::CloseFile(g_file_in);
  runtime::CheckIoError();
}

void ReleaseLabels(plotfile::PlotHeader& header) {
  for (plotfile::PlotLabel*& label : header.labels) {
    delete label;
    label = nullptr;
  }
}

bool SameReal(plotfile::SixByteReal a, plotfile::SixByteReal b) {
  return std::memcmp(a.bytes, b.bytes, 6) == 0;
}

// The fields the writer wrote (a -5 block is read past, never written).
bool SameWrittenHeader(const plotfile::PlotHeader& a, const plotfile::PlotHeader& b) {
  if (a.has_titles != b.has_titles || a.has_icons != b.has_icons || a.has_values != b.has_values) return false;
  if (a.has_titles && (a.title1.view() != b.title1.view() || a.title2.view() != b.title2.view())) return false;
  if (a.has_icons) {
    if (a.icon_count != b.icon_count) return false;
    for (int i = 1; i <= a.icon_count; ++i) {
      if (a.icons[i].view() != b.icons[i].view()) return false;
    }
  }
  if (a.has_values) {
    for (int i = 1; i <= 4; ++i) {
      if (!SameReal(a.values[i], b.values[i])) return false;
    }
  }
  int labels = a.label_count > 0 ? a.label_count : 0;
  if ((b.label_count > 0 ? b.label_count : 0) != labels) return false;
  for (int i = 1; i <= labels; ++i) {
    const plotfile::PlotLabel& x = *a.labels[i];
    const plotfile::PlotLabel& y = *b.labels[i];
    if (x.text.view() != y.text.view() || !SameReal(x.x, y.x) || !SameReal(x.y, y.y)) return false;
  }
  return a.line_count == b.line_count && a.point_count == b.point_count && !b.has_skipped_block;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime::SetTerminationHook(OnTermination);
  g_in = fuzzsupport::ScratchPath("plotheader", ".in");
  g_out1 = fuzzsupport::ScratchPath("plotheader", ".out1");
  g_out2 = fuzzsupport::ScratchPath("plotheader", ".out2");
  // The rejection messages and run-time error lines go to standard output:
  // keep them out of the log.
  fuzzsupport::QuietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int stage;
  runtime::pending_io_error = 0;
  if (!WriteWhole(g_in, data, size)) std::abort();

  stage = 1;
  if (setjmp(g_ended) != 0) {
    // Whatever ended the iteration, the next one starts clean.
    runtime::CloseFile(g_file_out);
    runtime::CloseFile(g_file_in);
    runtime::pending_io_error = 0;
    ReleaseLabels(g_first);
    ReleaseLabels(g_second);
    // The first reading may reject the bytes; the written header never is.
    bool expected_ending = g_exit_code == 1 || g_exit_code == 106 || g_exit_code == 205;
    if (stage != 1 || !expected_ending) std::abort();
    return 0;
  }
  ReadAndWrite(g_in, g_first, g_out1);
  if (g_first.label_count > plotfile::kMaxLabels || g_first.icon_count > plotfile::kMaxIcons) std::abort();

  stage = 2;
  ReadAndWrite(g_out1, g_second, g_out2);
  std::string first = ReadWhole(g_out1);
  if (first.size() < 4 || first.compare(first.size() - 2, 2, "\r\n") != 0) std::abort();
  if (first != ReadWhole(g_out2)) std::abort();
  if (!SameWrittenHeader(g_first, g_second)) std::abort();

  ReleaseLabels(g_first);
  ReleaseLabels(g_second);
  return 0;
}
