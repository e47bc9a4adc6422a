// Test helpers: a scratch directory, whole-file reads and writes, and a
// child-process runner for the small program in child.cpp.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace files_test {

// A fresh directory under /tmp (the tests take its name apart), removed
// with its contents at the end.
class ScratchDir {
 public:
  std::string operator/(const std::string& name) const { return folder_ / name; }
  const std::string& path() const { return path_; }

 private:
  testsupport::TempFolder folder_{"textnum-files", "/tmp"};
  std::string path_ = folder_.path.string();
};

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  testsupport::WriteWholeFile(path, bytes);
}

inline std::string ReadWholeFile(const std::string& path) { return testsupport::ReadWholeFile(path, "<missing>"); }

inline long FileSizeOnDisk(const std::string& path) { return static_cast<long>(testsupport::FileSize(path)); }

struct ChildResult {
  int exit_code = -1;    // -1 when it did not exit normally
  int signal = 0;        // the signal that ended it, if any
  std::string out;       // standard output
  std::string err;       // standard error
};

// Runs the child program with the given arguments. Standard input is the
// text `input` (through a pipe that stays open until the run ends when a
// watcher is given, else closed once written). `environment` entries
// "NAME=value" are set and "NAME" alone is removed; "87" is always removed
// first. `watch` sees the output gathered so far and the child's pid after
// each read. A run still going after 20 seconds is killed.
inline ChildResult RunChild(const std::vector<std::string>& args, const std::string& input = "",
                            const std::vector<std::string>& environment = {},
                            const std::function<void(const std::string&, int)>& watch = nullptr) {
  testsupport::ChildRequest request;
  request.argv = {FILES_CHILD_PATH};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.input = input;
  request.keep_input_open = static_cast<bool>(watch);
  request.unset_env = {"87"};
  for (const std::string& entry : environment) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos) {
      request.unset_env.push_back(entry);
    } else {
      request.set_env.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
  }
  request.watch = watch;
  request.time_limit_seconds = 20;
  const testsupport::ChildResult run = testsupport::RunChild(request);
  return {run.exit_code, run.signal_number, run.output, run.errors};
}

}  // namespace files_test
