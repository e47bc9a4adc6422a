// The command-line parameters: the argv elements after the program name,
// each cut at 255 characters.
#pragma once

#include "textnum/shorttext.h"

namespace textnum {

void SetParameters(int argc, char** argv);
int ParameterCount();
// Parameter n (from 1); the empty text when there are fewer than n.
ShortText ParameterText(int n);

}  // namespace textnum
