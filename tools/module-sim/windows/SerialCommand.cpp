#include "module-sim/SerialCommand.h"

#include "module-sim/ModuleRun.h"

namespace quelvar::modulesim {

// The line is a pseudo-terminal pair, which Windows does not have.
int RunSerial(SerialModuleConfig) {
    std::fputs("quelvar-module-sim: serial needs a pseudo-terminal, a Linux feature: on "
               "Windows, run the module over the network (quelvar-module-sim udp)\n",
               stderr);
    return kExitFailure;
}

} // namespace quelvar::modulesim
