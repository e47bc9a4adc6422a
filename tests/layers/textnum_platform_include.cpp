// Number text that reads the floating-point state: textnum links nothing of
// the project, so the include of platform/fpu.h is not found in a target
// that links textnum alone (see CMakeLists.txt).
#include "platform/fpu.h"
#include "textnum/format.h"

void NumberTextInAMaskedSection() { platform::MaskedFpSection masked; }
