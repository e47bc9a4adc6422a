// The demo's picture in a real browser: headless Chromium's screenshot of the
// SVG against rsvg-convert's rendering of the same file. Both must have the
// picture's size and, scaled down to 100 px wide, differ in few pixels: the
// text halos (paint-order), dash patterns, curves and grid must come out
// alike; only the glyphs of the fonts may differ a little.
//
// Chromium (Debian package chromium) is a test-only tool that `make test`
// installs when it can; where it is absent the test is skipped. It runs
// without network, with a fresh profile, and is killed after 90 s.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demo.h"
#include "png_diff.h"
#include "run_plotsvg.h"
#include "svg_check.h"

namespace plotsvg_test {
namespace {

// The fraction of differing pixels (of 100 x 108) allowed. Where both
// renderers draw with DejaVu Sans no pixel differs by more than 16 of 255;
// a picture without its dash patterns differs in 0.013, text whose halo is
// painted over its fill (no paint-order) in 0.029; the bound lets fonts
// hint differently.
constexpr double kMostDiffering = 0.01;
// The pixel tolerance of the comparison at full size (of 255).
constexpr int kPngTolerance = 16;

// Headless Chromium's screenshot of folder/svg_name (a picture of width x
// height px) into folder/png_name.
::testing::AssertionResult Screenshot(const TempFolder& folder, const std::string& svg_name, int width,
                                      int height, const std::string& png_name) {
  RunOptions bounded;
  bounded.time_limit_seconds = 90;
  RunResult r = RunTool(folder, "chromium",
                        {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--hide-scrollbars", "--force-device-scale-factor=1",
                         "--user-data-dir=" + (folder / "profile"), "--screenshot=" + (folder / png_name),
                         "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                         "file://" + (folder / svg_name)},
                        bounded);
  if (r.timed_out) return ::testing::AssertionFailure() << "chromium did not end within 90 s";
  if (r.exit_code != 0 || !folder.Exists(png_name)) {
    return ::testing::AssertionFailure() << "chromium: exit " << r.exit_code << ": " << r.errors;
  }
  return ::testing::AssertionSuccess();
}

constexpr const char* kNoChromium =
    "chromium is not installed (Debian package chromium, which `make test` installs when the package source "
    "is reachable): the browser comparison is skipped";

TEST(BrowserRendering, ChromiumDrawsTheDemoAsRsvgDoes) {
  if (!OnPath("chromium")) GTEST_SKIP() << kNoChromium;
  ASSERT_TRUE(HaveTool("rsvg-convert", "librsvg2-bin"));
  ASSERT_TRUE(HaveTool("python3", "python3"));
  TempFolder folder;
  RunResult r = ConvertTheDemo(folder);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  r = RunPlotsvg(folder, {"antenna_polar.dat"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  std::string svg = folder.Read("antenna_polar.svg");
  SvgPoint box = ViewBoxSize(svg);
  const int width = static_cast<int>(box.x), height = static_cast<int>(box.y);
  ASSERT_GT(width, 100);
  ASSERT_TRUE(Screenshot(folder, "antenna_polar.svg", width, height, "chromium.png"));
  r = RunTool(folder, "rsvg-convert", {"-b", "white", "antenna_polar.svg", "-o", "rsvg.png"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;

  Comparison c = Compare(folder, "chromium.png", "rsvg.png");
  EXPECT_EQ(c.width_a, width);
  EXPECT_EQ(c.height_a, height);
  ASSERT_EQ(c.width_b, c.width_a) << "same size";
  ASSERT_EQ(c.height_b, c.height_a) << "same size";
  EXPECT_EQ(c.pixels, 100 * ((height * 100 + width / 2) / width)) << "scaled to 100 px wide";
  EXPECT_LT(c.differing, kMostDiffering);

  // The comparison sees a fault of the kind it guards against: the same
  // picture without its dash patterns.
  std::string undashed = svg;
  for (std::size_t at; (at = undashed.find(" stroke-dasharray=\"")) != std::string::npos;) {
    undashed.erase(at, undashed.find('"', undashed.find('"', at) + 1) + 1 - at);
  }
  ASSERT_NE(undashed, svg);
  folder.Write("undashed.svg", undashed);
  r = RunTool(folder, "rsvg-convert", {"-b", "white", "undashed.svg", "-o", "undashed.png"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_GT(Compare(folder, "chromium.png", "undashed.png").differing, kMostDiffering);
}

// plotsvg's own PNG of the demo (drawn at the SVG's size) against
// Chromium's screenshot of its SVG, pixel by pixel at full size: at most
// 2.2 % of the pixels have a channel apart by more than 16 of 255: the
// bound lets the glyphs of cairo's own text and the edges of its fast
// rasterizer differ a little, and catches a picture drawn without
// antialiasing.
constexpr double kMostDifferingAtFullSize = 0.022;
TEST(BrowserRendering, ChromiumDrawsTheDemoAsThePngShowsIt) {
  if (!OnPath("chromium")) GTEST_SKIP() << kNoChromium;
  ASSERT_TRUE(HaveTool("rsvg-convert", "librsvg2-bin"));
  TempFolder folder;
  ASSERT_EQ(ConvertTheDemo(folder).exit_code, 0);
  RunResult r = RunPlotsvg(folder, {"antenna_polar.dat"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  std::string svg = folder.Read("antenna_polar.svg");
  SvgPoint box = ViewBoxSize(svg);
  const int width = static_cast<int>(box.x), height = static_cast<int>(box.y);
  r = RunPlotsvg(folder, {"antenna_polar.dat", "antenna_polar.png", "--width=" + std::to_string(width)});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  ASSERT_TRUE(Screenshot(folder, "antenna_polar.svg", width, height, "chromium.png"));
  PngDifference d = ComparePngFiles(folder / "chromium.png", folder / "antenna_polar.png", kPngTolerance);
  ASSERT_TRUE(d.read);
  EXPECT_EQ(d.width_b, width);
  EXPECT_EQ(d.height_b, height);
  ASSERT_EQ(d.width_a, d.width_b) << "same size";
  ASSERT_EQ(d.height_a, d.height_b) << "same size";
  EXPECT_LE(d.Fraction(), kMostDifferingAtFullSize) << d.differing << " of " << d.pixels;

  // The comparison sees a fault of the kind it guards against: the picture
  // drawn without antialiasing.
  std::string crisp = svg;
  crisp.insert(crisp.find("<svg ") + 5, "shape-rendering=\"crispEdges\" text-rendering=\"optimizeSpeed\" ");
  folder.Write("crisp.svg", crisp);
  r = RunTool(folder, "rsvg-convert", {"-b", "white", "crisp.svg", "-o", "crisp.png"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  const double crisp_fraction = ComparePngFiles(folder / "chromium.png", folder / "crisp.png", kPngTolerance).Fraction();
  EXPECT_GT(crisp_fraction, kMostDifferingAtFullSize + 0.005) << crisp_fraction;
}

}  // namespace
}  // namespace plotsvg_test
