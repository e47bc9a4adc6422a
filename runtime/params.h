// The command-line parameters: the argv elements after the program name,
// each cut at 255 characters.
#pragma once

#include <cstddef>

#include "textnum/shorttext.h"

namespace runtime {

void SetParameters(int argc, char** argv);
int ParameterCount();
// Parameter n (from 1); the empty text when there are fewer than n.
textnum::ShortText ParameterText(int n);
// The whole length of parameter n, before any cut; 0 when there are fewer
// than n. A caller that must not use a cut parameter tells it by this.
//   "data" -> 4     300 letters -> 300 (ParameterText holds the first 255)
std::size_t ParameterLength(int n);

}  // namespace runtime
