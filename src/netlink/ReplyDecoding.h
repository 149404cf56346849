#pragma once

#include "link/ModuleReply.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace quelvar {

// The module's replies are at most this long; a longer datagram is never decoded.
inline constexpr std::size_t kReplyBufferSize = 10;
using ReplyBuffer = std::array<std::uint8_t, kReplyBufferSize>;

// Byte 0 is the status (ACK or NAK); byte 5 of a NAK holds the reason letter.
inline constexpr std::size_t kReasonLetterOffset = 5;

// ACK, NAK, or the reason of a NAK: REPLY_ACK, REPLY_NAK, or one of the reason codes.
ModuleReply DecodeReply(const ReplyBuffer& buffer);

} // namespace quelvar
