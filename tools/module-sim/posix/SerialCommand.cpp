#include "module-sim/SerialCommand.h"

#include "module-sim/ModuleRun.h"

namespace quelvar::modulesim {

int RunSerial(SerialModuleConfig config) {
    const auto where = [hookIntervalMs = config.hookIntervalMs](const SerialModule& module) {
        std::string slave = module.GetSlavePath();
        if (!module.GetLinkPath().empty())
            slave += " (link " + module.GetLinkPath() + ")";
        return "serial line on " + slave + ", hook every " + std::to_string(hookIntervalMs) + " ms";
    };
    return RunUntilStopped<SerialModule>(std::move(config), where);
}

} // namespace quelvar::modulesim
