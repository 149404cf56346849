/*
 * Fills a default NetworkSettings and returns it by value; LoaderPort is asked anew on every call,
 * so two calls may give different local ports.
 */
#include "LoaderPort.h"

namespace quelvar::test {

NetworkSettings LoopbackNetwork(std::uint16_t modulePort, unsigned stepTimeoutMs,
                                unsigned flashTimeoutMs) {
    NetworkSettings settings;
    settings.localPort = LoaderPort();
    settings.remotePort = modulePort;
    settings.linkTestTimeoutMs = stepTimeoutMs;
    settings.eraseTimeoutMs = stepTimeoutMs;
    settings.recordTimeoutMs = stepTimeoutMs;
    settings.flashTimeoutMs = flashTimeoutMs;
    return settings;
}

} // namespace quelvar::test
