// The bytes of a file of tests/plotsvg/fixtures (PLOTSVG_FIXTURES names the
// folder); a file that cannot be read fails the test. Plot files made on
// the spot.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace plotsvg_test {

inline std::string Fixture(const std::string& name) {
  std::ifstream file(std::string(PLOTSVG_FIXTURES) + "/" + name, std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A plain plot file of `curves` curves of the values `values(c, j)`.
template <typename Values>
inline std::string PlainFile(int curves, int points, Values values) {
  std::string text = std::to_string(curves) + "\r\n" + std::to_string(points) + "\r\n";
  for (int c = 0; c < curves; ++c) {
    for (int j = 0; j < points; ++j) {
      char line[40];
      std::snprintf(line, sizeof line, "%.2f\r\n", static_cast<double>(values(c, j)));
      text += line;
    }
  }
  return text;
}

}  // namespace plotsvg_test
