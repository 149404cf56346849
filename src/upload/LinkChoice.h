#pragma once

#include "link/CancelRequest.h"
#include "link/LinkFacts.h"
#include "link/ModuleLink.h"
#include "netlink/NetworkSettings.h"
#include "seriallink/SerialSettings.h"

#include <memory>

namespace quelvar {

// The link of the kind a front end's user chose, with its settings, for one run or more;
// its waits for the module end early on a request on `cancel`.
std::unique_ptr<ModuleLink> MakeModuleLink(UploadLink kind, const NetworkSettings& network,
                                           const SerialSettings& serial,
                                           const CancelRequest* cancel = nullptr);

} // namespace quelvar
