#pragma once

#include "link/CancelRequest.h"
#include "link/LinkCause.h"
#include "link/ModuleReply.h"
#include "netlink/NetworkSettings.h"

#include <string>
#include <string_view>

namespace quelvar {

// The module's network commands. Each exchange binds settings.localPort, talks to
// `address`:settings.remotePort and waits for one reply of at most 10 bytes. Where the
// exchange gets no reply from the module (REPLY_NONE, REPLY_SOCKET_ERROR), `cause` is given
// why; after a reply from the module it is set to no cause. A request on `cancel` ends the
// wait for the reply early, with REPLY_NONE.

// Sends "TEST" and waits settings.linkTestTimeoutMs for the reply.
ModuleReply TestLink(const NetworkSettings& settings, const std::string& address,
                     LinkCause* cause = nullptr, const CancelRequest* cancel = nullptr);

// Sends one record text and waits `timeoutMs` for the reply (the erase sends the header).
ModuleReply SendRecord(std::string_view record, const std::string& address,
                       const NetworkSettings& settings, unsigned timeoutMs,
                       LinkCause* cause = nullptr, const CancelRequest* cancel = nullptr);

// Binds and waits `timeoutMs` for the report the module sends on its own after flashing;
// sends nothing.
ModuleReply WaitFlashResult(const std::string& address, const NetworkSettings& settings,
                            unsigned timeoutMs, LinkCause* cause = nullptr,
                            const CancelRequest* cancel = nullptr);

} // namespace quelvar
