/*
 * Runs the serial module until it is stopped and words the line that describes it.
 */
#include "module-sim/SerialCommand.h"

#include "module-sim/ModuleRun.h"

namespace quelvar::modulesim {

int RunSerial(SerialModuleConfig config) {
    // Both numbers are copied into the lambda because config is moved away below; the paths come
    // from the module itself.
    const auto where = [hookIntervalMs = config.hookIntervalMs,
                        baud = config.lineRateBaud](const SerialModule& module) {
        std::string slave = module.GetSlavePath();
        if (!module.GetLinkPath().empty())
            slave += " (link " + module.GetLinkPath() + ")";
        std::string text =
            "serial line on " + slave + ", hook every " + std::to_string(hookIntervalMs) + " ms";
        if (baud != 0)
            text += ", line rate " + std::to_string(baud) + " bit/s";
        return text;
    };
    return RunUntilStopped<SerialModule>(std::move(config), where);
}

} // namespace quelvar::modulesim
