// The program's own cost of sending one record over the serial link within a run: open,
// configure and purge the port, write the frame, wait for it to leave, read the reply, close.
// Measured as CPU time of the sending thread against the substitute module on a pseudo-terminal, so
// the module's work and the waits are not counted. Run bench/compare-serial for the
// comparison with the record's time on a real line.

#include "ModuleOnCom1.h"
#include "module-sim/SerialModule.h"
#include "seriallink/ComPortRun.h"
#include "seriallink/PortCom.h"
#include "seriallink/SerialBootloader.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <stdlib.h>
#include <string>

namespace quelvar {
namespace {

// 82 characters: 34 data bytes at 0x1000.
const std::string kRecord =
    "S32700001000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F202197";

// The substitute module without its hook.
modulesim::SerialModuleConfig Quiet() {
    modulesim::SerialModuleConfig config;
    config.sendHook = false;
    config.keepRequestLog = false;
    return config;
}

void BM_SerialSendRecord(benchmark::State& state) {
    bench::ModuleOnCom1 module(Quiet());
    if (!module.Start(state))
        return;
    ComPortRun run(module.Com1()); // as in an upload: claimed at the first open only
    if (SerialSendRecord(run, 0, "S0030000FC", 1000) != REPLY_ACK) { // opens the module's buffer
        state.SkipWithError("the module did not take the header");
        return;
    }
    for (auto _ : state) {
        if (SerialSendRecord(run, 0, kRecord, 1000) != REPLY_ACK) {
            state.SkipWithError("the module did not acknowledge");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["frame_bytes"] = static_cast<double>(kRecord.size() + 2);
}

BENCHMARK(BM_SerialSendRecord)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// A run's first open of its port, once per run: the name resolved, the lock file taken,
// every process's open files looked through for another holder; then the port closed and
// the run ended (the lock file removed). Wall time: the scan waits on the kernel.
void BM_FirstOpenOfARun(benchmark::State& state) {
    bench::ModuleOnCom1 module(Quiet());
    if (!module.Start(state))
        return;
    for (auto _ : state) {
        ComPortRun run(module.Com1());
        CPortCom port(run);
        if (!port.Open(0, 1000)) {
            state.SkipWithError("the port did not open");
            break;
        }
        port.Close();
    }
}

BENCHMARK(BM_FirstOpenOfARun)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
} // namespace quelvar

BENCHMARK_MAIN();
