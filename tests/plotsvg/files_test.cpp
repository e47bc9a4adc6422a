// The command line and the files: names, the temporary file and its rename,
// write failures, and what is left untouched.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_plotsvg.h"

namespace plotsvg_test {
namespace {

// A small scatter file that converts in every test that uses it; bad.dat further down is its first
// five lines only.
const std::string kScatter = "1\r\n2\r\ny\r\nn\r\n0\r\n0\r\n1\r\n1\r\n";

TEST(CommandLine, HelpVersionAndUsage) {
  TempFolder folder;
  RunResult r = RunPlotsvg(folder, {"--version"});
  EXPECT_EQ(r.exit_code, 0);
  // --version writes exactly these two lines to standard output and exits with 0.
  EXPECT_EQ(r.output, "plotsvg 1.0.0\nCopyright (c) 2026 The rondelay and numfix authors. MIT License.\n");
  for (const char* help : {"--help", "-h"}) {
    r = RunPlotsvg(folder, {help});
    EXPECT_EQ(r.exit_code, 0) << help;
    EXPECT_EQ(r.output.rfind("Usage: plotsvg [OPTIONS] INFILE [OUTFILE]\n", 0), 0u) << help;
  }
  r = RunPlotsvg(folder, {});
  // With no parameters, the usage still goes to standard output, but the exit code is 1, not 0.
  EXPECT_EQ(r.exit_code, 1) << "no parameters: the help, as rondelay does";
  EXPECT_NE(r.output.find("Usage: plotsvg [OPTIONS] INFILE [OUTFILE]\n"), std::string::npos);
  r = RunPlotsvg(folder, {"a", "b", "c"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors, "plotsvg: too many parameters (usage: plotsvg [OPTIONS] INFILE [OUTFILE])\n");
  // Neither help, version nor a refusal creates any file in the folder.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

// GNU options: anywhere, with their value in the same word or the next,
// formats in any case, -- ending them, --help anywhere; a refusal names
// what it refuses, ends with 1 and writes nothing.
TEST(CommandLine, GnuOptions) {
  // written names the one file the run should add next to in.dat. starts must be a prefix of that
  // file's content: "\x89PNG" for PNG, "<?xml" for SVG, "<!DOCTYPE html>" for the page.
  struct Case {
    const char* why;
    std::vector<std::string> arguments;
    int exit_code;
    std::string errors;         // the whole of standard error
    std::string written;        // the file made, "" for none
    std::string starts;         // its first bytes
  } cases[] = {
      {"--format png, the space form", {"--format", "png", "in.dat", "out"}, 0, "", "out", "\x89PNG"},
      {"--format=PNG in capitals, after the names", {"in.dat", "out", "--format=PNG"}, 0, "", "out", "\x89PNG"},
      {"--format=Svg over a .png name", {"--format=Svg", "in.dat", "out.png"}, 0, "", "out.png", "<?xml"},
      {"an option between the names", {"in.dat", "--exact", "out.svg"}, 0, "", "out.svg", "<?xml"},
      {"-- ends the options", {"in.dat", "--", "--exact"}, 0, "", "--exact", "<?xml"},
      {"--help anywhere", {"in.dat", "--help"}, 0, "", "", ""},
      {"-h anywhere, over a refusal", {"--format=jpg", "in.dat", "-h"}, 0, "", "", ""},
      {"an unknown format by name", {"--format=jpg", "in.dat"}, 1,
       "plotsvg: unknown format 'jpg' (svg, png, html)\n", "", ""},
      {"an unknown option", {"--colour", "in.dat"}, 1,
       "plotsvg: unknown option '--colour' (usage: plotsvg [OPTIONS] INFILE [OUTFILE])\n", "", ""},
      {"an unknown short option", {"-x", "in.dat"}, 1,
       "plotsvg: unknown option '-x' (usage: plotsvg [OPTIONS] INFILE [OUTFILE])\n", "", ""},
      {"a value missing", {"in.dat", "--format"}, 1,
       "plotsvg: option '--format' needs a value (usage: plotsvg [OPTIONS] INFILE [OUTFILE])\n", "", ""},
      {"a width of 0", {"--width=0", "in.dat"}, 1,
       "plotsvg: invalid width '0' (a whole number of pixels from 1 to 32767)\n", "", ""},
      {"a width with a unit", {"--width=800px", "in.dat"}, 1,
       "plotsvg: invalid width '800px' (a whole number of pixels from 1 to 32767)\n", "", ""},
      {"a width past the largest PNG", {"--width=40000", "in.dat"}, 1,
       "plotsvg: invalid width '40000' (a whole number of pixels from 1 to 32767)\n", "", ""},
      {"the HTML page by a name in capitals", {"in.dat", "page.HTML"}, 0, "", "page.HTML", "<!DOCTYPE html>"},
      {"--format HTML, the default name", {"--format", "HTML", "in.dat"}, 0, "", "in.html", "<!DOCTYPE html>"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", kScatter);
    RunResult r = RunPlotsvg(folder, c.arguments);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.why;
    EXPECT_EQ(r.errors, c.errors) << c.why;
    // Only the cases that end in --help or -h check the usage text. "-h anywhere, over a refusal"
    // shows that help wins over the unknown format given before it.
    if (c.arguments.back() == "--help" || c.arguments.back() == "-h") {
      EXPECT_EQ(r.output.rfind("Usage: plotsvg [OPTIONS] INFILE [OUTFILE]\n", 0), 0u) << c.why;
    }
    std::vector<std::string> want{"in.dat"};
    // The expected list is kept in string order, so the new file goes before or after in.dat.
    // "--exact" sorts before "in.dat" because '-' precedes 'i', while "out" and "page.HTML" sort
    // after it.
    if (!c.written.empty()) want.insert(c.written < "in.dat" ? want.begin() : want.end(), c.written);
    EXPECT_EQ(folder.Entries(), want) << c.why;
    if (!c.written.empty()) {
      EXPECT_EQ(folder.Read(c.written).rfind(c.starts, 0), 0u) << c.why;
    }
  }
}

TEST(OutputFile, DefaultNameReplacesTheExtension) {
  struct Case {
    const char* input;
    const char* output;
  } cases[] = {
      {"curve.dat", "curve.svg"},
      {"curve", "curve.svg"},
      {"two.dots.dat", "two.dots.svg"},
      {"run.1/curve", "run.1/curve.svg"},
      {"run.1/.hidden", "run.1/.hidden.svg"},
      {"ends.", "ends.svg"},
  };
  // One folder serves all cases. run.1 exists so that a dot in a directory name is tested: only
  // the last component's extension is replaced, so "run.1/curve" becomes "run.1/curve.svg".
  TempFolder folder;
  std::filesystem::create_directory(folder / "run.1");
  for (const Case& c : cases) {
    folder.Write(c.input, kScatter);
    RunResult r = RunPlotsvg(folder, {c.input});
    EXPECT_EQ(r.exit_code, 0) << c.input << ": " << r.errors;
    EXPECT_TRUE(folder.Exists(c.output)) << c.input;
    EXPECT_EQ(folder.Read(c.input), kScatter) << c.input << " is never changed";
  }
}

// "-" is standard input or output. The picture is the file form's but for
// its title (the input's name, "-"). A plain plot file is read twice (first
// as a scatter file), which standard input, a pipe, allows only through the
// copy taken of it. Files named "-" and "-.svg" stay untouched.
TEST(OutputFile, DashIsStandardInputOrOutput) {
  // kPlain is not a scatter file, so it is the input that gets read twice. When it comes through
  // standard input, the second reading depends on the program's copy of the input.
  const std::string kPlain = "1\r\n3\r\n10\r\n20\r\n30\r\n";
  struct Case {
    std::vector<std::string> arguments;
    const std::string* data;
    bool picture_on_stdout;
    const char* reason;
  } cases[] = {
      {{"-", "-"}, &kScatter, true, "a scatter file through a filter"},
      {{"-"}, &kPlain, true, "a plain plot file; the default output of - is standard output"},
      {{"-", "pic.svg"}, &kPlain, false, "standard input to a file"},
      {{"in.dat", "-"}, &kPlain, true, "a file to standard output"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", *c.data);
    // The expected picture is in.dat converted to file.svg in the normal way. When the input is
    // "-", only its title is changed to "-"; everything else must match byte for byte.
    ASSERT_EQ(RunPlotsvg(folder, {"in.dat", "file.svg"}).exit_code, 0);
    const std::string title_in = "<title>in.dat</title>";
    std::string expected = folder.Read("file.svg");
    if (c.arguments[0] == "-") expected.replace(expected.find(title_in), title_in.size(), "<title>-</title>");
    // Files named "-" and "-.svg" are planted to show that "-" never opens a real file, neither as
    // input nor as output, and that the default output of "-" is not "-.svg".
    folder.Write("-", "dash");
    folder.Write("-.svg", "dash svg");
    testsupport::ChildRequest request;
    request.argv = {PLOTSVG_PATH};
    // The program is started directly, with the case's arguments after its path and the data given
    // as request.input.
    request.argv.insert(request.argv.end(), c.arguments.begin(), c.arguments.end());
    request.folder = folder.path.string();
    request.input = *c.data;
    RunResult r = testsupport::RunChild(request);
    EXPECT_EQ(r.exit_code, 0) << c.reason << ": " << r.errors;
    EXPECT_EQ(c.picture_on_stdout ? r.output : folder.Read("pic.svg"), expected) << c.reason;
    EXPECT_EQ(folder.Read("-"), "dash") << c.reason;
    EXPECT_EQ(folder.Read("-.svg"), "dash svg") << c.reason;
  }
}

TEST(OutputFile, NeverReplacesTheInput) {
  TempFolder folder;
  folder.Write("plot.svg", kScatter);
  // The bare name fails because the default output of plot.svg is plot.svg itself, since its
  // extension becomes .svg. "./plot.svg" shows that a different spelling of the same path is also
  // caught.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"plot.svg"}, std::vector<std::string>{"plot.svg", "./plot.svg"}}) {
    RunResult r = RunPlotsvg(folder, arguments);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.errors.rfind("plotsvg: ", 0), 0u);
    EXPECT_NE(r.errors.find(": is the input file; give another output name\n"), std::string::npos) << r.errors;
    EXPECT_EQ(folder.Read("plot.svg"), kScatter);
  }
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"plot.svg"});
}

TEST(OutputFile, ReplacedOnlyWhenThePictureIsComplete) {
  TempFolder folder;
  folder.Write("out.svg", "earlier picture");
  // bad.dat is kScatter cut off after its fifth line, so the conversion fails partway through the
  // data.
  folder.Write("bad.dat", "1\r\n2\r\ny\r\nn\r\n0\r\n");
  RunResult r = RunPlotsvg(folder, {"bad.dat", "out.svg"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(folder.Read("out.svg"), "earlier picture") << "a failed run leaves it";
  folder.Write("good.dat", kScatter);
  r = RunPlotsvg(folder, {"good.dat", "out.svg"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(folder.Read("out.svg").rfind("<?xml", 0), 0u) << "a good run replaces it";
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"bad.dat", "good.dat", "out.svg"}));
}

TEST(OutputFile, WriteFailuresAreReportedAndCleanedUp) {
  TempFolder folder;
  folder.Write("in.dat", kScatter);
  // The picture is larger than the file size the run may write.
  RunResult r = RunPlotsvg(folder, {"in.dat", "out.svg"}, RunOptions{200, 60});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors, "plotsvg: out.svg: cannot write: input/output error\n");
  // The failed write leaves only in.dat behind, so the partial temporary file is removed and
  // out.svg is never created.
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.dat"}) << "no temporary file left";

  r = RunPlotsvg(folder, {"in.dat", "nodir/out.svg"});
  EXPECT_EQ(r.exit_code, 1);
  // A missing directory is reported when the output is created, with its own wording, not as a
  // write failure.
  EXPECT_EQ(r.errors, "plotsvg: nodir/out.svg: cannot create: no such directory\n");

  // A directory in the output's place: the rename fails, the temporary goes.
  std::filesystem::create_directory(folder / "taken.svg");
  // The entry inside makes taken.svg a non-empty directory, so the final rename onto it fails. The
  // entries then show that the temporary file is gone and the directory is left in place.
  std::filesystem::create_directory(folder / "taken.svg/inside");
  r = RunPlotsvg(folder, {"in.dat", "taken.svg"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors.rfind("plotsvg: taken.svg: cannot replace: ", 0), 0u) << r.errors;
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.dat", "taken.svg"}));
}

}  // namespace
}  // namespace plotsvg_test
