#pragma once

#include <cstdint>

namespace quelvar {

// The result of every exchange with the module, over the network or the serial line.
enum ModuleReply : int {
    REPLY_NONE = 0,         // no usable reply within the time-out
    REPLY_ACK = 1,          // positive reply (0x06)
    REPLY_NAK = 2,          // negative reply without a known reason letter, or any other reply
    REPLY_BAD_FORMAT = 3,   // 'F': the record has a bad format
    REPLY_ERASE_FAILED = 4, // 'E': the flash buffer was not erased
    REPLY_WRITE_FAILED = 5, // 'W': a write into the flash buffer failed
    REPLY_BUSY = 6,         // 'N': another computer is loading a firmware
    REPLY_SOCKET_ERROR = 7, // network only: socket not set up or datagram not sent
    REPLY_BAD_ADDRESS = 8,  // 'A': the record does not fit, or a bad start address
    REPLY_BAD_COUNT = 9,    // 'C': count record mismatch, or end record before any count record
    REPLY_PORT_ERROR = 10,  // serial only: the port cannot be opened or configured
};

// Status bytes of the module's replies.
inline constexpr std::uint8_t kReplyAck = 0x06;
inline constexpr std::uint8_t kReplyNak = 0x15;

// "none", "ack", "nak", "bad format", ... "port error", as scripts read it.
const char* ReplyName(ModuleReply reply);

// The module's reason letter for a negative reply, or 0 for codes that have none.
char ReasonLetter(ModuleReply reply);

// The code a reason letter stands for; REPLY_NAK for any byte that is not a known letter.
ModuleReply ReplyForReasonLetter(std::uint8_t letter);

} // namespace quelvar
