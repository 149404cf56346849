/*
 * Makes link settings whose steps time out after 300 ms, except where the caller chooses the flash
 * or hook time-out.
 */
#include "FastSettings.h"

#include "UdpTestClient.h"

namespace quelvar::test {

NetworkSettings FastNetworkSettings(std::uint16_t modulePort, unsigned flashTimeoutMs) {
    NetworkSettings settings;
    // The loader's own port, asked for anew on each call; settings not assigned here keep their
    // defaults.
    settings.localPort = FreeUdpPort();
    settings.remotePort = modulePort;
    settings.linkTestTimeoutMs = 300;
    settings.eraseTimeoutMs = 300;
    settings.recordTimeoutMs = 300;
    settings.flashTimeoutMs = flashTimeoutMs;
    return settings;
}

SerialSettings FastSerialSettings(unsigned hookTimeoutMs, unsigned flashTimeoutMs) {
    SerialSettings settings;
    settings.hookTimeoutMs = hookTimeoutMs;
    settings.eraseTimeoutMs = 300;
    settings.recordTimeoutMs = 300;
    settings.flashTimeoutMs = flashTimeoutMs;
    return settings;
}

} // namespace quelvar::test
