#pragma once

#include "module-sim/SerialModule.h"

namespace quelvar::modulesim {

// quelvar-module-sim serial: the bootloader on a pseudo-terminal until the user stops the
// program. The program's exit code. One implementation per system.
int RunSerial(SerialModuleConfig config);

} // namespace quelvar::modulesim
