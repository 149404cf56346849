/*
 * Remembers the resolver's answer for an index, even an empty one, so later calls reuse it.
 */
#include "seriallink/ComPortRun.h"

namespace quelvar {

const std::string& ComPortRun::DeviceFor(int index) {
    const auto known = m_devices.find(index);
    if (known != m_devices.end())
        return known->second;
    return m_devices[index] = m_resolver ? m_resolver(index + 1) : std::string();
}

} // namespace quelvar
