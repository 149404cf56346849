#pragma once

#include "link/CancelRequest.h"
#include "link/LinkCause.h"
#include "link/ModuleReply.h"
#include "seriallink/ComPortRun.h"
#include "seriallink/PortCom.h"
#include "seriallink/SerialSettings.h"

#include <cstdint>
#include <string_view>

namespace quelvar {

// Bytes of the bootloader's protocol; ACK (0x06) and NAK (0x15) are those of ModuleReply.h.
inline constexpr std::uint8_t kBootloaderHook = 0x07;
inline constexpr std::uint8_t kFrameStart = 0x02;
inline constexpr std::uint8_t kFrameEnd = 0x03;

// What a hook byte (0x07) that comes where a reply is awaited stands for.
enum class HookBytes {
    AreReplies, // a reply that is neither ACK nor NAK: REPLY_NAK
    AreSkipped, // a hook the bootloader sent before it saw our answer, still in flight
};

// Reads the module's reply from an open port: ACK, or NAK and its reason letter. Skipped
// hook bytes do not lengthen the wait: the reply's first byte must come within one read
// time-out of the start. A NAK's reason letter is never skipped.
ModuleReply SerialReadReply(CPortCom& port, HookBytes hooks = HookBytes::AreReplies);

// Each operation below opens COM<portIndex + 1> of the run `ports` for itself and closes
// it on every path; REPLY_PORT_ERROR when it cannot be opened, and then nothing is
// written. Where it gets no reply from the module (REPLY_NONE, REPLY_PORT_ERROR), `cause`
// is given why; after a reply from the module it is set to no cause. A request on `cancel`
// ends a wait for the module early, with REPLY_NONE (see CPortCom::ReadByte).

// Waits settings.hookTimeoutMs for the bootloader's first byte and answers a hook with ACK.
// Any other first byte ends the wait at once with REPLY_NONE.
ModuleReply WaitBootloaderHook(ComPortRun& ports, int portIndex, const SerialSettings& settings,
                               LinkCause* cause = nullptr, const CancelRequest* cancel = nullptr);

// Sends one record framed by STX and ETX and reads the reply, each byte within timeoutMs.
ModuleReply SerialSendRecord(ComPortRun& ports, int portIndex, std::string_view record,
                             unsigned timeoutMs, LinkCause* cause = nullptr,
                             const CancelRequest* cancel = nullptr);

// Sends the header as SerialSendRecord does. The port was last closed right after the
// hook's answer, and a hook the bootloader sent before it read that answer may still
// arrive now: hook bytes before the reply are skipped, within the same timeoutMs.
ModuleReply SerialSendHeader(ComPortRun& ports, int portIndex, std::string_view header,
                             unsigned timeoutMs, LinkCause* cause = nullptr,
                             const CancelRequest* cancel = nullptr);

// Waits settings.flashTimeoutMs for the report the module sends on its own; sends nothing.
ModuleReply SerialWaitFlashResult(ComPortRun& ports, int portIndex, const SerialSettings& settings,
                                  LinkCause* cause = nullptr,
                                  const CancelRequest* cancel = nullptr);

} // namespace quelvar
