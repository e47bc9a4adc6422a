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

struct Comparison {
  int width_a = 0, height_a = 0, width_b = 0, height_b = 0;
  int pixels = 0;
  double differing = 1;
};

Comparison Compare(const TempFolder& folder, const std::string& a, const std::string& b) {
  RunResult r = RunTool(folder, "python3", {PLOTSVG_PNG_COMPARE, a, b, "100"});
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  Comparison c;
  std::istringstream in(r.output);
  in >> c.width_a >> c.height_a >> c.width_b >> c.height_b >> c.pixels >> c.differing;
  return c;
}

TEST(BrowserRendering, ChromiumDrawsTheDemoAsRsvgDoes) {
  if (!OnPath("chromium")) {
    GTEST_SKIP() << "chromium is not installed (Debian package chromium, which `make test` installs when "
                    "the package source is reachable): the browser comparison is skipped";
  }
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

  RunOptions bounded;
  bounded.time_limit_seconds = 90;
  r = RunTool(folder, "chromium",
              {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--hide-scrollbars", "--force-device-scale-factor=1", "--user-data-dir=" + (folder / "profile"),
               "--screenshot=" + (folder / "chromium.png"),
               "--window-size=" + std::to_string(width) + "," + std::to_string(height),
               "file://" + (folder / "antenna_polar.svg")},
              bounded);
  ASSERT_FALSE(r.timed_out) << "chromium did not end within 90 s";
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  ASSERT_TRUE(folder.Exists("chromium.png")) << r.errors;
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

}  // namespace
}  // namespace plotsvg_test
