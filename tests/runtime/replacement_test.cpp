// The replacement of an output file: how each call ends, as the outcome a
// program tests like any other, with the failed step and its errno beside
// it for a program that words the failure itself.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "helpers.h"
#include "runtime/outputfile.h"

namespace {

using runtime::Outcome;
using runtime::ReplacedOutput;
using runtime::ReplaceResult;
using runtime::ReplaceStep;

void ExpectFailure(const ReplaceResult& got, int dos, ReplaceStep step, int err, const char* why) {
  EXPECT_EQ(got.outcome.kind, Outcome::Kind::kRuntimeError) << why;
  EXPECT_EQ(got.outcome.code, dos) << why;
  EXPECT_EQ(got.outcome.address, 0u) << why << ": located by the program's check, not here";
  EXPECT_EQ(got.step, step) << why;
  EXPECT_EQ(got.err, err) << why;
}

// Failures before anything is written: no temporary file is left.
TEST(Replacement, PreparingFailsWithTheDosNumberAndTheStep) {
  files_test::ScratchDir dir;
  ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);
  struct Case {
    std::string name;
    int dos;
    ReplaceStep step;
    int err;
    const char* why;
  } cases[] = {
      {dir / "missing/out.dat", 3, ReplaceStep::kCreate, 0, "a folder that does not exist: path not found"},
      {dir / "loop", 162, ReplaceStep::kInspect, ELOOP, "a link to itself: its errno beside the DOS number"},
  };
  for (const Case& c : cases) {
    ReplacedOutput output;
    ExpectFailure(runtime::PrepareReplacement(output, c.name.c_str(), "test"), c.dos, c.step, c.err, c.why);
    EXPECT_FALSE(output.in_temp) << c.why;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "only the link";
}

// A folder in the name's place takes no file: the rename fails, and the
// temporary file stays until it is abandoned.
TEST(Replacement, FinishingOverAFolderFailsAtTheRename) {
  files_test::ScratchDir dir;
  std::filesystem::create_directory(dir / "out.dat");
  ReplacedOutput output;
  const ReplaceResult prepared = runtime::PrepareReplacement(output, (dir / "out.dat").c_str(), "test");
  ASSERT_TRUE(prepared.outcome.done());
  EXPECT_EQ(prepared.step, ReplaceStep::kNone);
  ASSERT_TRUE(output.in_temp);
  ExpectFailure(runtime::FinishReplacement(output), 5, ReplaceStep::kReplace, EISDIR, "rename over a folder");
  EXPECT_TRUE(std::filesystem::exists(output.temp_name));
  runtime::AbandonReplacement(output);
  EXPECT_FALSE(std::filesystem::exists(output.temp_name));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "out.dat"));
}

TEST(Replacement, AReplacedFileEndsDone) {
  files_test::ScratchDir dir;
  files_test::WriteWholeFile(dir / "out.dat", "old");
  ReplacedOutput output;
  ASSERT_TRUE(runtime::PrepareReplacement(output, (dir / "out.dat").c_str(), "test").outcome.done());
  files_test::WriteWholeFile(output.temp_name, "new");
  const ReplaceResult finished = runtime::FinishReplacement(output);
  EXPECT_TRUE(finished.outcome.done());
  EXPECT_EQ(finished.step, ReplaceStep::kNone);
  EXPECT_EQ(files_test::ReadWholeFile(dir / "out.dat"), "new");
  EXPECT_FALSE(output.in_temp);
}

}  // namespace
