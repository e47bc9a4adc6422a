// The plot file "flags": the negative numbers that open an optional block,
// each on a line of its own, written as plain integers ("-1").
#pragma once

#include <cstdint>

namespace plotfile {

// The header's optional blocks, at most once each and only in this order.
enum class BlockFlag : std::int32_t {
  kTitles = -1,   // two title lines
  kIcons = -2,    // an icon count, then that many icon lines
  kValues = -3,   // four reals
  kLabels = -4,   // a label count, then x, y and text of each label
  kSkipped = -5,  // lines up to one beginning with E or e; never written
};

// The blocks of a scatter curve's head: the same numbers, meaning the
// curve's own label and line style.
enum class CurveBlock : std::int32_t {
  kLabel = -1,       // the label's x and y lines, then its text line
  kStyle = -2,       // a style line alone
  kStyleValue = -3,  // a style line followed by its value line
};

constexpr std::int32_t FlagNumber(BlockFlag flag) { return static_cast<std::int32_t>(flag); }
constexpr std::int32_t FlagNumber(CurveBlock flag) { return static_cast<std::int32_t>(flag); }

}  // namespace plotfile
