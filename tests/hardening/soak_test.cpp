// Soak: 500 generated plot files of random shapes (every header block, marker
// lines, empty lines, text around the numbers, all output types, /alt,
// closed and open sweeps, 0 to 6 circles) converted by rondelay, each output
// checked for its structure: the header as written, the adjusted counts,
// every curve block with its point count and 23-character coordinate lines,
// and the grid's 396 spoke lines and 731 lines per circle. The generator's
// seed is fixed, so a failing file is made again by its number.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ptydriver.h"

namespace {

const std::regex kCoordinate(R"([ -]\d\.\d{14}E[+-]\d{4})");

struct Shape {
  std::string plot;                   // the input file
  std::vector<std::string> header;    // the output header lines expected ("" = a real)
  std::vector<std::string> args;
  int curves = 0, points = 0, circles = 0;
  bool closed = false;
};

class Generator {
 public:
  explicit Generator(unsigned seed) : random_(seed) {}

  Shape Make() {
    Shape s;
    const int type = Pick(0, 3);
    const bool alt = Pick(0, 1) == 1;
    s.closed = Pick(0, 2) != 0;
    s.circles = Pick(0, 6);
    s.curves = Pick(1, 4);
    s.points = Pick(2, 40);
    // A number line may follow empty lines and carry words after its number.
    auto number_line = [&](const std::string& n) {
      std::string line;
      if (Pick(0, 4) == 0) line += "\r\n";
      line += (Pick(0, 3) == 0 ? "  " : "") + n + (Pick(0, 3) == 0 ? " items" : "");
      return line + "\r\n";
    };
    auto real_text = [&]() { return std::to_string(Pick(-5000, 5000)) + "." + std::to_string(Pick(0, 99)); };
    if (Pick(0, 1)) {
      const std::string title = "Title of run " + std::to_string(Pick(0, 999));
      s.plot += number_line("-1") + title + "\r\n\r\n";  // the second title is empty
      s.header.insert(s.header.end(), {"-1", title, "<empty>"});
    }
    if (Pick(0, 1)) {
      const int icons = Pick(0, 16);
      s.plot += number_line("-2") + number_line(std::to_string(icons));
      s.header.insert(s.header.end(), {"-2", std::to_string(icons)});
      for (int i = 0; i < icons; ++i) {
        std::string icon = "icon " + std::to_string(i) + " style " + std::to_string(Pick(0, 9));
        s.plot += icon + "\r\n";
        s.header.push_back(icon);
      }
    }
    if (Pick(0, 1)) {
      s.plot += number_line("-3");
      s.header.push_back("-3");
      for (int i = 0; i < 4; ++i) {
        s.plot += number_line(real_text());
        s.header.push_back("");
      }
    }
    if (Pick(0, 1)) {
      const int labels = Pick(0, 25);
      s.plot += number_line("-4") + number_line(std::to_string(labels));
      // A block of no labels is read but not written.
      if (labels > 0) s.header.insert(s.header.end(), {"-4", std::to_string(labels)});
      for (int i = 0; i < labels; ++i) {
        std::string text = "label " + std::to_string(i);
        s.plot += number_line(real_text()) + number_line(real_text()) + text + "\r\n";
        s.header.insert(s.header.end(), {"", "", text});
      }
    }
    if (Pick(0, 1)) {  // read past, never written
      s.plot += number_line("-5") + "anything\r\n\r\n-4\r\nend of skipped block\r\n";
    }
    s.plot += number_line(std::to_string(s.curves)) + number_line(std::to_string(s.points));
    s.header.push_back(std::to_string(s.curves + 36 + s.circles));
    s.header.push_back(std::to_string(s.points + (s.closed ? 1 : 0)));

    for (int c = 0; c < s.curves; ++c) {
      for (int j = 0; j < s.points; ++j) {
        for (int m = Pick(-4, 2); m > 0; --m) s.plot += Pick(0, 1) ? "B\r\n" : "d marker\r\n";
        s.plot += ValueLine(type) + "\r\n";
      }
    }
    const double min = -Pick(0, 40);
    const std::string step = std::to_string(Pick(1, 20));
    const char* sweeps[][2] = {{"0", "360"}, {"-180", "180"}, {"0", "180"}, {"30", "300"}};
    const auto& sweep = sweeps[s.closed ? Pick(0, 1) : Pick(2, 3)];
    s.args = {"in", "out", std::to_string(type), std::to_string(static_cast<int>(min)),
              std::to_string(s.circles), step, sweep[0], sweep[1]};
    if (alt) s.args.push_back("/alt");
    return s;
  }

