/*
 * Creates a uniquely named directory with mkdtemp, reads and writes whole files in it by name,
 * lists its entries, and deletes the whole tree on destruction; the constructor aborts on failure,
 * so every later call can assume the folder exists.
 */
#include "tests/support/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "tests/support/files.h"

namespace testsupport {

TempFolder::TempFolder(const std::string& prefix, const std::filesystem::path& parent) {
  const std::filesystem::path base = parent.empty() ? std::filesystem::temp_directory_path() : parent;
  // mkdtemp rewrites the trailing six X's in place, so the pattern must be a writable buffer, e.g.
  // "/tmp/polar-XXXXXX".
  std::string pattern = (base / (prefix + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a tree that cannot be removed
  // stays behind.
  std::filesystem::remove_all(path, ignored);
}

void TempFolder::Write(const std::string& name, std::string_view bytes) const {
  WriteWholeFile((path / name).string(), bytes);
}

std::string TempFolder::Read(const std::string& name) const { return ReadWholeFile((path / name).string()); }

bool TempFolder::Exists(const std::string& name) const {
  std::error_code ignored;
  // symlink_status makes a dangling link count as existing; an error yields false.
  return std::filesystem::exists(std::filesystem::symlink_status(path / name, ignored));
}

std::vector<std::string> TempFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration order is unspecified, so sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testsupport
