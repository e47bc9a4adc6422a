// Whole runs of the numfix program in a temporary folder, with standard
// input from /dev/null or a pipe and standard output captured.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_folder.h"

namespace numfix_test {

// Each test's folder: numfix-XXXXXX under the temporary directory.
struct TempFolder : testsupport::TempFolder {
  TempFolder() : testsupport::TempFolder("numfix") {}
};

// exit_code -1: ended by a signal; output: standard output; errors: standard error.
using RunResult = testsupport::ChildResult;

// Runs numfix in folder with the given parameters. Standard input is
// /dev/null, or a pipe holding typed (closed after it) when typed is given.
// A memory limit (bytes of address space, RLIMIT_AS) is set in the child
// when given. A run still going after five minutes is killed (timed_out).
inline RunResult RunNumfix(const TempFolder& folder, const std::vector<std::string>& parameters,
                           const std::string* typed = nullptr, long long memory_limit = -1) {
  testsupport::ChildRequest request;
  request.argv = {NUMFIX_PATH};
  request.argv.insert(request.argv.end(), parameters.begin(), parameters.end());
  request.folder = folder.path.string();
  if (typed != nullptr) request.input = *typed;
  request.memory_limit = memory_limit;
  request.time_limit_seconds = 300;  // long runs of large files under load; a hang still ends
  return testsupport::RunChild(request);
}

inline RunResult RunNumfixTyping(const TempFolder& folder, const std::vector<std::string>& parameters,
                                 const std::string& typed) {
  return RunNumfix(folder, parameters, &typed);
}

}  // namespace numfix_test
