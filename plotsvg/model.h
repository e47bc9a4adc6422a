// What plotsvg reads from a plot or scatter plot file: the titles, the
// curves with their points and styles, and the labels. Everything lives in
// growable arrays whose size follows the input (about a third of the file's
// size for a scatter file); an allocation that fails is reported, never
// thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "plotfile/scatter.h"
#include "textnum/shorttext.h"

namespace plotsvg {

// A growable array of plain records (realloc-based, doubling). Push returns
// false when memory runs out and leaves the array as it was.
template <typename T>
struct PodArray {
  static_assert(std::is_trivially_copyable_v<T>, "PodArray holds plain records only");

  T* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;

  PodArray() = default;
  PodArray(const PodArray&) = delete;
  PodArray& operator=(const PodArray&) = delete;
  ~PodArray() { std::free(data); }

  bool Push(const T& value) {
    if (size == capacity) {
      std::size_t grown = capacity == 0 ? 64 : capacity * 2;
      if (grown > SIZE_MAX / sizeof(T)) return false;
      void* moved = std::realloc(data, grown * sizeof(T));
      if (moved == nullptr) return false;
      data = static_cast<T*>(moved);
      capacity = grown;
    }
    data[size++] = value;
    return true;
  }
  bool Append(const T* items, std::size_t n) {
    if (n > SIZE_MAX / sizeof(T) - size) return false;
    if (size + n > capacity) {
      std::size_t grown = capacity == 0 ? 64 : capacity;
      while (grown < size + n) grown = grown > SIZE_MAX / 2 / sizeof(T) ? size + n : grown * 2;
      void* moved = std::realloc(data, grown * sizeof(T));
      if (moved == nullptr) return false;
      data = static_cast<T*>(moved);
      capacity = grown;
    }
    if (n != 0) std::memcpy(data + size, items, n * sizeof(T));
    size += n;
    return true;
  }
  void Clear() { size = 0; }
  T& operator[](std::size_t i) { return data[i]; }
  const T& operator[](std::size_t i) const { return data[i]; }
};

struct Point {
  double x;
  double y;
};

// kData: a curve of the data (coloured, dash pattern from its "dotted" line).
// kGrid: a grid curve drawn with a style block ("-2" / "-3"): the thin spokes
//        and the circles. kAxis: a grid curve without a style block: the
//        spokes at 0, 90, 180 and 270 degrees, drawn a little darker.
enum class CurveKind : std::uint8_t { kData, kGrid, kAxis };

inline constexpr int kSolid = plotfile::kSolidPattern;  // the "dotted" value of a solid line

struct Curve {
  std::size_t first = 0;   // index of its first point in Plot::points
  std::size_t count = 0;   // number of points
  CurveKind kind = CurveKind::kData;
  std::uint8_t dotted = kSolid;
  std::uint32_t data_index = 0;  // 0-based among the data curves (colour)
  // The labels of its label blocks: Plot::labels[first_label] and the
  // label_count after it (grid curves of a scatter file; none otherwise).
  std::size_t first_label = 0;
  std::size_t label_count = 0;
};

// A label: a header label (-4 block) or a grid label (-1 block of a curve).
// The text is kept in Plot::text_pool.
struct Label {
  double x = 0;
  double y = 0;
  std::size_t text_offset = 0;
  std::uint8_t text_length = 0;
  bool grid = false;
};

struct Plot {
  bool scatter = false;         // scatter plot file; false: plain plot file
  bool has_titles = false;
  textnum::ShortText title1;
  textnum::ShortText title2;
  std::int32_t line_count = 0;  // as the header gives them
  std::int32_t point_count = 0;
  PodArray<Point> points;
  PodArray<Curve> curves;
  PodArray<Label> labels;
  PodArray<char> text_pool;

  std::string_view LabelText(const Label& label) const {
    return std::string_view(text_pool.data + label.text_offset, label.text_length);
  }
  void Clear() {
    scatter = false;
    has_titles = false;
    title1.Clear();
    title2.Clear();
    line_count = 0;
    point_count = 0;
    points.Clear();
    curves.Clear();
    labels.Clear();
    text_pool.Clear();
  }
};

}  // namespace plotsvg
