// Parameter-or-prompt entry: a command-line parameter when the command line
// has one at the position, else a prompt on the console, repeated until the
// typed entry reads without error.
#include <cstdint>

#include "conkit/conkit.h"
#include "runtime/params.h"
#include "textnum/low16.h"
#include "textnum/parse.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace conkit {
namespace {

constexpr std::string_view kEntryError = "*** Error in entry; try again ***";
constexpr std::string_view kParameterWarning = "Warning!  Error in command line parameter ";

bool ParameterPresent(int position) { return runtime::ParameterCount() >= position; }

void WriteEntryError() { runtime::WriteLine(runtime::ConsoleOutput(), kEntryError); }

// "Warning!  Error in command line parameter  3": the parameter's position
// in a field of 2.
void WriteParameterWarning(int position) {
  runtime::TextFile& out = runtime::ConsoleOutput();
  runtime::WriteText(out, kParameterWarning);
  runtime::WriteInteger(out, position, 2);
  runtime::WriteLineEnd(out);
}

}  // namespace

// At a prompt, the break key and the end of the console input come back as
// the outcome of the entry: the console holds them as its pending stop
// (runtime::PendingStop), and the read gives no data.
runtime::Outcome ReadStringParam(int position, std::string_view prompt, textnum::ShortText& value,
                                 const PromptOptions& options) {
  if (ParameterPresent(position)) {
    value = runtime::ParameterText(position);
    return {};
  }
  runtime::TextFile& in = runtime::ConsoleInput();
  runtime::TextFile& out = runtime::ConsoleOutput();
  for (;;) {
    runtime::WriteText(out, prompt);
    if (options.answer_below) runtime::WriteLineEnd(out);
    runtime::ReadText(in, value);
    if (const runtime::Outcome stop = runtime::PendingStop(*in.io); stop.ends()) return stop;
    runtime::SkipLine(in);
    if (runtime::FetchIoError(*in.io) == 0) return {};
    WriteEntryError();
  }
}

// After a rejected number the rest of the line is not discarded (SkipLine
// does nothing while the error is pending), so the next attempt reads on
// from it and asks the keyboard only when it is used up: [abc 5] takes 5.
runtime::Outcome ReadIntegerParam(int position, std::string_view prompt, std::int16_t& value) {
  if (ParameterPresent(position)) {
    std::int32_t number = 0;
    std::uint16_t error_position = textnum::TextToInteger(runtime::ParameterText(position).view(), &number);
    if (error_position != 0) number = 0;
    value = textnum::Low16(number);
    if (error_position != 0) WriteParameterWarning(position);
    return {};
  }
  runtime::TextFile& in = runtime::ConsoleInput();
  runtime::TextFile& out = runtime::ConsoleOutput();
  for (;;) {
    runtime::WriteText(out, prompt);
    value = textnum::Low16(runtime::ReadInteger(in));
    if (const runtime::Outcome stop = runtime::PendingStop(*in.io); stop.ends()) return stop;
    runtime::SkipLine(in);
    if (runtime::FetchIoError(*in.io) == 0) return {};
    WriteEntryError();
  }
}

// Beyond the double range: run-time error 205, located here at the store.
runtime::Outcome ReadRealParam(int position, std::string_view prompt, double& value) {
  if (ParameterPresent(position)) {
    textnum::Extended number;
    std::uint16_t error_position = textnum::TextToReal(runtime::ParameterText(position).view(), &number);
    if (error_position != 0) number = textnum::Extended{};
    const runtime::StoredDouble stored = runtime::TryStoreAsDouble(number);
    if (stored.outcome.ends()) return stored.outcome;
    value = stored.value;
    if (error_position != 0) WriteParameterWarning(position);
    return {};
  }
  runtime::TextFile& in = runtime::ConsoleInput();
  runtime::TextFile& out = runtime::ConsoleOutput();
  for (;;) {
    runtime::WriteText(out, prompt);
    const textnum::Extended number = runtime::ReadRealExtended(in);
    if (const runtime::Outcome stop = runtime::PendingStop(*in.io); stop.ends()) return stop;
    const runtime::StoredDouble stored = runtime::TryStoreAsDouble(number);
    if (stored.outcome.ends()) return stored.outcome;
    value = stored.value;
    runtime::SkipLine(in);
    if (runtime::FetchIoError(*in.io) == 0) return {};
    WriteEntryError();
  }
}

}  // namespace conkit
