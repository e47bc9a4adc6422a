// The PNG picture: what it shows against the SVG's other renderings, the
// choice of the format, the output rules, no thread, any address space
// limit, and the README's pictures as fresh drawings.
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demo.h"
#include "fixture.h"
#include "png_diff.h"
#include "run_plotsvg.h"
#include "svg_check.h"

namespace plotsvg_test {
namespace {

bool IsPng(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

// plotsvg paints its PNG itself from the layout; drawn at the SVG's own
// size it shows what rsvg-convert draws of the SVG (the glyphs and the
// antialiased edges differ a little: scaled down to 100 px wide, at most
// 0.5 % of the pixels differ). Without --width it is 1600 px wide.
TEST(PngPicture, TheDemoAsTheSvgDraws) {
  ASSERT_TRUE(HaveTool("rsvg-convert", "librsvg2-bin"));
  TempFolder folder;
  ASSERT_EQ(ConvertTheDemo(folder).exit_code, 0);
  ASSERT_EQ(RunPlotsvg(folder, {"antenna_polar.dat"}).exit_code, 0);
  SvgPoint size = ViewBoxSize(folder.Read("antenna_polar.svg"));
  const std::string width = std::to_string(static_cast<int>(size.x));
  RunResult r = RunPlotsvg(folder, {"antenna_polar.dat", "antenna_polar.png", "--width=" + width});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.output + r.errors, "");
  ASSERT_TRUE(IsPng(folder.Read("antenna_polar.png")));
  r = RunTool(folder, "rsvg-convert", {"-b", "white", "antenna_polar.svg", "-o", "rsvg.png"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  Comparison d = Compare(folder, "antenna_polar.png", "rsvg.png");
  EXPECT_EQ(d.width_a, static_cast<int>(size.x));
  EXPECT_EQ(d.height_a, static_cast<int>(size.y));
  ASSERT_EQ(d.width_b, d.width_a);
  ASSERT_EQ(d.height_b, d.height_a);
  EXPECT_LE(d.differing, 0.005) << d.differing << " of " << d.pixels;
  // The comparison sees a fault: the PNG without its data curves.
  ASSERT_EQ(RunTool(folder, "sh", {"-c", "sed '/<g class=\"data\"/,/^<\\/g>/d' antenna_polar.svg > bare.svg"})
                .exit_code, 0);
  ASSERT_EQ(RunTool(folder, "rsvg-convert", {"-b", "white", "bare.svg", "-o", "bare.png"}).exit_code, 0);
  EXPECT_GT(Compare(folder, "antenna_polar.png", "bare.png").differing, 0.02);
  // The default size, 1600 px wide, and the width asked for; the height
  // follows.
  ASSERT_EQ(RunPlotsvg(folder, {"antenna_polar.dat", "report.png"}).exit_code, 0);
  ASSERT_EQ(RunPlotsvg(folder, {"--width=300", "antenna_polar.dat", "small.png"}).exit_code, 0);
  ASSERT_EQ(RunPlotsvg(folder, {"--width", "300", "antenna_polar.dat", "small.svg"}).exit_code, 0);
  PngDifference twice = ComparePngFiles(folder / "report.png", folder / "small.png", 16);
  EXPECT_EQ(twice.width_a, 1600);
  EXPECT_EQ(twice.height_a, static_cast<int>(std::lround(size.y * 1600 / size.x)));
  EXPECT_EQ(twice.width_b, 300);
  EXPECT_EQ(twice.height_b, static_cast<int>(std::lround(size.y * 300 / size.x)));
  const std::string small_svg = folder.Read("small.svg");
  EXPECT_NE(small_svg.find("width=\"300\" height=\"" + std::to_string(twice.height_b) + "\" viewBox=\"0 0 " +
                           width + " "),
            std::string::npos);
}

// How the kind of picture is chosen, and where it goes.
TEST(PngPicture, KindFromTheNameOrTheOption) {
  struct Case {
    const char* why;
    std::vector<std::string> arguments;
    const char* written;
    bool png;
  } cases[] = {
      {"a name ending in .png", {"in.dat", "out.png"}, "out.png", true},
      {"in any case", {"in.dat", "OUT.PNG"}, "OUT.PNG", true},
      {"--format=png whatever the name", {"--format=png", "in.dat", "out.svg"}, "out.svg", true},
      {"--format=svg whatever the name", {"in.dat", "out.png", "--format=svg"}, "out.png", false},
      {"the default name with --format=png", {"--format=png", "in.dat"}, "in.png", true},
      {"the default name", {"in.dat"}, "in.svg", false},
      {"a name that only holds png", {"in.dat", "png"}, "png", false},
      {"after --, words are names", {"--", "in.dat", "--exact.png"}, "--exact.png", true},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", "2\r\n3\r\n1\r\n2\r\n3\r\n3\r\n2\r\n1\r\n");
    RunResult r = RunPlotsvg(folder, c.arguments);
    ASSERT_EQ(r.exit_code, 0) << c.why << ": " << r.errors;
    std::string bytes = folder.Read(c.written);
    EXPECT_EQ(IsPng(bytes), c.png) << c.why;
    if (!c.png) {
      EXPECT_EQ(bytes.rfind("<?xml", 0), 0u) << c.why;
    }
    EXPECT_EQ(folder.Entries().size(), 2u) << c.why << ": in.dat and the picture, no temporary file";
  }
}

// The output rules of the SVG hold for the PNG: a link's target replaced,
// the link kept; a failure leaves nothing behind.
TEST(PngPicture, SameOutputRulesAsTheSvg) {
  TempFolder folder;
  folder.Write("in.dat", Fixture("lobes_polar.dat"));
  std::filesystem::create_directory(folder / "pics");
  folder.Write("pics/a.png", "earlier");
  std::filesystem::create_symlink("pics/a.png", folder.path / "link.png");
  RunResult r = RunPlotsvg(folder, {"in.dat", "link.png"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path / "link.png"));
  EXPECT_TRUE(IsPng(folder.Read("pics/a.png")));
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.dat", "link.png", "pics"}));

  r = RunPlotsvg(folder, {"in.dat", "missing/out.png"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.errors, "plotsvg: missing/out.png: cannot create: no such directory\n");
  EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"in.dat", "link.png", "pics"}));
}

// No thread is started, whatever the picture: each run goes under a
// filter that kills a process making a thread. The filter itself is seen
// to work on a program that does start one.
TEST(PngPicture, NoThreadIsStarted) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "the thread filter is written for x86-64 only";
#endif
  TempFolder folder;
  ASSERT_EQ(ConvertTheDemo(folder).exit_code, 0);
  RunResult probe = RunTool(folder, NO_THREADS_PATH, {"/bin/true"});
  if (probe.exit_code == 77) GTEST_SKIP() << "no thread filter on this machine: " << probe.errors;
  ASSERT_EQ(probe.exit_code, 0) << probe.errors;
  if (OnPath("python3")) {
    RunResult threaded = RunTool(folder, NO_THREADS_PATH,
                                 {testsupport::FindOnPath("python3"), "-c",
                                  "import threading; t = threading.Thread(target=print); t.start(); t.join()"});
    EXPECT_EQ(threaded.signal_number, SIGSYS) << "the filter lets a thread through";
  }
  const std::vector<std::vector<std::string>> runs = {
      {"antenna_polar.dat", "a.png"}, {"antenna_polar.dat", "a.svg"}, {"antenna.dat", "b.png"},
      {"--width=3000", "--names=E,H", "antenna_polar.dat", "c.png"}, {"antenna_polar.dat", "a.html"}};
  for (const std::vector<std::string>& arguments : runs) {
    std::vector<std::string> run{PLOTSVG_PATH};
    run.insert(run.end(), arguments.begin(), arguments.end());
    RunResult r = RunTool(folder, NO_THREADS_PATH, run);
    EXPECT_EQ(r.signal_number, 0) << arguments.back();
    EXPECT_EQ(r.exit_code, 0) << arguments.back() << ": " << r.errors;
  }
}

// Under an address space limit (ulimit -v) from too small to start to
// enough, every format ends with 0 (the whole picture) or 1 and
// "out of memory" (nothing written), never by a signal.
TEST(Memory, AnyAddressSpaceLimitEndsWith0Or1) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit under an address space limit";
#endif
  TempFolder folder;
  // 60 curves of 4096 values: some 4 MB of points, whose arrays grow
  // while the file is read.
  folder.Write("in.dat", PlainFile(60, 4096, [](int c, int j) { return c + 10 * std::sin(j / 300.0); }));
  for (const char* output : {"out.svg", "out.png", "out.html"}) {
    int whole = 0, refused = 0;
    for (long long mib = 4; mib <= 160; mib += mib < 100 ? 3 : 12) {
      for (const char* earlier : {"out.svg", "out.png", "out.html"}) std::filesystem::remove(folder / earlier);
      RunOptions limit;
      limit.memory_limit = mib << 20;
      RunResult r = RunPlotsvg(folder, {"in.dat", output}, limit);
      const std::string why = std::string(output) + " under " + std::to_string(mib) + " MiB";
      EXPECT_EQ(r.signal_number, 0) << why;
      if (r.exit_code == 127) continue;  // not started: the loader found no room
      if (r.exit_code == 0) {
        ++whole;
        continue;
      }
      ++refused;
      EXPECT_EQ(r.exit_code, 1) << why << ": " << r.errors;
      EXPECT_NE(r.errors.find("out of memory"), std::string::npos) << why << ": " << r.errors;
      EXPECT_EQ(folder.Entries(), std::vector<std::string>{"in.dat"}) << why;
    }
    EXPECT_GT(whole, 0) << output << ": no limit let the run through";
    EXPECT_GT(refused, 0) << output << ": no limit made an allocation fail";
  }
}

