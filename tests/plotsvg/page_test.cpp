// The interactive page as a file: how it is chosen, that it is the SVG
// picture with a few kilobytes around it and asks for nothing outside
// itself, and the reading of a scatter plot's grid that its script uses.
// What the page does in a browser: page/page_test.js.
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.h"
#include "run_plotsvg.h"

namespace plotsvg_test {
namespace {

// What the page adds to the picture: its head, style, help line, reading
// and script. A page that carried the points a second time would pass it
// on any file of some size.
constexpr std::size_t kMostAdded = 64 * 1024;

void Draw(const TempFolder& folder, const std::vector<std::string>& arguments) {
  RunResult r = RunPlotsvg(folder, arguments);
  EXPECT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_EQ(r.output + r.errors, "");
}

bool IsPage(const std::string& bytes) { return bytes.rfind("<!DOCTYPE html>\n", 0) == 0; }

// The SVG picture inside a page, from "<svg" to "</svg>\n".
std::string PictureOf(const std::string& page) {
  std::size_t start = page.find("<svg ");
  std::size_t end = page.find("</svg>\n");
  if (start == std::string::npos || end == std::string::npos) return "";
  return page.substr(start, end + 7 - start);
}

TEST(HtmlPage, KindFromTheNameOrTheOption) {
  struct Case {
    const char* why;
    std::vector<std::string> arguments;
    const char* written;
  } cases[] = {
      {"a name ending in .html", {"in.dat", "out.html"}, "out.html"},
      {"in any case", {"in.dat", "OUT.Html"}, "OUT.Html"},
      {"--format=html whatever the name", {"--format=html", "in.dat", "out.svg"}, "out.svg"},
      {"the default name with --format=html", {"in.dat", "--format=html"}, "in.html"},
      {"a name that only ends in html", {"in.dat", "outhtml"}, nullptr},
      {"--format=svg whatever the name", {"--format=svg", "in.dat", "out.html"}, nullptr},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", Fixture("lobes_polar.dat"));
    Draw(folder, c.arguments);
    ASSERT_EQ(folder.Entries().size(), 2u) << c.why << ": in.dat and the picture, no temporary file";
    const std::string written = folder.Read(c.written != nullptr ? c.written : c.arguments.back());
    EXPECT_EQ(IsPage(written), c.written != nullptr) << c.why;
  }
  // Standard output takes the page too.
  TempFolder folder;
  folder.Write("in.dat", Fixture("lobes.dat"));
  RunResult r = RunPlotsvg(folder, {"--format=html", "in.dat", "-"});
  ASSERT_EQ(r.exit_code, 0) << r.errors;
  EXPECT_TRUE(IsPage(r.output));
  EXPECT_TRUE(r.output.size() > 1000 && r.output.compare(r.output.size() - 8, 8, "</html>\n") == 0);
}

// The page is the picture as the SVG file has it (its XML declaration
// aside), with the same title, and refers to nothing outside itself.
TEST(HtmlPage, HoldsThePictureAndNothingFromOutside) {
  for (const char* fixture : {"lobes_polar.dat", "lobes.dat"}) {
    TempFolder folder;
    folder.Write("in.dat", Fixture(fixture));
    Draw(folder, {"in.dat", "out.svg"});
    Draw(folder, {"in.dat", "out.html"});
    const std::string svg = folder.Read("out.svg"), page = folder.Read("out.html");
    ASSERT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
    EXPECT_EQ(PictureOf(page), svg.substr(svg.find("<svg "))) << fixture;
    EXPECT_EQ(page.find("<?xml"), std::string::npos) << fixture;

    std::smatch title;
    ASSERT_TRUE(std::regex_search(svg, title, std::regex("<title>([^<]*)</title>")));
    EXPECT_NE(page.find("<title>" + title[1].str() + "</title>\n<style>"), std::string::npos) << fixture;

    // Only the inline style and script may load; no address but the SVG
    // namespace; no attribute that loads something.
    EXPECT_NE(page.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                        "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">"),
              std::string::npos);
    std::string rest = page;
    for (std::size_t at; (at = rest.find("http://www.w3.org/2000/svg")) != std::string::npos;) rest.erase(at, 26);
    for (const char* outside : {"http:", "https:", "//", "src=", "href=", "url(", "@import"}) {
      std::size_t at = rest.find(outside);
      // "//" starts the script's comments: only at a line's start.
      while (at != std::string::npos && std::string(outside) == "//" &&
             (at == 0 || rest[at - 1] == '\n' || rest[at - 1] == ' ')) {
        at = rest.find(outside, at + 1);
      }
      EXPECT_EQ(at, std::string::npos) << fixture << ": " << outside << " in \"" << rest.substr(at, 60) << "\"";
    }
    for (const char* piece : {"id=\"readout\"", "id=\"keys\"", "id=\"plot-reading\"", "</script>\n</body>\n</html>\n"}) {
      EXPECT_NE(page.find(piece), std::string::npos) << fixture << ": " << piece;
    }
  }
}

// The page's size: the picture and a fixed amount, however many points
// (the points are read back from the picture, never written twice).
TEST(HtmlPage, IsThePictureAndAFewKilobytes) {
  TempFolder folder;
  // 200 curves of 1000 values that wander, so that few points are left out.
  std::string text = "200\r\n1000\r\n";
  unsigned state = 12345;
  for (int c = 0; c < 200; ++c) {
    double v = 0;
    for (int j = 0; j < 1000; ++j) {
      state = state * 1103515245u + 12345u;
      v += static_cast<double>((state >> 16) % 2001) / 1000.0 - 1.0;
      char line[32];
      std::snprintf(line, sizeof line, "%.3f\r\n", v);
      text += line;
    }
  }
  folder.Write("big.dat", text);
  Draw(folder, {"big.dat", "big.svg"});
  Draw(folder, {"big.dat", "big.html"});
  const std::size_t svg = folder.Read("big.svg").size(), page = folder.Read("big.html").size();
  ASSERT_GT(svg, 1000000u) << "a picture of some size";
  EXPECT_LE(page, svg + kMostAdded);
  EXPECT_LE(static_cast<double>(page), 1.3 * static_cast<double>(svg));
}

// The reading of the grid that the page's readout uses, from rondelay's own
// grids: where the centre is, which radius carries which value and where
// the angles start and which way they turn.
TEST(HtmlPage, ReadsTheGridOfRondelaysFiles) {
  struct Case {
    const char* why;
    std::vector<std::string> settings;  // rondelay's after the two names
    const char* reading;                 // the JSON after the frame
  } cases[] = {
      {"dB, four circles", {"0", "-40", "4", "10", "0", "360"},
       R"("centre":[0,0],"circles":true,"radius":[10,-30,1],"angle":[1,0])"},
      {"/alt: 0 up, clockwise", {"0", "-40", "4", "10", "0", "360", "/alt"},
       R"("centre":[0,0],"circles":true,"radius":[10,-30,1],"angle":[-1,90])"},
      {"one circle: a slope of 1", {"0", "5", "1", "2.5", "-90", "90"},
       R"("centre":[0,0],"circles":true,"radius":[2.5,7.5,1],"angle":[1,0])"},
      {"no circles: the spokes have no length", {"0", "0", "0", "10", "0", "360"},
       R"("centre":[0,0],"circles":false,"radius":[0,0,1],"angle":[1,0])"},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    folder.Write("in.dat", Fixture("lobes.dat"));
    std::vector<std::string> arguments = {"in.dat", "polar.dat"};
    arguments.insert(arguments.end(), c.settings.begin(), c.settings.end());
    RunResult r = RunTool(folder, RONDELAY_PATH, arguments);
    ASSERT_EQ(r.exit_code, 0) << c.why << ": " << r.output;
    Draw(folder, {"polar.dat", "polar.html"});
    std::smatch reading;
    const std::string page = folder.Read("polar.html");
    ASSERT_TRUE(std::regex_search(page, reading, std::regex(R"(id="plot-reading">\{"kind":"scatter","frame":\[[^\]]*\],(.*)\}</script>)")))
        << c.why;
    // The slope and the zero come out of the doubles within a few units of
    // their last place: compared to 12 digits.
    const std::string shown = reading[1].str();
    const std::regex pieces(R"(-?[0-9][0-9.e+-]*|[^0-9-]+)");
    std::string rounded;
    for (std::sregex_iterator it(shown.begin(), shown.end(), pieces), end;
         it != end; ++it) {
      std::string piece = it->str();
      if (piece[0] == '-' || (piece[0] >= '0' && piece[0] <= '9')) {
        char text[40];
        std::snprintf(text, sizeof text, "%.12g", std::stod(piece) + 0.0);
        piece = text;
        if (piece == "-0") piece = "0";
      }
      rounded += piece;
    }
    EXPECT_EQ(rounded, c.reading) << c.why << ": " << shown;
  }
}

}  // namespace
}  // namespace plotsvg_test
