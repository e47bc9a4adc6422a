// A fresh folder under the temporary directory for one test, removed with
// its contents when the object goes; files in it are written and read whole.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

struct TempFolder {
  std::filesystem::path path;

  // prefix names the folder (prefix-XXXXXX), so a leftover shows its test.
  explicit TempFolder(const std::string& prefix = "polar") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string operator/(const std::string& name) const { return (path / name).string(); }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream file(path / name, std::ios::binary | std::ios::trunc);
    file << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream file(path / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(std::filesystem::symlink_status(path / name));
  }
  // The names of the entries, sorted: shows a file left behind.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace testsupport
