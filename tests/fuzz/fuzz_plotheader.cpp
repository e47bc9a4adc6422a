// Fuzz target: any bytes as a plot file. TryReadPlotHeader either rejects
// them (exit code 1 with its message), fails with a run-time error (106 for
// an invalid number, 205 for a real out of the six-byte range), or gives a
// header; that header is written, the written file read again, and written
// once more: the second writing must be byte for byte the first, and the
// header read back must equal the one written. One header cannot come back:
// the integer reading takes "$80000000" as -2147483648 but refuses the
// decimal "-2147483648" (106), so a header whose written counts the reading
// refuses must be refused on the second reading, with 106. The value forms
// give every ending back here, so no termination hook is needed.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "plotfile/header.h"
#include "runtime/textfile.h"
#include "textnum/format.h"
#include "textnum/parse.h"
#include "tests/support/fuzz_files.h"

namespace {

std::string g_in, g_out1, g_out2;

// The harness's I/O state, given to its files and the console; fresh for
// every input.
runtime::IoState g_io;
runtime::TextFile g_file_in{g_io}, g_file_out{g_io};
plotfile::PlotHeader g_first, g_second;

using fuzzsupport::ReadWhole;
using fuzzsupport::WriteWhole;

// The first failure of the run, or none. Opening the fuzz files cannot fail.
runtime::Outcome ReadAndWrite(const std::string& in, plotfile::PlotHeader& header, const std::string& out) {
  runtime::AssignFile(g_file_in, in);
  runtime::OpenForReading(g_file_in);
  if (runtime::FetchIoError(g_io) != 0) std::abort();
  runtime::Outcome failure = plotfile::TryInitPlotHeader(header);
  if (!failure.ends()) failure = plotfile::TryReadPlotHeader(g_file_in, header);
  if (!failure.ends()) {
    runtime::AssignFile(g_file_out, out);
    runtime::OpenForWriting(g_file_out);
    if (runtime::FetchIoError(g_io) != 0) std::abort();
    failure = plotfile::TryWritePlotHeader(g_file_out, header);
  }
  runtime::CloseFile(g_file_out);
  runtime::CloseFile(g_file_in);
  if (runtime::FetchIoError(g_io) != 0) std::abort();
  return failure;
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

// Whether the integer reading takes back the decimal that the writer
// writes for value: every int32 but -2147483648.
bool ReadsBack(std::int32_t value) {
  char text[textnum::kIntegerTextCapacity];
  const int length = textnum::FormatInteger(value, 0, text);
  std::int32_t back = 0;
  return textnum::TextToInteger(std::string_view(text, static_cast<std::size_t>(length)), &back) == 0 &&
         back == value;
}

// Whether every count the writer wrote for header reads back (the icon and
// label counts are bounded, the curve count is at least 1).
bool CountsReadBack(const plotfile::PlotHeader& header) {
  return ReadsBack(header.line_count) && ReadsBack(header.point_count);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime::BindConsole(g_io);
  g_in = fuzzsupport::ScratchPath("plotheader", ".in");
  g_out1 = fuzzsupport::ScratchPath("plotheader", ".out1");
  g_out2 = fuzzsupport::ScratchPath("plotheader", ".out2");
  // The rejection messages go to standard output: keep them out of the log.
  fuzzsupport::QuietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_io = {};
  if (!WriteWhole(g_in, data, size)) std::abort();

  // The first reading may reject the bytes; the written header never is.
  const runtime::Outcome first_failure = ReadAndWrite(g_in, g_first, g_out1);
  if (first_failure.ends()) {
    ReleaseLabels(g_first);
    const bool expected_ending = first_failure.code == 1 || first_failure.code == 106 ||
                                 first_failure.code == 205;
    if (!expected_ending) std::abort();
    return 0;
  }
  if (g_first.label_count > plotfile::kMaxLabels || g_first.icon_count > plotfile::kMaxIcons) std::abort();

  const runtime::Outcome second_failure = ReadAndWrite(g_out1, g_second, g_out2);
  if (!CountsReadBack(g_first)) {
    // The legacy reading refuses its own writing of this count.
    if (second_failure.kind != runtime::Outcome::Kind::kRuntimeError || second_failure.code != 106) std::abort();
    ReleaseLabels(g_first);
    ReleaseLabels(g_second);
    return 0;
  }
  if (second_failure.ends()) std::abort();
  std::string first = ReadWhole(g_out1);
  if (first.size() < 4 || first.compare(first.size() - 2, 2, "\r\n") != 0) std::abort();
  if (first != ReadWhole(g_out2)) std::abort();
  if (!SameWrittenHeader(g_first, g_second)) std::abort();

  ReleaseLabels(g_first);
  ReleaseLabels(g_second);
  return 0;
}
