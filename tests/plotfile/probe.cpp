// plotfile_probe: drives the plotfile library in a process of its own, so
// the tests can watch how it ends the program.
//
//   plotfile_probe header IN OUT    read the header of IN, write it to OUT
//   plotfile_probe write-icons N OUT  write a header with icon count N
//   plotfile_probe init-nomem       TryInitPlotHeader with no memory left
//   plotfile_probe extract LINE     TryExtractNumber; prints value, code, rest
//   plotfile_probe sixbyte HEXFLOAT NarrowToSixByte; prints the six bytes
//   plotfile_probe log10 BYTES      TryLog10Real of 12 hex digits (byte 0 first)
//
// It starts like the converter: floating-point traps on.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "plotfile/extract.h"
#include "plotfile/header.h"
#include "plotfile/sixbyte.h"
#include "runtime/startup.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace {

// The probe's I/O state, given to the console and to its files.
runtime::IoState io;

bool g_refuse_nothrow_new = false;

void Say(std::string_view text) { runtime::WriteText(runtime::ConsoleOutput(), text); }
void SayLine(std::string_view text) {
  Say(text);
  runtime::WriteLineEnd(runtime::ConsoleOutput());
}

void SayBytes(plotfile::SixByteReal value) {
  char text[3 * 6];
  for (int i = 0; i < 6; ++i) std::snprintf(text + 3 * i, 4, i == 5 ? "%02X" : "%02X ", value.bytes[i]);
  SayLine(text);
}

// The extended value a text names: a hex float with at most 64 significant
// bits, inf, -inf or nan.
//   "0x1.ffffffffffp126" -> bits 407D:FFFFFFFFFF800000
textnum::Extended ParseHexExtended(const char* text) {
  const bool negative = *text == '-';
  if (negative) ++text;
  const std::uint16_t sign = negative ? 0x8000u : 0u;
  if (std::strcmp(text, "inf") == 0) return textnum::Extended::FromBits({0x8000000000000000u, std::uint16_t(sign | 0x7FFFu)});
  if (std::strcmp(text, "nan") == 0) return textnum::Extended::FromBits({0xC000000000000000u, 0x7FFFu});
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text += 2;
  std::uint64_t significand = 0;
  int exponent = 0;  // the value is significand * 2^exponent
  bool fraction = false;
  for (; *text != '\0' && *text != 'p' && *text != 'P'; ++text) {
    if (*text == '.') {
      fraction = true;
      continue;
    }
    const char c = *text;
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    significand = significand << 4 | static_cast<std::uint64_t>(digit);
    if (fraction) exponent -= 4;
  }
  if (*text != '\0') exponent += std::atoi(text + 1);
  if (significand == 0) return textnum::Extended::FromBits({0, sign});
  const int shift = std::countl_zero(significand);
  const int biased = exponent - shift + 63 + 16383;
  return textnum::Extended::FromBits({significand << shift, static_cast<std::uint16_t>(sign | biased)});
}


int Header(const char* in_name, const char* out_name) {
  static runtime::TextFile in{io}, out{io};
  static plotfile::PlotHeader header;
  runtime::AssignFile(in, in_name);
  runtime::OpenForReading(in);
  runtime::EndUnlessDone(runtime::IoErrorOutcome(io));
  runtime::EndUnlessDone(plotfile::TryInitPlotHeader(header));
  runtime::EndUnlessDone(plotfile::TryReadPlotHeader(in, header));
  runtime::AssignFile(out, out_name);
  runtime::OpenForWriting(out);
  runtime::EndUnlessDone(runtime::IoErrorOutcome(io));
  runtime::EndUnlessDone(plotfile::TryWritePlotHeader(out, header));
  runtime::CloseFile(out);
  runtime::CloseFile(in);
  runtime::EndUnlessDone(runtime::IoErrorOutcome(io));
  return 0;
}

int WriteIcons(int count, const char* out_name) {
  static runtime::TextFile out{io};
  static plotfile::PlotHeader header;
  runtime::EndUnlessDone(plotfile::TryInitPlotHeader(header));
  header.has_icons = true;
  header.icon_count = static_cast<std::int16_t>(count);
  header.line_count = 1;
  header.point_count = 2;
  runtime::AssignFile(out, out_name);
  runtime::OpenForWriting(out);
  runtime::EndUnlessDone(runtime::IoErrorOutcome(io));
  runtime::EndUnlessDone(plotfile::TryWritePlotHeader(out, header));
  runtime::CloseFile(out);
  runtime::EndUnlessDone(runtime::IoErrorOutcome(io));
  return 0;
}

int Extract(const char* line_text) {
  textnum::ShortText line(line_text);
  const plotfile::ExtractResult extracted = plotfile::TryExtractNumber(line);
  if (!plotfile::HoldsNoNumber(extracted)) runtime::EndUnlessDone(extracted.outcome);
  const double value = extracted.value;
  const std::int16_t error = extracted.refused_at;
  runtime::WriteReal(runtime::ConsoleOutput(), textnum::FromDouble(value).value);
  Say(" ");
  runtime::WriteInteger(runtime::ConsoleOutput(), error);
  Say(" [");
  Say(line.view());
  SayLine("]");
  return 0;
}

int Log10(const char* hex) {
  plotfile::SixByteReal x;
  for (int i = 0; i < 6 && hex[2 * i] && hex[2 * i + 1]; ++i) {
    char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
    x.bytes[i] = static_cast<std::uint8_t>(std::strtoul(pair, nullptr, 16));
  }
  const plotfile::SixByteResult log = plotfile::TryLog10Real(x);
  runtime::EndUnlessDone(log.outcome);
  SayBytes(log.value);
  return 0;
}

}  // namespace

// TryInitPlotHeader's allocations: refused in the init-nomem run.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_refuse_nothrow_new) return nullptr;
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

int main(int argc, char** argv) {
  runtime::StartProgram(argc, argv, io, true);
  std::string_view command = argc > 1 ? argv[1] : "";
  int code = 2;
  if (command == "header" && argc == 4) {
    code = Header(argv[2], argv[3]);
  } else if (command == "write-icons" && argc == 4) {
    code = WriteIcons(std::atoi(argv[2]), argv[3]);
  } else if (command == "init-nomem") {
    static plotfile::PlotHeader header;
    g_refuse_nothrow_new = true;
    runtime::EndUnlessDone(plotfile::TryInitPlotHeader(header));
    code = 0;
  } else if (command == "extract" && argc == 3) {
    code = Extract(argv[2]);
  } else if (command == "sixbyte" && argc == 3) {
    const plotfile::SixByteResult result = plotfile::NarrowToSixByte(ParseHexExtended(argv[2]));
    runtime::EndUnlessDone(result.outcome);
    SayBytes(result.value);
    code = 0;
  } else if (command == "log10" && argc == 3) {
    code = Log10(argv[2]);
  } else {
    SayLine("usage: plotfile_probe header IN OUT | write-icons N OUT | init-nomem |");
    SayLine("       extract LINE | sixbyte HEXFLOAT | log10 BYTES");
  }
  runtime::HaltProgram(code);
}
