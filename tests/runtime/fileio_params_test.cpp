// The platform file services (DOS error numbers, creation mode, same-file
// test) and the command-line parameters.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "helpers.h"
#include "platform/fileio.h"
#include "runtime/params.h"

namespace {

TEST(FileServices, ErrnoBecomesTheDosNumber) {
  struct Case {
    int err;
    bool writing;
    int dos;
  };
  const std::vector<Case> table = {
      {ENOENT, false, 2},   {ENOTDIR, false, 3}, {EMFILE, false, 4},  {ENFILE, true, 4},
      {EACCES, false, 5},   {EPERM, true, 5},    {EISDIR, false, 5},  {ENOSPC, true, 101},
      {EDQUOT, true, 101},  {EROFS, true, 150},  {ENXIO, false, 152}, {ENODEV, false, 152},
      {EIO, true, 160},     {EIO, false, 161},   {EINVAL, false, 162}, {ENAMETOOLONG, false, 162},
  };
  for (const Case& c : table) {
    EXPECT_EQ(platform::DosErrorFromErrno(c.err, c.writing), c.dos) << "errno " << c.err << " writing " << c.writing;
  }
}

TEST(FileServices, CreatedFilesGet0666LessTheUmask) {
  files_test::ScratchDir dir;
  struct Case {
    mode_t umask_value;
    mode_t mode;
  };
  for (const Case& c : std::vector<Case>{{022, 0644}, {0, 0666}, {077, 0600}}) {
    mode_t old = umask(c.umask_value);
    std::string path = dir / ("f" + std::to_string(c.umask_value));
    int handle = -1;
    bool is_device = true;
    ASSERT_EQ(platform::FileCreate(path.c_str(), &handle, &is_device), 0);
    umask(old);
    EXPECT_FALSE(is_device);
    EXPECT_EQ(platform::FileClose(handle), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.mode) << "umask " << c.umask_value;
  }
}

TEST(FileServices, CharacterDevicesAreDevicesAndPipesAreNot) {
  files_test::ScratchDir dir;
  ASSERT_TRUE(testsupport::MakeFifo(dir / "fifo"));
  int handle = -1;
  bool is_device = false;
  ASSERT_EQ(platform::FileOpenRead("/dev/null", &handle, &is_device), 0);
  EXPECT_TRUE(is_device);
  std::uint32_t got = 99;
  char buffer[8];
  EXPECT_EQ(platform::FileRead(handle, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u);  // the end of the data
  platform::FileClose(handle);
  // A FIFO (with a writer held open, so that the open does not wait).
  int writer = testsupport::OpenReadWrite(dir / "fifo");
  ASSERT_GE(writer, 0);
  ASSERT_EQ(platform::FileOpenRead((dir / "fifo").c_str(), &handle, &is_device), 0);
  EXPECT_FALSE(is_device);
  platform::FileClose(handle);
  testsupport::CloseDescriptor(writer);
  std::string plain = dir / "plain";
  files_test::WriteWholeFile(plain, "x");
  ASSERT_EQ(platform::FileOpenRead(plain.c_str(), &handle, &is_device), 0);
  EXPECT_FALSE(is_device);
  platform::FileClose(handle);
}

TEST(FileServices, SameFileComparesDeviceAndInode) {
  files_test::ScratchDir dir;
  std::string a = dir / "a.dat";
  std::string b = dir / "b.dat";
  files_test::WriteWholeFile(a, "a");
  files_test::WriteWholeFile(b, "a");
  ASSERT_EQ(symlink(a.c_str(), (dir / "link.dat").c_str()), 0);
  ASSERT_EQ(link(a.c_str(), (dir / "hard.dat").c_str()), 0);
  struct Case {
    const char* why;
    std::string first, second;
    bool same;
  };
  const std::vector<Case> table = {
      {"the same name", a, a, true},
      {"another path to it", a, dir / "../" + dir.path().substr(5) + "/a.dat", true},
      {"a symbolic link", a, dir / "link.dat", true},
      {"a hard link", dir / "hard.dat", a, true},
      {"equal contents, other file", a, b, false},
      {"one missing", a, dir / "missing.dat", false},
      {"both missing, same name", dir / "missing.dat", dir / "missing.dat", false},
  };
  for (const Case& c : table) EXPECT_EQ(platform::SameFile(c.first.c_str(), c.second.c_str()), c.same) << c.why;
}

TEST(Parameters, ArgvElementsAfterTheProgramName) {
  std::string long_param(300, 'p');
  std::vector<std::string> args = {"prog", "ab", "two words", "", long_param, "\tx"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  runtime::SetParameters(static_cast<int>(args.size()), argv.data());
  EXPECT_EQ(runtime::ParameterCount(), 5);
  struct Case {
    int n;
    std::string text;
  };
  const std::vector<Case> table = {
      {1, "ab"},
      {2, "two words"},           // the shell has unquoted it: one parameter
      {3, ""},                    // an empty argument stays a parameter
      {4, std::string(255, 'p')}, // cut at 255
      {5, "\tx"},
      {6, ""},                    // beyond the count
      {0, ""},
      {-1, ""},
  };
  for (const Case& c : table) EXPECT_EQ(runtime::ParameterText(c.n).view(), c.text) << "parameter " << c.n;

  char* only_name[] = {args[0].data(), nullptr};
  runtime::SetParameters(1, only_name);
  EXPECT_EQ(runtime::ParameterCount(), 0);
  EXPECT_TRUE(runtime::ParameterText(1).empty());
}

}  // namespace
