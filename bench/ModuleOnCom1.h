#pragma once

#include "module-sim/SerialModule.h"
#include "seriallink/SerialSettings.h"

#include <benchmark/benchmark.h>
#include <string>

namespace quelvar::bench {

// The substitute module's bootloader on a pseudo-terminal, and a resolver that finds it as
// COM1.
class ModuleOnCom1 {
public:
    explicit ModuleOnCom1(modulesim::SerialModuleConfig config) : m_module(std::move(config)) {}

    // False, the benchmark skipped with the reason, when it cannot start.
    bool Start(benchmark::State& state) {
        std::string error;
        if (!m_module.Start(error)) {
            state.SkipWithError(error.c_str());
            return false;
        }
        return true;
    }

    ComPortResolver Com1() const {
        return [device = m_module.GetSlavePath()](int number) {
            return number == 1 ? device : std::string();
        };
    }

private:
    modulesim::SerialModule m_module;
};

} // namespace quelvar::bench
