// The platform file services (DOS error numbers, creation mode, same-file
// test) and the command-line parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "helpers.h"
#include "platform/fileio.h"
#include "runtime/params.h"

namespace {

// Each row gives an errno value, whether the failing call was a write, and the DOS number
// expected; the two EIO rows show that the direction alone can change the result (160 for writing,
// 161 for reading).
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

// The expected modes are 0666 with the umask's bits cleared: 0666 & ~022 gives 0644, 0666 & ~077
// gives 0600, and a zero umask leaves 0666.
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
    // Starts true so that the EXPECT_FALSE below can pass only if FileCreate clears the flag for a
    // plain file.
    bool is_device = true;
    ASSERT_EQ(platform::FileCreate(path.c_str(), &handle, &is_device), 0);
    // The umask belongs to the whole process, so the old mask is put back right after the create;
    // otherwise later cases and later tests would create files under this case's mask.
    umask(old);
    EXPECT_FALSE(is_device);
    EXPECT_EQ(platform::FileClose(handle), 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the permission bits are compared; st_mode also holds the file type bits, which would
    // make a plain comparison fail.
    EXPECT_EQ(st.st_mode & 0777, c.mode) << "umask " << c.umask_value;
  }
}

TEST(FileServices, CharacterDevicesAreDevicesAndPipesAreNot) {
  files_test::ScratchDir dir;
  ASSERT_TRUE(testsupport::MakeFifo(dir / "fifo"));
  int handle = -1;
  // Starts false so that the EXPECT_TRUE can pass only if FileOpenRead reports /dev/null as a
  // device.
  bool is_device = false;
  ASSERT_EQ(platform::FileOpenRead("/dev/null", &handle, &is_device), 0);
  EXPECT_TRUE(is_device);
  // Starts at 99 so that the zero expected below can only have come from FileRead, reading
  // /dev/null, which gives no data.
  std::uint32_t got = 99;
  char buffer[8];
  EXPECT_EQ(platform::FileRead(handle, buffer, sizeof buffer, &got), 0);
  EXPECT_EQ(got, 0u);  // the end of the data
  platform::FileClose(handle);
  // A FIFO (with a writer held open, so that the open does not wait).
  int writer = testsupport::OpenReadWrite(dir / "fifo");
  ASSERT_GE(writer, 0);
  // Opening a FIFO for reading with no writer would block, which is why the read-write descriptor
  // is opened first and closed only after this reader is closed.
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
  // The symbolic link and the hard link both reach a.dat's device and inode, so SameFile must
  // treat each as the same file, while b.dat, with equal contents, has its own inode.
  ASSERT_EQ(symlink(a.c_str(), (dir / "link.dat").c_str()), 0);
  ASSERT_EQ(link(a.c_str(), (dir / "hard.dat").c_str()), 0);
  struct Case {
    const char* why;
    std::string first, second;
    bool same;
  };
  // The missing cases expect false even when both names are equal: with no file there is no device
  // and inode to compare, so the name alone never makes two files the same.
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

// The vector of char pointers ends with a null entry, as argv does; the pointers point into args,
// which lives until the end of the test, so they stay valid while SetParameters' results are
// checked.
TEST(Parameters, ArgvElementsAfterTheProgramName) {
  std::string long_param(300, 'p');
  std::vector<std::string> args = {"prog", "ab", "two words", "", long_param, "\tx"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  runtime::SetParameters(static_cast<int>(args.size()), argv.data());
  // Six words including "prog" give five parameters: the program name is not counted.
  EXPECT_EQ(runtime::ParameterCount(), 5);
  struct Case {
    int n;
    std::string text;
  };
  // The 300-character parameter comes back cut to its first 255 characters, and numbers outside 1
  // to the count (6, 0 and -1) give empty text rather than failing.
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
  // Setting the parameters again replaces the earlier set: with only the program name the count
  // falls to zero.
  runtime::SetParameters(1, only_name);
  EXPECT_EQ(runtime::ParameterCount(), 0);
  EXPECT_TRUE(runtime::ParameterText(1).empty());
}

// With a program's table of options, its spellings are taken out wherever
// they stand (up to the first "--", which goes too); every other word keeps
// its order as a parameter.
TEST(Parameters, RecognisedOptionsAreTakenOutUpToDoubleDash) {
  // Two spellings, "-f" and "--force", map to the same option, so either one sets kForce.
  static constexpr runtime::OptionSpelling kTable[] = {
      {"--force", runtime::Option::kForce}, {"-f", runtime::Option::kForce},
      {"--atomic", runtime::Option::kAtomic}, {"--progress", runtime::Option::kProgress},
      {"--no-progress", runtime::Option::kNoProgress}, {"--help", runtime::Option::kHelp},
  };
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> parameters;
    std::vector<runtime::Option> given;
    const char* reason;
  } cases[] = {
      {{"-f", "in", "out"}, {"in", "out"}, {runtime::Option::kForce}, "before"},
      {{"in", "--force", "out"}, {"in", "out"}, {runtime::Option::kForce}, "between"},
      {{"in", "out", "--atomic"}, {"in", "out"}, {runtime::Option::kAtomic}, "after"},
      {{"in", "-40", "/alt", "./-f", "-F", "--forc", "-fa"}, {"in", "-40", "/alt", "./-f", "-F", "--forc", "-fa"},
       {}, "only exact spellings: numbers, /alt, paths, abbreviations and bundles stay"},
      {{"--", "-f", "--"}, {"-f", "--"}, {}, "the first -- ends the options and goes"},
      {{"-f", "--", "--help"}, {"--help"}, {runtime::Option::kForce}, "options before -- count"},
      {{"--progress", "--no-progress"}, {}, {runtime::Option::kProgress, runtime::Option::kNoProgress},
       "options alone leave no parameter"},
      {{"", "-f"}, {""}, {runtime::Option::kForce}, "an empty word stays a parameter"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"prog"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    runtime::SetParameters(static_cast<int>(args.size()), argv.data(), kTable);
    EXPECT_TRUE(runtime::OptionsRecognised());
    ASSERT_EQ(runtime::ParameterCount(), static_cast<int>(c.parameters.size())) << c.reason;
    for (std::size_t n = 0; n < c.parameters.size(); ++n) {
      const int position = static_cast<int>(n) + 1;
      EXPECT_EQ(runtime::ParameterText(position).view(), c.parameters[n]) << c.reason;
      EXPECT_EQ(runtime::ParameterLength(position), c.parameters[n].size()) << c.reason;
    }
    // kVersion has no spelling in the table, so it must read as not given in every case; this
    // checks that OptionGiven reports no option the words did not name.
    for (runtime::Option option : {runtime::Option::kHelp, runtime::Option::kVersion, runtime::Option::kForce,
                                   runtime::Option::kAtomic, runtime::Option::kProgress,
                                   runtime::Option::kNoProgress}) {
      const bool expected = std::find(c.given.begin(), c.given.end(), option) != c.given.end();
      EXPECT_EQ(runtime::OptionGiven(option), expected) << c.reason << ", option " << static_cast<int>(option);
    }
  }
  // The later of two options that undo each other holds: their places tell.
  std::vector<std::string> args = {"prog", "--no-progress", "x", "--progress", "--no-progress"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  runtime::SetParameters(static_cast<int>(args.size()), argv.data(), kTable);
  // Places count from the first word after "prog": "--progress" is word 3 and "--no-progress"
  // appears at 1 and 4, and the later place, 4, is kept, so comparing 3 with 4 shows that
  // no-progress came last.
  EXPECT_EQ(runtime::OptionPlace(runtime::Option::kProgress), 3);
  EXPECT_EQ(runtime::OptionPlace(runtime::Option::kNoProgress), 4);
  // An option that was never given has place 0.
  EXPECT_EQ(runtime::OptionPlace(runtime::Option::kVersion), 0);
  // Without a table nothing is an option, "--" included.
  runtime::SetParameters(static_cast<int>(args.size()), argv.data());
  EXPECT_FALSE(runtime::OptionsRecognised());
  // With no table, the same four words after "prog" all stay parameters, the option spellings
  // included.
  EXPECT_EQ(runtime::ParameterCount(), 4);
  EXPECT_FALSE(runtime::OptionGiven(runtime::Option::kNoProgress));
}

}  // namespace
