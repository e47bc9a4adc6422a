// rondelay: converts a plot file into a scatter plot file that draws its
// curves as a polar plot.
#include "conkit/conkit.h"
#include "rondelay/console_choices.h"
#include "rondelay/rondelay.h"
#include "runtime/startup.h"
#include "runtime/termination.h"

int main(int argc, char** argv) {
  // The run's pending I/O error and stop, for the console and both files.
  static runtime::IoState io;
  // The converter unmasks invalid operation, division by zero and overflow:
  // they end the run with run-time errors 207, 200 and 205.
  runtime::StartProgram(argc, argv, io, true, true, rondelay::kOptions);
  conkit::InstallInterruptMenu(rondelay::kInterruptMenu);
  runtime::EndRun(rondelay::RunConverter(io));
}
