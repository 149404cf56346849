#pragma once

#include "module-sim/Fault.h"
#include "module-sim/ModuleBehaviour.h"
#include "module-sim/StopRequest.h"

#include <cstdio>
#include <string>

namespace quelvar::modulesim {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// One line on the standard output, out at once: scripts wait for them.
void PrintLine(const std::string& line);

// "flash window 0x00000000..0xFFFFFFFF, flash delay 500 ms"
std::string WindowText(const ModuleConfig& behaviour);

// Runs the module until the user stops the program, printing its events; `where` says
// where it serves once started. The program's exit code.
template <typename Module, typename Config, typename Where>
int RunUntilStopped(Config config, Where where) {
    StopRequest stop; // before the module's thread starts
    config.onEvent = PrintLine;
    const ModuleConfig behaviour = config.module;
    Module module(std::move(config));
    std::string error;
    if (!module.Start(error)) {
        std::fprintf(stderr, "quelvar-module-sim: %s\n", error.c_str());
        return kExitFailure;
    }

    PrintLine("quelvar-module-sim: " + where(module) + ", " + WindowText(behaviour));
    for (const Fault& fault : behaviour.faults)
        PrintLine("fault " + FaultText(fault));

    stop.Wait();
    module.Stop();
    PrintLine("quelvar-module-sim: stopped");
    return 0;
}

} // namespace quelvar::modulesim
