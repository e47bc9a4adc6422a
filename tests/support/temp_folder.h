// A fresh folder under the temporary directory for one test, removed with
// its contents when the object goes (std::filesystem::remove_all: no shell);
// files in it are written and read whole.
//
//   TempFolder folder("numfix");   -> $TMPDIR/numfix-a1B2c3 (mkdtemp), empty
//   folder.Write("in.dat", "1\r\n"); folder / "in.dat" -> ".../numfix-a1B2c3/in.dat"
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct TempFolder {
  std::filesystem::path path;

  // prefix names the folder (prefix-XXXXXX), so a leftover shows its test;
  // it is made in parent (default: the temporary directory, $TMPDIR or /tmp).
  explicit TempFolder(const std::string& prefix = "polar", const std::filesystem::path& parent = {});
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string operator/(const std::string& name) const { return (path / name).string(); }

  void Write(const std::string& name, std::string_view bytes) const;
  // The file's bytes; empty when it is missing.
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;  // links not followed
  // The names of the entries, sorted: shows a file left behind.
  std::vector<std::string> Entries() const;
};

}  // namespace testsupport
