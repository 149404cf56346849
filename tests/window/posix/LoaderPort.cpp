#include "LoaderPort.h"

#include "UdpTestClient.h"

namespace quelvar::test {

// The ports that the test programs share out among themselves.
std::uint16_t LoaderPort() {
    return FreeUdpPort();
}

} // namespace quelvar::test
