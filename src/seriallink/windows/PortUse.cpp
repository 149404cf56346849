#include "seriallink/PortUse.h"

namespace quelvar {

std::vector<std::optional<PortHolder>> FindPortUsers(const std::vector<std::string>& devices) {
    // Windows keeps no lock files and shows no process's open handles to another: a held
    // port is seen only when its open is refused.
    return std::vector<std::optional<PortHolder>>(devices.size());
}

} // namespace quelvar
