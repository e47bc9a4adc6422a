// The demo's conversion, as `make demo` runs it: the bundled example copied
// into a folder and converted there by rondelay into antenna_polar.dat.
#pragma once

#include <filesystem>

#include "run_plotsvg.h"

namespace plotsvg_test {

//   folder/antenna.dat (the example) -> folder/antenna_polar.dat; rondelay's run
inline RunResult ConvertTheDemo(TempFolder& folder) {
  std::filesystem::copy_file(PLOTSVG_EXAMPLE, folder / "antenna.dat");
  return RunTool(folder, RONDELAY_PATH, {"antenna.dat", "antenna_polar.dat", "0", "-40", "4", "10", "0", "360"});
}

}  // namespace plotsvg_test
