// Test helpers: temporary files and a child run of the probe program.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace plotfile_test {

// A file in a fresh temporary directory, removed with it.
class TempDir {
 public:
  std::string File(const std::string& name) const { return folder_ / name; }

 private:
  testsupport::TempFolder folder_{"plotfile_test"};
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  testsupport::WriteWholeFile(path, bytes);
}

inline std::string ReadFile(const std::string& path) { return testsupport::ReadWholeFile(path); }

// exit_code -1: did not exit normally; output: standard output.
using ChildResult = testsupport::ChildResult;

// Runs the probe with the given arguments, standard input from /dev/null,
// and extra environment entries ("NAME=value"); "87" is removed first.
inline ChildResult RunProbe(std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
  testsupport::ChildRequest request;
  request.argv = {PLOTFILE_PROBE};
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.unset_env = {"87"};
  for (const std::string& entry : extra_env) {
    const std::size_t eq = entry.find('=');
    request.set_env.emplace_back(entry.substr(0, eq), eq == std::string::npos ? "" : entry.substr(eq + 1));
  }
  return testsupport::RunChild(request);
}

}  // namespace plotfile_test
