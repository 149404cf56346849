#pragma once

#include "module-sim/SerialModule.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string>

namespace quelvar::bench {

// The substitute module's bootloader on a pseudo-terminal, standing for COM1 while it
// lives.
class ModuleOnCom1 {
public:
    explicit ModuleOnCom1(modulesim::SerialModuleConfig config) : m_module(std::move(config)) {}
    ~ModuleOnCom1() { ::unsetenv("QUELVAR_COM1"); }
    ModuleOnCom1(const ModuleOnCom1&) = delete;
    ModuleOnCom1& operator=(const ModuleOnCom1&) = delete;

    // False, the benchmark skipped with the reason, when it cannot start.
    bool Start(benchmark::State& state) {
        std::string error;
        if (!m_module.Start(error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        ::setenv("QUELVAR_COM1", m_module.GetSlavePath().c_str(), 1);
        return true;
    }

private:
    modulesim::SerialModule m_module;
};

} // namespace quelvar::bench
