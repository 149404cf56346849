#pragma once

#include "firmware/UploadRecords.h"
#include "link/LinkCause.h"
#include "link/ModuleReply.h"
#include "link/UploadProgress.h"
#include "netlink/NetworkSettings.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quelvar {

// The module's network commands. Each exchange binds settings.localPort, talks to
// `address`:settings.remotePort and waits for one reply of at most 10 bytes. Where the
// exchange gets no reply from the module (REPLY_NONE, REPLY_SOCKET_ERROR), `cause` is given
// why; after a reply from the module it is set to no cause.

// Sends "TEST" and waits settings.linkTestTimeoutMs for the reply.
ModuleReply TestLink(const NetworkSettings& settings, const std::string& address,
                     LinkCause* cause = nullptr);

// Sends one record text and waits `timeoutMs` for the reply (the erase sends the header).
ModuleReply SendRecord(std::string_view record, const std::string& address,
                       const NetworkSettings& settings, unsigned timeoutMs,
                       LinkCause* cause = nullptr);

// Sends every record in order, each acknowledged before the next, waiting
// settings.recordTimeoutMs for each. Progress: range = number of records, position i after
// record i is acknowledged, 0 at the end and on failure. Stops at the first record that is
// not acknowledged and returns its reply with its index in `failedIndex`.
ModuleReply SendFirmware(const UploadRecords& records, const std::string& address,
                         const NetworkSettings& settings, IUploadProgress& progress,
                         std::size_t& failedIndex, LinkCause* cause = nullptr);

// Binds and waits `timeoutMs` for the report the module sends on its own after flashing;
// sends nothing.
ModuleReply WaitFlashResult(const std::string& address, const NetworkSettings& settings,
                            unsigned timeoutMs, LinkCause* cause = nullptr);

} // namespace quelvar