// The README's pictures are what `make pictures` draws now: each committed
// picture against a fresh drawing, the same size and at most 0.5 % of the
// pixels apart by more than 16 of 255 (another machine's fonts may hint a
// glyph differently); a picture of the other orientation differs far more.
TEST(ReadmePictures, AreFreshDrawings) {
  TempFolder folder;
  RunResult r = RunTool(folder, "bash", {DRAW_PICTURES, RONDELAY_PATH, PLOTSVG_PATH, folder.path.string()});
  ASSERT_EQ(r.exit_code, 0) << r.output << r.errors;
  for (const char* name : {"antenna_polar.png", "antenna_polar_alt.png"}) {
    PngDifference d = ComparePngFiles(std::string(README_PICTURES) + "/" + name, folder / name, 16);
    ASSERT_TRUE(d.read) << name;
    EXPECT_EQ(d.width_a, d.width_b) << name << ": run make pictures";
    EXPECT_EQ(d.height_a, d.height_b) << name << ": run make pictures";
    EXPECT_LE(d.Fraction(), 0.005) << name << ": " << d.differing << " of " << d.pixels << "; run make pictures";
  }
  PngDifference other = ComparePngFiles(std::string(README_PICTURES) + "/antenna_polar.png",
                                        folder / "antenna_polar_alt.png", 16);
  EXPECT_TRUE(other.pixels == 0 || other.Fraction() > 0.02) << "the comparison tells the two orientations apart";
}

}  // namespace
}  // namespace plotsvg_test
