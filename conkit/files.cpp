// File-name helpers, the same-file refusal and the help screen's "--more--" pause.
#include <cstddef>
#include <cstring>
#include <string_view>

#include "conkit/conkit.h"
#include "platform/console.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "runtime/params.h"
#include "runtime/termination.h"
#include "runtime/textfile.h"

namespace conkit {
namespace {

using runtime::Outcome;

// The name as a C string (a ShortText holds at most 255 characters).
void ToCString(const textnum::ShortText& name, char (&out)[textnum::ShortText::kMax + 1]) {
  std::memcpy(out, name.chars, name.size());
  out[name.size()] = '\0';
}

// An extension: a dot not followed by a dot among all but the last
// character, or a dot as the last character.
bool HasExtension(const textnum::ShortText& name) {
  const int length = name.size();
  bool has_extension = length > 0 && name[length - 1] == '.';
  for (int i = 0; i + 1 < length && !has_extension; ++i)
    has_extension = name[i] == '.' && name[i + 1] != '.';
  return has_extension;
}

// An extension given without its dot ("dat") gets one.
bool NeedsDot(std::string_view extension) { return extension.empty() || extension.front() != '.'; }
}  // namespace

// The whole name counts, directories included, so a dot in a directory
// name ("run.2/data") is taken for an extension.
//   "data" -> "data.dat"   "data.txt", "data.", "a..b", "a..", "../data" unchanged
//   "" -> ".dat"           with extension "dat" (no dot): "data" -> "data.dat"
void AddDefaultExtension(textnum::ShortText& name, std::string_view extension) {
  if (HasExtension(name)) return;
  if (NeedsDot(extension)) name.Append('.');
  name.Append(extension);
}

runtime::Outcome TryReadFileNameParam(int position, std::string_view prompt, std::string_view extension,
                            textnum::ShortText& value, const PromptOptions& options) {
  if (const Outcome entry = ReadStringParam(position, prompt, value, options); entry.ends()) return entry;
  // As given: the whole parameter, or the typed line with what the line
  // input dropped beyond its 126 characters (a prompt reads a line of its
  // own: the entry before it consumed its line).
  const std::size_t given = runtime::ParameterCount() >= position
                                ? runtime::ParameterLength(position)
                                : static_cast<std::size_t>(value.size() + platform::ConsoleLineOverflow());
  // As used: the name kept, with the extension it will get.
  std::size_t used = static_cast<std::size_t>(value.size());
  if (!HasExtension(value)) used += extension.size() + (NeedsDot(extension) ? 1 : 0);
  if (given <= textnum::ShortText::kMax && used <= textnum::ShortText::kMax) return {};
  return Outcome::Refused(1, "Error: the file name is longer than 255 characters.  Program halted.");
}

bool FileExists(const textnum::ShortText& name, ExistenceTest test) {
  char path[textnum::ShortText::kMax + 1];
  ToCString(name, path);
  if (test == ExistenceTest::kSearch) {
    // A search for entries of every kind: only "no more files" says no, so a
    // name in a missing directory (3) counts as existing.
    return platform::FindFirstEntry(path) != 18;
  }
  // A trial opening for reading (a FIFO is only tested for read
  // access, so that its writer's data reach the real opening).
  return platform::FileProbeRead(path) == 0;
}

Outcome TryRefuseSameFile(const textnum::ShortText& input, const textnum::ShortText& output) {
  char input_path[textnum::ShortText::kMax + 1];
  char output_path[textnum::ShortText::kMax + 1];
  ToCString(input, input_path);
  ToCString(output, output_path);
  if (!platform::SameFile(input_path, output_path)) return {};
  return Outcome::Refused(1, "Error: input and output are the same file.  Program halted.");
}

Outcome TryMorePause() {
  runtime::TextFile& out = runtime::ConsoleOutput();
  runtime::WriteText(out, "--more--");
  // Wait for a key without taking it (off a terminal this returns at once
  // and the read below takes one character).
  Outcome outcome = runtime::TakeStop(*out.io);
  while (outcome.done() && platform::WaitForKey() == platform::kBreak) outcome = runtime::TakeStop(*out.io);
  if (outcome.ends()) return outcome;
  runtime::WriteText(out, "\r        \r");
  if (outcome = runtime::TakeStop(*out.io); outcome.ends()) return outcome;
  int code = platform::ReadKey();
  while (code == platform::kBreak) {
    if (outcome = runtime::TakeStop(*out.io); outcome.ends()) return outcome;
    code = platform::ReadKey();
  }
  // The end of the input goes on as any other key would.
  if (code == 27) return Outcome::Refused(0, {});
  return {};
}

bool IsStandardStream(const textnum::ShortText& name) { return platform::IsStandardStreamName(name.view()); }

Outcome TryTakeStandardInput(int parameters_needed) {
  if (runtime::ParameterCount() < parameters_needed) return Outcome::Refused(1, kParametersOnCommandLine);
  platform::ConsoleKeysFromTerminal();
  return {};
}

void TakeStandardOutput() { platform::ConsoleOutputToError(); }

}  // namespace conkit
