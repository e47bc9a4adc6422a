/*
 * Tests platform::FindFirstEntry, which takes a path whose last component may hold wildcards and
 * returns 0 when an entry matches, 18 when the directory exists but nothing in it matches, and 3
 * when the directory part cannot be reached. Each test gets a fresh temporary directory filled by
 * SetUp, and Find joins a name onto that directory's path. Relative names are resolved against the
 * working directory, which one test changes and then restores. Names are used whole up to 255
 * characters and cut off beyond that.
 */
#include "platform/dirsearch.h"

#include <string>

#include <gtest/gtest.h>

#include "ptydriver.h"
#include "tests/support/files.h"

namespace {

// One directory with a file, a hidden file, an empty subdirectory, a dangling
// symbolic link and a name holding a wildcard character.
class DirSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.WriteFile("a.dat", "1\r\n");
    dir_.WriteFile(".hidden", "");
    dir_.WriteFile("star*name", "");
    ASSERT_TRUE(testsupport::MakeFolder(dir_.path() + "/sub"));
    // The target "nowhere" does not exist, so the link dangles; this shows that entries are
    // matched by name and not by following the link.
    ASSERT_TRUE(testsupport::MakeSymlink("nowhere", dir_.path() + "/dangling"));
  }
  int Find(const std::string& name) { return platform::FindFirstEntry((dir_.path() + "/" + name).c_str()); }

  ptydriver::TempDir dir_;
};

TEST_F(DirSearchTest, MatchesEveryKindOfEntryAndWildcards) {
  struct Case {
    const char* name;
    int expected;
    const char* why;
  } cases[] = {
      {"a.dat", 0, "a plain file"},
      {"sub", 0, "a directory is an entry too"},
      {".hidden", 0, "hidden entries are not skipped"},
      {"dangling", 0, "a link that leads nowhere is still an entry"},
      {"*.dat", 0, "star"},
      {"?.dat", 0, "question mark"},
      {"[ab].dat", 0, "bracket set"},
      {".hid*", 0, "a pattern may start with a dot"},
      {"star*name", 0, "a name holding '*' is found as written"},
      {"sub/*", 0, "'.' and '..' match in a subdirectory, as they did on DOS"},
      {"*.txt", 18, "nothing matches: no more files"},
      {"b.dat", 18, "a missing name in an existing directory"},
      {"sub/", 18, "an empty last component matches nothing"},
      {"A.DAT", 18, "names are case-sensitive"},
      {"nodir/a.dat", 3, "a missing directory: path not found"},
      {"nodir/*.dat", 3, "also with a wildcard"},
      {"a.dat/x", 3, "a file used as a directory"},
      {"nodir/", 3, "an empty last component in a missing directory"},
  };
  // Each failure reports the name and its reason, so one loop can cover the whole table.
  for (const Case& c : cases) EXPECT_EQ(Find(c.name), c.expected) << c.name << ": " << c.why;
}

TEST_F(DirSearchTest, RelativeNamesAreLookedUpInTheWorkingDirectory) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // All four lookups run between the two chdir calls and are checked only afterwards, so the
  // process spends as little time as possible in the temporary directory.
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  int plain = platform::FindFirstEntry("a.dat");
  int pattern = platform::FindFirstEntry("*.dat");
  int none = platform::FindFirstEntry("*.none");
  // An empty name gives 18, not 3: the working directory itself exists.
  int empty = platform::FindFirstEntry("");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(plain, 0);
  EXPECT_EQ(pattern, 0);
  EXPECT_EQ(none, 18);
  EXPECT_EQ(empty, 18);
}

TEST_F(DirSearchTest, NamesAreUsedWholeUpTo255Characters) {
  // A long name that exists: the whole name counts, not the first 79.
  std::string long_name(200, 'n');
  dir_.WriteFile(long_name, "");
  std::string full = dir_.path() + "/" + long_name;
  // The full path must stay within 255 characters, so this part tests the whole-name rule and not
  // the cut-off.
  ASSERT_LE(full.size(), 255u);
  EXPECT_EQ(platform::FindFirstEntry(full.c_str()), 0);
  std::string other = full;
  other.back() = 'm';
  EXPECT_EQ(platform::FindFirstEntry(other.c_str()), 18) << "the last character still counts";
  // Beyond 255 characters the rest is cut off: the name found is its first 255.
  std::string cut = dir_.path() + "/" + std::string(255 - dir_.path().size() - 1, 'c');
  dir_.WriteFile(cut.substr(dir_.path().size() + 1), "");
  EXPECT_EQ(platform::FindFirstEntry((cut + "tail").c_str()), 0);
}

}  // namespace
