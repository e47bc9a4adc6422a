// The 16-bit count rule: a number read as 32 bits into a 16-bit signed
// variable (a plot file's icon and label counts, a program's integer
// parameters) keeps its low 16 bits, read as signed.
#pragma once

#include <cstdint>

namespace textnum {

//   70000 -> 4464     65537 -> 1     -40000 -> 25536     40000 -> -25536
//   -1 -> -1          32767 -> 32767 (the largest)       32768 -> -32768
constexpr std::int16_t Low16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(value)));
}

}  // namespace textnum
