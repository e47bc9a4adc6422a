// File-name helpers and the help screen's "--more--" pause.
#include <cstring>

#include "conkit/conkit.h"
#include "platform/console.h"
#include "platform/dirsearch.h"
#include "platform/fileio.h"
#include "textnum/termination.h"
#include "textnum/textfile.h"

namespace conkit {
namespace {

// The name as a C string (a ShortText holds at most 255 characters).
void ToCString(const textnum::ShortText& name, char (&out)[textnum::ShortText::kMax + 1]) {
  std::memcpy(out, name.chars, name.size());
  out[name.size()] = '\0';
}

}  // namespace

// The whole name counts, directories included, so a dot in a directory
// name ("run.2/data") is taken for an extension.
//   "data" -> "data.dat"   "data.txt", "data.", "a..b", "a..", "../data" unchanged
//   "" -> ".dat"           with extension "dat" (no dot): "data" -> "data.dat"
void AddDefaultExtension(textnum::ShortText& name, std::string_view extension) {
  int length = name.size();
  bool has_extension = length > 0 && name[length - 1] == '.';
  for (int i = 0; i + 1 < length && !has_extension; ++i)
    has_extension = name[i] == '.' && name[i + 1] != '.';
  if (has_extension) return;
  if (extension.empty() || extension.front() != '.') name.Append('.');
  name.Append(extension);
}

bool FileExists(const textnum::ShortText& name) {
  char path[textnum::ShortText::kMax + 1];
  ToCString(name, path);
  if (CurrentProgramStyle() == ProgramStyle::kRondelay) {
    // A search for entries of every kind: only "no more files" says no, so a
    // name in a missing directory (3) counts as existing.
    return platform::FindFirstEntry(path) != 18;
  }
  // The fixer's trial opening for reading (a FIFO is only tested for read
  // access, so that its writer's data reach the real opening).
  return platform::FileProbeRead(path) == 0;
}

void MorePause() {
  textnum::TextFile& out = textnum::ConsoleOutput();
  textnum::WriteText(out, "--more--");
  // Wait for a key without taking it (off a terminal this returns at once
  // and the read below takes one character).
  textnum::CheckBreakKey();
  while (platform::WaitForKey() == platform::kBreak) textnum::CheckBreakKey();
  textnum::WriteText(out, "\r        \r");
  textnum::CheckBreakKey();
  int code = platform::ReadKey();
  while (code == platform::kBreak) {
    textnum::CheckBreakKey();
    code = platform::ReadKey();
  }
  // The end of the input goes on as any other key would.
  if (code == 27) textnum::HaltProgram(0);
}

}  // namespace conkit
