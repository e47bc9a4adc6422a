// A plot file reader that includes the console: it compiles only in a
// target that links platform (see CMakeLists.txt).
#include "platform/console.h"
#include "plotfile/header.h"

bool ConsoleAndPlotFile() { return platform::StdinIsTerminal(); }
