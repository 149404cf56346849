/*
 * Joins an endpoint's dotted address and decimal port with a colon.
 */
#include "module-sim/ModuleSocket.h"

namespace quelvar::modulesim {

std::string EndpointText(const Endpoint& endpoint) {
    return DottedAddressText(endpoint.address) + ":" + std::to_string(endpoint.port);
}

} // namespace quelvar::modulesim
