#include <string>

#include <gtest/gtest.h>

#include "conkit/conkit.h"
#include "ptydriver.h"
#include "tests/support/files.h"

namespace {

using textnum::ShortText;

std::string WithDefault(const std::string& name, std::string_view extension = ".dat") {
  ShortText text(name);
  conkit::AddDefaultExtension(text, extension);
  return std::string(text.view());
}

TEST(AddDefaultExtension, ADotNotFollowedByADotOrAFinalDotIsAnExtension) {
  struct Case {
    const char* name;
    const char* result;
    const char* why;
  } cases[] = {
      {"data", "data.dat", "no dot"},
      {"data.txt", "data.txt", "an extension"},
      {"data.", "data.", "ends in a dot"},
      {"a..b", "a..b", "the second dot is followed by b"},
      {"a..", "a..", "ends in a dot"},
      {"../data", "../data", "the second dot is followed by a slash"},
      {"..\\data", "..\\data", "or a backslash"},
      {"run.2/data", "run.2/data", "a dot in a directory name counts"},
      {"", ".dat", "an empty name has no extension"},
      {".", ".", "a lone dot is a final dot"},
      {"..", "..", "so is the second of two"},
      {".profile", ".profile", "a leading dot followed by a letter"},
      {"a.b.c", "a.b.c", "several dots"},
      {"x/y", "x/y.dat", "slashes are ordinary characters"},
  };
  for (const Case& c : cases) EXPECT_EQ(WithDefault(c.name), c.result) << c.why;
}

TEST(AddDefaultExtension, AnExtensionWithoutItsDotGetsOneAndTheResultIsCutAt255) {
  EXPECT_EQ(WithDefault("data", "txt"), "data.txt");
  EXPECT_EQ(WithDefault("data", ""), "data.") << "an empty extension still brings its dot";
  std::string long_name(253, 'n');
  EXPECT_EQ(WithDefault(long_name), long_name + ".d");
  EXPECT_EQ(WithDefault(std::string(255, 'n')), std::string(255, 'n'));
}

// The converter's search against the fixer's trial open, on the same names.
TEST(FileExists, SearchInTheConverterTrialOpenInTheFixer) {
  ptydriver::TempDir dir;
  dir.WriteFile("a.dat", "1\r\n");
  ASSERT_TRUE(testsupport::MakeFolder(dir.path() + "/sub"));
  struct Case {
    std::string name;
    bool rondelay, numfix;
    const char* why;
  } cases[] = {
      {dir.path() + "/a.dat", true, true, "a file"},
      {dir.path() + "/sub", true, false, "a directory: found, but it does not open as a file"},
      {dir.path() + "/*.dat", true, false, "a pattern that matches: wildcards act in the search only"},
      {dir.path() + "/nodir/x.dat", true, false, "a missing directory is path not found (3), not 18"},
      {dir.path() + "/none.dat", false, false, "no such file: no more files (18)"},
      {dir.path() + "/*.none", false, false, "a pattern that matches nothing"},
      {dir.path() + "/a.dat/x", true, false, "a file used as a directory (3)"},
  };
  for (const Case& c : cases) {
    conkit::SelectProgramStyle(conkit::ProgramStyle::kRondelay);
    EXPECT_EQ(conkit::FileExists(ShortText(c.name)), c.rondelay) << "rondelay: " << c.why;
    conkit::SelectProgramStyle(conkit::ProgramStyle::kNumfix);
    EXPECT_EQ(conkit::FileExists(ShortText(c.name)), c.numfix) << "numfix: " << c.why;
  }
  conkit::SelectProgramStyle(conkit::ProgramStyle::kRondelay);
}

}  // namespace
