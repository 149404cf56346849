#pragma once

#include "link/LinkFacts.h"
#include "link/ModuleLink.h"
#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"

#include <memory>

namespace quelvar {

// The link of the kind a front end's user chose, with its settings, for one run or more.
std::unique_ptr<ModuleLink> MakeModuleLink(UploadLink kind, const NetworkSettings& network,
                                           const SerialSettings& serial);

} // namespace quelvar
