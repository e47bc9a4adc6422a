/*
 * Tests conkit's file-name helpers: the default-extension rule, the existence check in the
 * converter (rondelay) and fixer (numfix) styles, the value form of reading a file-name parameter,
 * and the refusal of an output that is the input file. Each test is a table of cases, and each
 * case carries a reason that is printed when it fails. TryReadFileNameParam reads the process-wide
 * parameters set through runtime::SetParameters, so its test clears them again at the end. The
 * file tests build their files in a ptydriver::TempDir.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "conkit/conkit.h"
#include "runtime/params.h"
#include "numfix/console_choices.h"
#include "ptydriver.h"
#include "rondelay/console_choices.h"
#include "tests/support/files.h"

namespace {

using textnum::ShortText;

// Wraps the name in a ShortText, lets AddDefaultExtension change it in place, and returns the
// result as a std::string; the extension defaults to ".dat".
std::string WithDefault(const std::string& name, std::string_view extension = ".dat") {
  ShortText text(name);
  conkit::AddDefaultExtension(text, extension);
  return std::string(text.view());
}

// In this table, every name that holds a dot keeps its name. A dot followed by anything but
// another dot counts, even when a slash or backslash follows. A run of dots ends in a final dot,
// which also counts. Only names with no dot at all, including the empty name and "x/y", gain
// ".dat", because slashes do not end the search.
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
  // The reason streamed after EXPECT_EQ names the case that failed, since every case shares this
  // one line.
  for (const Case& c : cases) EXPECT_EQ(WithDefault(c.name), c.result) << c.why;
}

TEST(AddDefaultExtension, AnExtensionWithoutItsDotGetsOneAndTheResultIsCutAt255) {
  EXPECT_EQ(WithDefault("data", "txt"), "data.txt");
  EXPECT_EQ(WithDefault("data", ""), "data.") << "an empty extension still brings its dot";
  // 253 characters plus ".dat" make 257, and the cut at 255 leaves 253 + ".d"; a name of 255
  // characters is already full, so nothing is added.
  std::string long_name(253, 'n');
  EXPECT_EQ(WithDefault(long_name), long_name + ".d");
  EXPECT_EQ(WithDefault(std::string(255, 'n')), std::string(255, 'n'));
}

// The converter's search against the fixer's trial open, on the same names.
TEST(FileExists, SearchInTheConverterTrialOpenInTheFixer) {
  ptydriver::TempDir dir;
  dir.WriteFile("a.dat", "1\r\n");
  ASSERT_TRUE(testsupport::MakeFolder(dir.path() + "/sub"));
  // Each case gives the expected answer of both styles. rondelay's search treats only "no more
  // files" (18) as missing, so a directory, a matching wildcard and a path-not-found (3) all count
  // as existing. numfix's trial open succeeds only for the plain file.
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
    EXPECT_EQ(conkit::FileExists(ShortText(c.name), rondelay::kExistenceTest), c.rondelay) << "rondelay: " << c.why;
    EXPECT_EQ(conkit::FileExists(ShortText(c.name), numfix::kExistenceTest), c.numfix) << "numfix: " << c.why;
  }
}

// The value form of the file-name check, in process, on parameters: a name
// that fits comes back as no ending and is read; one that does not as the
// ending the halting form takes (exit code 1 and its line).
TEST(TryReadFileNameParam, TheEndingComesBackAsAValue) {
  // The length check counts the parameter whole, plus the default extension when it has none: 251
  // + 4 = 255 fits and 252 + 4 = 256 is refused, while 300 + ".txt" is refused even though a cut
  // to 255 would fit.
  struct Case {
    std::string parameter;
    bool ends;
    const char* why;
  } cases[] = {
      {std::string(251, 'n'), false, "251 + .dat is 255"},
      {std::string(252, 'n'), true, "252 + .dat is 256"},
      {std::string(251, 'n') + ".txt", false, "an extension of its own: 255"},
      {std::string(300, 'n') + ".txt", true, "counted whole, not as cut to 255"},
  };
  for (const Case& c : cases) {
    // The strings are copied into locals so that argv can point at writable characters, and they
    // stay alive through the read; argv is null-terminated, and the parameter sits at index 1.
    std::string program = "test", parameter = c.parameter;
    char* argv[] = {program.data(), parameter.data(), nullptr};
    runtime::SetParameters(2, argv);
    ShortText name;
    // Reads parameter 1 with the prompt "Name: " and the default ".dat", and returns the ending as
    // a value instead of halting.
    const runtime::Outcome ending = conkit::TryReadFileNameParam(1, "Name: ", ".dat", name);
    EXPECT_EQ(ending.ends(), c.ends) << c.why;
    if (c.ends) {
      EXPECT_EQ(ending.kind, runtime::Outcome::Kind::kRefused) << c.why;
      EXPECT_EQ(ending.code, 1) << c.why;
      EXPECT_EQ(ending.message, "Error: the file name is longer than 255 characters.  Program halted.") << c.why;
    } else {
      // A name that fits comes back exactly as given, without ".dat"; the default extension only
      // enters the length check.
      EXPECT_EQ(name.view(), c.parameter) << c.why;
    }
  }
  // Clears the parameters so that later tests in the process see none.
  runtime::SetParameters(0, nullptr);
}

// The same-file refusal as a value: one file by any name comes back as the
// ending (exit code 1 and its line); two files, or a name that does not
// exist, as none.
TEST(TryRefuseSameFile, TheEndingComesBackAsAValue) {
  ptydriver::TempDir dir;
  dir.WriteFile("a.dat", "1\r\n");
  dir.WriteFile("b.dat", "1\r\n");
  // The hard link gives a.dat a second name that shares its file; link returns 0 on success.
  ASSERT_EQ(link((dir.path() + "/a.dat").c_str(), (dir.path() + "/linked.dat").c_str()), 0);
  const std::string a = dir.path() + "/a.dat";
  struct Case {
    std::string output;
    bool ends;
    const char* why;
  } cases[] = {
      {a, true, "the same name"},
      {dir.path() + "/./a.dat", true, "another path to it"},
      {dir.path() + "/linked.dat", true, "a hard link"},
      {dir.path() + "/b.dat", false, "another file with the same bytes"},
      {dir.path() + "/none.dat", false, "an output that does not exist yet"},
  };
  for (const Case& c : cases) {
    // Sameness is judged by the file and not by its name or its bytes: a "./" path and a hard link
    // are refused, while b.dat, with equal contents, and a missing output are not.
    const runtime::Outcome ending = conkit::TryRefuseSameFile(ShortText(a), ShortText(c.output));
    EXPECT_EQ(ending.ends(), c.ends) << c.why;
    if (c.ends) {
      EXPECT_EQ(ending.kind, runtime::Outcome::Kind::kRefused) << c.why;
      EXPECT_EQ(ending.code, 1) << c.why;
      EXPECT_EQ(ending.message, "Error: input and output are the same file.  Program halted.") << c.why;
    }
  }
}

}  // namespace
