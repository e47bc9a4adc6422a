// An output file that replaces the old one only when it is complete: the
// new contents go into a temporary file beside the file they replace, and
// that file takes the old one's place at the end. The one home of this
// protocol; the system calls it needs are platform/outfile.h's.
//
// What the output name leads to decides the way (platform::InspectOutput):
//   no entry, a regular file  a temporary file ".NAME.XXXXXX.tmp" in the
//                             file's folder (".STEM.XXXXXX.tmp" when that
//                             would pass 255 characters), renamed over the
//                             name at the end; a replaced file's owner,
//                             group and permission bits go to the new one
//   a regular file with       the temporary file too, but at the end its
//   other hard links          contents are written into the old file in
//                             place, so that every name of it shows them
//   a symbolic link           the same for the end of its chain of links:
//                             the link stays, its target is replaced
//   a device, FIFO or socket  written straight into (WriteName is the name)
//   a folder                  the rename at the end fails (EISDIR)
// The temporary file is created as a new entry and made the file that every
// stop removes (a fatal signal, and every end of runtime/termination.h), so
// an unfinished output never takes the old one's place; a process killed
// outright (SIGKILL) may leave it behind, under its recognisable name.
//   "out.dat" (new or regular)     -> WriteName ".out.dat.3f9a1c.tmp", then renamed to "out.dat"
//   "pics/a.svg" -> "../b.svg"     -> WriteName "pics/../.b.svg.3f9a1c.tmp", renamed to "pics/../b.svg"
//   "/dev/null", a FIFO            -> WriteName "/dev/null", nothing to finish
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/outfile.h"
#include "runtime/outcome.h"
#include "runtime/textfile.h"

namespace runtime {

// The steps of a replacement that can fail.
enum class ReplaceStep : std::uint8_t {
  kNone,
  kInspect,       // finding what the name leads to (err: ELOOP, ENAMETOOLONG, ...)
  kCreate,        // creating the temporary file (err ENAMETOOLONG when no name fits)
  kWriteInPlace,  // writing a hard-linked file in place (no errno)
  kReplace,       // giving the owner and mode, or the rename
};

// How a replacement call ended: its outcome is done, or the run-time error
// of the failure's DOS error number (not located: a program that takes it
// as the pending I/O error has it located at its next check). A caller
// that words the failure itself finds the step that failed and, where the
// step had one, its errno beside it (0 otherwise).
//   a folder in the name's place, at the rename  -> RuntimeError(5), kReplace, EISDIR
//   a name in a missing folder, at the creation  -> RuntimeError(3), kCreate, 0
struct ReplaceResult {
  Outcome outcome;
  ReplaceStep step = ReplaceStep::kNone;
  int err = 0;
};

inline constexpr std::size_t kMaxTempName = 255;

struct ReplacedOutput {
  platform::OutputTarget target;
  char name[kMaxTempName + 1] = {};       // the output name as given (at most 255 characters)
  char temp_name[kMaxTempName + 1] = {};  // the temporary file ("" when written straight into)
  bool in_temp = false;                   // the temporary file exists and is ours
};

// Finds what name leads to and, unless it is a device, FIFO or socket,
// creates the temporary file (fallback_stem names it when ".NAME" would be
// too long: "plotsvg", "numfix"). A longer name than 255 characters is cut.
ReplaceResult PrepareReplacement(ReplacedOutput& output, const char* name, std::string_view fallback_stem);

// The name to open for writing: the temporary file, or the name itself.
const char* WriteName(const ReplacedOutput& output);

// After the file written under WriteName is closed: puts the temporary file
// in the place of the old contents (nothing for a device, FIFO or socket).
// On success nothing of the temporary file is left and no stop removes
// anything any more; on failure the temporary file stays until
// AbandonReplacement or the end of the program removes it.
ReplaceResult FinishReplacement(ReplacedOutput& output);

// Removes the temporary file (when there is one); the old file stays.
void AbandonReplacement(ReplacedOutput& output);

// The same for a text file named by AssignFile: OpenForWriting through the
// temporary file (fallback_stem as above), which the file is then named
// by; a failure to prepare is the pending I/O error (of the file's state),
// as a failed open's is. While a stop is pending it does nothing.
void OpenForReplacing(TextFile& file, ReplacedOutput& output, std::string_view fallback_stem);
// CloseFile, then, when no error is pending, FinishReplacement; its failure
// becomes the pending I/O error (the DOS number: 5 for a folder in the
// name's place, ...). With an error or a stop pending the old file stays,
// and the temporary file goes at the end of the program.
void CloseAndReplace(TextFile& file, ReplacedOutput& output);

}  // namespace runtime
