// The cost of one exchange with the module on loopback: our exchange (a fresh socket bound,
// connected, one request, one reply, closed) against a reference that does the same
// stop-and-wait on one socket kept open for the whole run. Both talk to the substitute
// module in this process. Run bench/compare-exchange for the ratio.

#include "firmware/UploadRecords.h"
#include "module-sim/UdpModule.h"
#include "netlink/NetworkCommands.h"
#include "posix/UniqueFd.h"

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/socket.h>

namespace quelvar {
namespace {

// One data record of 16 bytes at address 0; the module takes it again and again.
const std::string kRecord = "S3150000000000112233445566778899AABBCCDDEEFFF2";

struct Bench {
    modulesim::UdpModule module{[] {
        modulesim::UdpModuleConfig config;
        config.keepRequestLog = false;
        return config;
    }()};
    NetworkSettings settings;

    Bench() {
        std::string error;
        if (!module.Start(error))
            std::fprintf(stderr, "module: %s\n", error.c_str());
        settings.remotePort = module.GetPort();
        settings.localPort = FreePort();
        SendRecord("S0030000FC", "127.0.0.1", settings, 1000); // opens the module's buffer
    }

    static std::uint16_t FreePort() {
        UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in any{};
        any.sin_family = AF_INET;
        socklen_t size = sizeof any;
        if (::bind(probe.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
            ::getsockname(probe.Get(), reinterpret_cast<sockaddr*>(&any), &size) != 0)
            return 0;
        return ntohs(any.sin_port);
    }
};

void BM_ExchangePerRecord(benchmark::State& state) {
    Bench bench;
    for (auto _ : state) {
        if (SendRecord(kRecord, "127.0.0.1", bench.settings, 1000) != REPLY_ACK) {
            state.SkipWithError("the module did not acknowledge");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PersistentSocketReference(benchmark::State& state) {
    Bench bench;
    UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in module{};
    module.sin_family = AF_INET;
    module.sin_port = htons(bench.module.GetPort());
    ::inet_pton(AF_INET, "127.0.0.1", &module.sin_addr);
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr*>(&module), sizeof module) != 0) {
        state.SkipWithError("cannot connect to the module");
        return;
    }
    for (auto _ : state) {
        unsigned char reply[10] = {};
        ::send(socket.Get(), kRecord.data(), kRecord.size(), 0);
        pollfd ready{socket.Get(), POLLIN, 0};
        if (::poll(&ready, 1, 1000) != 1 || ::recv(socket.Get(), reply, sizeof reply, 0) < 1 ||
            reply[0] != 0x06) {
            state.SkipWithError("the module did not acknowledge");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ExchangePerRecord)->Iterations(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PersistentSocketReference)
    ->Iterations(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace
} // namespace quelvar

BENCHMARK_MAIN();
