// The bytes of a file of tests/plotsvg/fixtures (PLOTSVG_FIXTURES names the
// folder); a file that cannot be read fails the test.
#pragma once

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

}  // namespace plotsvg_test
