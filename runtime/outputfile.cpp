// The replacement of an output file by a complete new one, over the
// platform's output-file calls.
#include "runtime/outputfile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>

#include "platform/console.h"
#include "platform/fileio.h"

namespace runtime {
namespace {

// Creates the temporary file beside path (in its folder), under a name no
// entry has yet: ".NAME.XXXXXX.tmp", or ".STEM.XXXXXX.tmp" when that would
// pass 255 characters (XXXXXX: six hexadecimal digits). Returns 0, or a DOS
// error number; 0 with an empty temp_name when no name fits.
int CreateTemp(std::string_view path, std::string_view stem, char* temp_name) {
  std::size_t base = path.rfind('/');
  base = base == std::string_view::npos ? 0 : base + 1;
  const std::string_view dir = path.substr(0, base);
  const std::string_view file = path.substr(base);
  std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed ^= reinterpret_cast<std::uintptr_t>(&seed);
  for (int attempt = 0; attempt < 100; ++attempt) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const unsigned tag = static_cast<unsigned>(seed >> 40) & 0xFFFFFF;
    int n = std::snprintf(temp_name, kMaxTempName + 1, "%.*s.%.*s.%06x.tmp", static_cast<int>(dir.size()),
                          dir.data(), static_cast<int>(file.size()), file.data(), tag);
    if (n < 0 || static_cast<std::size_t>(n) > kMaxTempName) {
      n = std::snprintf(temp_name, kMaxTempName + 1, "%.*s.%.*s.%06x.tmp", static_cast<int>(dir.size()),
                        dir.data(), static_cast<int>(stem.size()), stem.data(), tag);
      if (n < 0 || static_cast<std::size_t>(n) > kMaxTempName) {
        temp_name[0] = '\0';
        return 0;
      }
    }
    const int code = platform::CreateRemovableFile(temp_name);
    if (code != 80) return code;  // 80: the name is taken, try another
  }
  return 80;
}

ReplaceResult Failed(ReplaceStep step, int dos, int err) { return {Outcome::RuntimeError(dos), step, err}; }

// From here on the temporary file is not one that a stop removes.
void Release(ReplacedOutput& output) {
  platform::RemoveOnFatalSignal(nullptr);
  output.in_temp = false;
}

}  // namespace

ReplaceResult PrepareReplacement(ReplacedOutput& output, const char* name, std::string_view fallback_stem) {
  std::snprintf(output.name, sizeof output.name, "%s", name);
  output.temp_name[0] = '\0';
  output.in_temp = false;
  if (const int err = platform::InspectOutput(output.name, &output.target); err != 0) {
    return Failed(ReplaceStep::kInspect, platform::DosErrorFromErrno(err, false), err);
  }
  if (output.target.kind == platform::OutputKind::kStream) return {};
  if (const int code = CreateTemp(output.target.path, fallback_stem, output.temp_name); code != 0) {
    return Failed(ReplaceStep::kCreate, code, 0);
  }
  if (output.temp_name[0] == '\0') {
    return Failed(ReplaceStep::kCreate, platform::DosErrorFromErrno(ENAMETOOLONG, true), ENAMETOOLONG);
  }
  output.in_temp = true;
  return {};
}

const char* WriteName(const ReplacedOutput& output) {
  return output.temp_name[0] != '\0' ? output.temp_name : output.name;
}

ReplaceResult FinishReplacement(ReplacedOutput& output) {
  if (!output.in_temp) return {};
  if (output.target.kind == platform::OutputKind::kShared) {
    // The write in place is never cut short by a fatal signal (every name
    // would show a part): it is held until it is done.
    if (const int code = platform::WriteInPlace(output.temp_name, output.target.path); code != 0) {
      return Failed(ReplaceStep::kWriteInPlace, code, 0);
    }
    AbandonReplacement(output);
    return {};
  }
  if (output.target.kind == platform::OutputKind::kRegular) {
    if (const int err = platform::CopyOwnerAndMode(output.temp_name, output.target); err != 0) {
      return Failed(ReplaceStep::kReplace, platform::DosErrorFromErrno(err, true), err);
    }
  }
  if (const int err = platform::ReplaceEntry(output.temp_name, output.target.path); err != 0) {
    return Failed(ReplaceStep::kReplace, platform::DosErrorFromErrno(err, true), err);
  }
  Release(output);
  return {};
}

void AbandonReplacement(ReplacedOutput& output) {
  if (!output.in_temp) return;
  platform::RemoveFile(output.temp_name);
  Release(output);
}

void OpenForReplacing(TextFile& file, ReplacedOutput& output, std::string_view fallback_stem) {
  if (file.io->stop.ends()) return;  // no temporary file after a stop, as no file at all
  const ReplaceResult prepared = PrepareReplacement(output, file.name, fallback_stem);
  if (prepared.outcome.ends()) {
    file.io->error = static_cast<std::uint16_t>(prepared.outcome.code);
    return;
  }
  if (output.in_temp) AssignFile(file, output.temp_name);
  OpenForWriting(file);
}

void CloseAndReplace(TextFile& file, ReplacedOutput& output) {
  CloseFile(file);
  if (file.io->Held()) return;  // an error, or a stop: the old file stays
  const ReplaceResult finished = FinishReplacement(output);
  if (finished.outcome.ends()) file.io->error = static_cast<std::uint16_t>(finished.outcome.code);
}

}  // namespace runtime
