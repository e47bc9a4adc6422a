// Fuzz target: any bytes as the file plotsvg draws (a scatter plot file or a
// plain plot file, told apart as the program tells them), read and drawn as
// the program does it, between files in /dev/shm. Nothing may end the run
// (the termination hook aborts). A file that is refused must say why; a file
// that is read must give a whole picture: the XML head, every group closed,
// the closing tag last, no control character but the line end, the bytes
// valid UTF-8, and every coordinate list made of numbers only (no nan or
// inf), one x,y pair per point. The picture of a file read twice is the same.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "plotsvg/model.h"
#include "plotsvg/reader.h"
#include "plotsvg/svg.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"
#include "tests/support/fuzz_files.h"

namespace {

std::string g_in, g_out;
plotsvg::Plot g_plot;
// The harness's I/O state, given to its files and the console; fresh for
// every input.
runtime::IoState g_io;
runtime::TextFile g_file_out{g_io};
char g_write_buffer[1 << 16];

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void OnTermination(int) { Fail("the reading or drawing ended the program"); }

bool NoPoll() { return false; }

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Well-formed UTF-8 without control characters other than the line end.
void CheckCharacters(std::string_view svg) {
  for (std::size_t i = 0; i < svg.size();) {
    const auto c = static_cast<unsigned char>(svg[i]);
    if (c < 0x80) {
      if ((c < 32 && c != '\n') || c == 127) Fail("a control character in the picture");
      ++i;
      continue;
    }
    const std::size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (length == 0 || i + length > svg.size()) Fail("invalid UTF-8 in the picture");
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(svg[i + k]) & 0xC0) != 0x80) Fail("invalid UTF-8 in the picture");
    }
    i += length;
  }
}

// Every points="..." list: numbers in x,y pairs separated by blanks and
// line ends.
void CheckPointLists(std::string_view svg) {
  constexpr std::string_view kOpen = "points=\"";
  for (std::size_t at = svg.find(kOpen); at != std::string_view::npos; at = svg.find(kOpen, at)) {
    at += kOpen.size();
    const std::size_t end = svg.find('"', at);
    if (end == std::string_view::npos) Fail("a point list without its end");
    const std::string_view list = svg.substr(at, end - at);
    if (list.empty()) Fail("an empty point list");
    std::size_t separators = 0;  // a blank between points, a line end after every few
    for (char c : list) {
      if (c == ' ' || c == '\n') {
        ++separators;
      } else if (!(c == '-' || c == '.' || c == ',' || (c >= '0' && c <= '9'))) {
        Fail("a point that is no number");
      }
    }
    if (Count(list, ",") != separators + 1) Fail("a point list not in x,y pairs");
    at = end;
  }
}

std::string Draw() {
  g_io = {};
  runtime::AssignFile(g_file_out, g_out);
  runtime::SetTextBuffer(g_file_out, g_write_buffer, sizeof g_write_buffer);
  runtime::OpenForWriting(g_file_out);
  if (g_io.error != 0) Fail("cannot create the output");
  if (!plotsvg::WriteSvg(g_plot, g_in, g_file_out, NoPoll).done()) Fail("no layout");
  runtime::CloseFile(g_file_out);
  if (g_io.error != 0) Fail("I/O error writing the picture");
  return fuzzsupport::ReadWhole(g_out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  runtime::BindConsole(g_io);
  runtime::SetTerminationHook(OnTermination);
  g_in = fuzzsupport::ScratchPath("plotsvg", ".in");
  g_out = fuzzsupport::ScratchPath("plotsvg", ".out");
  platform::KeyPending();  // no terminal: clears the one-load key test
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!fuzzsupport::WriteWhole(g_in, data, size)) Fail("cannot write the input");
  plotsvg::ReadError error;
  if (!plotsvg::ReadPlotFile(g_io, g_in, g_plot, error, NoPoll).done()) {
    if (error.message[0] == '\0' || error.line < 0) Fail("a refusal without its reason");
    return 0;
  }
  const std::string svg = Draw();
  if (svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0) != 0) Fail("no XML head");
  constexpr std::string_view kEnd = "</svg>\n";
  if (svg.size() < kEnd.size() || svg.compare(svg.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
    Fail("the picture does not end with its closing tag");
  }
  if (Count(svg, "<svg") != 1 || Count(svg, "</svg>") != 1) Fail("more than one picture");
  if (Count(svg, "<g ") + Count(svg, "<g>") != Count(svg, "</g>")) Fail("a group left open");
  if (Count(svg, "<text") != Count(svg, "</text>")) Fail("a text left open");
  CheckCharacters(svg);
  CheckPointLists(svg);

  plotsvg::ReadError again_error;
  if (!plotsvg::ReadPlotFile(g_io, g_in, g_plot, again_error, NoPoll).done()) Fail("read once, refused the second time");
  if (Draw() != svg) Fail("the same file drew another picture");
  return 0;
}