 private:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // A value line in one of the spellings a plot file holds. The decibel x20
  // type takes logarithms of every value: no zeros or negatives there.
  std::string ValueLine(int type) {
    const bool positive_only = type == 2;
    const int spelling = Pick(0, 6);
    const std::string v = std::to_string(Pick(1, 900)) + "." + std::to_string(Pick(0, 9));
    switch (spelling) {
      case 0: return v;
      case 1: return "value = " + v + " dB";
      case 2: return "." + std::to_string(Pick(1, 99));
      case 3: return std::to_string(Pick(1, 9)) + ".";
      case 4: return std::to_string(Pick(1, 9)) + "e1";
      case 5: return positive_only ? v : "-" + v;
      default: return positive_only ? v : "";  // an empty line is the value 0
    }
  }

  std::mt19937 random_;
};

std::vector<std::string> Lines(const std::string& bytes, bool* whole) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  *whole = true;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) {
      *whole = false;
      break;
    }
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

bool IsCoordinate(const std::string& line) { return line.size() == 23 && std::regex_match(line, kCoordinate); }

// Checks one conversion; gives a description of the first fault, or "".
std::string CheckOutput(const Shape& s, const std::string& bytes) {
  bool whole = false;
  const std::vector<std::string> lines = Lines(bytes, &whole);
  if (!whole) return "a last line without CR LF";
  std::size_t at = 0;
  for (const std::string& expected : s.header) {
    if (at >= lines.size()) return "the header is cut short";
    const std::string& line = lines[at++];
    if (expected.empty() ? !IsCoordinate(line) : line != (expected == "<empty>" ? "" : expected))
      return "header line " + std::to_string(at) + " is [" + line + "], expected [" + expected + "]";
  }
  const std::size_t m = static_cast<std::size_t>(s.points + (s.closed ? 1 : 0));
  for (int c = 1; c <= s.curves; ++c) {
    const std::string where = "curve " + std::to_string(c);
    if (c > 1) {
      if (at + 4 > lines.size() || lines[at] != std::to_string(m)) return where + ": no point count line";
      at += 1;
    }
    if (at + 2 > lines.size() || lines[at] != "y" || lines[at + 1] != "n") return where + ": no y/n lines";
    at += c > 1 ? 3 : 2;  // curves 2 and up carry a line style
    for (std::size_t k = 0; k < 2 * m; ++k, ++at) {
      if (at >= lines.size() || !IsCoordinate(lines[at])) return where + ": coordinate line " + std::to_string(k + 1);
    }
  }
  // The grid: 36 spokes (396 lines, 168 of them coordinates: 72 points and
  // 12 label positions) and 731 lines per circle (361 points and a label).
  const std::size_t grid = lines.size() - at;
  if (grid != 396 + 731 * static_cast<std::size_t>(s.circles)) return "the grid has " + std::to_string(grid) + " lines";
  std::size_t coordinates = 0;
  for (; at < lines.size(); ++at) coordinates += IsCoordinate(lines[at]) ? 1 : 0;
  if (coordinates != 168 + 724 * static_cast<std::size_t>(s.circles))
    return "the grid has " + std::to_string(coordinates) + " coordinate lines";
  return "";
}

TEST(Soak, FiveHundredGeneratedPlotFilesConvertToWellFormedOutput) {
  constexpr unsigned kSeed = 20240601;
  Generator generator(kSeed);
  ptydriver::TempDir dir;
  for (int n = 1; n <= 500; ++n) {
    const Shape s = generator.Make();
    dir.WriteFile("in.dat", s.plot);
    std::remove((dir.path() + "/out.dat").c_str());
    ptydriver::PipedResult r = ptydriver::RunPiped(RONDELAY_PATH, ptydriver::LaunchOptions().Args(s.args).Cwd(dir.path()), "");
    std::string args;
    for (const std::string& a : s.args) args += " " + a;
    ASSERT_EQ(r.status.code, 0) << "file " << n << " (seed " << kSeed << "), rondelay" << args << "\n" << r.output;
    ASSERT_EQ(r.output, "") << "file " << n;
    std::ifstream out(dir.path() + "/out.dat", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    const std::string fault = CheckOutput(s, bytes);
    ASSERT_EQ(fault, "") << "file " << n << " (seed " << kSeed << "), rondelay" << args;
  }
}

}  // namespace
