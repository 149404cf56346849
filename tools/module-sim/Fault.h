#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quelvar::modulesim {

// Where a fault strikes.
enum class FaultAt {
    Test,   // the reply to "TEST"; on a serial line, the bootloader's hook
    Erase,  // the reply to the header record (record #0)
    Record, // the reply to the requests after the header: every one, or one by its number
    Flash,  // the report the module sends on its own after flashing
};

// What the module does instead of its own reply.
enum class FaultKind {
    // Replies that refuse the request: the module does not carry it out.
    Nak,           // NAK with `letter` at byte 5 (0 leaves byte 5 zero: a NAK without reason)
    UnknownLetter, // NAK with 'X', a letter the program does not know
    BadStatus,     // first byte `status`, neither ACK nor NAK
    // Changes to how the module's own reply travels: the request is carried out as usual.
    Silence,      // no reply at all
    Late,         // the reply `delayMs` later (for the flash report: on top of the flash delay)
    OtherPort,    // the reply sent from a second socket: the module's address, another port
    OtherAddress, // the reply sent from another address of this machine
    Oversized,    // `length` bytes (11 or more) beginning with ACK, whatever the reply was
    Empty,        // a datagram of no bytes at all instead of the reply
    Noise,        // the bytes `noise` instead of the reply: a garbled line
    // Serial line: `hooks` hook bytes (0x07), one hook interval apart, and the reply right
    // after the last: the bootloader's hook still in flight when the reply comes.
    HookFirst,
    // The module goes away when its reply is due: nothing is sent and the serial line is
    // closed, as when the device is unplugged. The request is not carried out.
    Vanish,
};

inline constexpr std::uint8_t kUnknownReasonLetter = 'X';
inline constexpr std::size_t kShortestOversizedReply = 11;
inline constexpr std::size_t kLongestNoise = 64;
inline constexpr std::array<std::uint8_t, 3> kDefaultNoise = {0xF0, 0x00, 0xFF};
// On a serial line a garbled hook must not read as the hook (BEL), so noise never holds it.
inline constexpr std::uint8_t kNoiseForbiddenByte = 0x07;
inline constexpr std::size_t kMostHooksFirst = 100000;

struct Fault {
    FaultAt at = FaultAt::Record;
    // With FaultAt::Record: the number of the one request it strikes, counted as the
    // program numbers records (the header #0, the first request after it #1, ...);
    // nothing strikes every request after the header.
    std::optional<std::size_t> recordNumber;
    FaultKind kind = FaultKind::Silence;
    std::uint8_t letter = 0;                      // Nak
    std::uint8_t status = 0x07;                   // BadStatus
    unsigned delayMs = 0;                         // Late
    std::size_t length = kShortestOversizedReply; // Oversized
    std::vector<std::uint8_t> noise;              // Noise; empty: kDefaultNoise
    std::size_t hooks = 1;                        // HookFirst

    bool operator==(const Fault&) const = default;
};

// A fault written as on the command line, "WHERE:KIND[:ARG]":
//   WHERE  test | erase | record | flash | N (only record #N; 0 is the header)
//   KIND   nak[:L]         NAK with reason letter L (one character; none: byte 5 zero)
//          unknown-letter  NAK with 'X'
//          bad-status[:HH] first byte HH (hexadecimal, default 07), neither 06 nor 15
//          silence         no reply
//          late:MS         the reply MS milliseconds later
//          other-port      the reply from another port of the module's address
//          other-address   the reply from the other address (default 127.0.0.2)
//          oversized[:LEN] LEN bytes (default 11, at least 11) beginning with ACK
//          empty           a datagram of no bytes instead of the reply
//          noise[:HEX]     the bytes HEX (digit pairs, 1 to 64 bytes, none 07; default
//                          F000FF) instead of the reply
//          vanish          the module goes away instead of replying
//          hook-first[:N]  N hook bytes 07 (default 1, at most 100000), one hook interval
//                          apart, before the reply (serial line; not at test)
// Examples: "erase:nak:E", "3:silence", "record:late:1500", "flash:nak", "test:noise".
// Returns nothing for a text that is not a fault, with the reason in `error`.
std::optional<Fault> ParseFault(std::string_view text, std::string& error);

// The fault in the form ParseFault reads.
std::string FaultText(const Fault& fault);

enum class Transport { Udp, Serial };

// Empty when the transport can carry the fault out, otherwise why it cannot: a serial line
// has no ports, addresses or datagram lengths (other-port, other-address, oversized, empty),
// a module on UDP cannot vanish from under the loader's socket (vanish), and only a serial
// bootloader has a hook to send before a reply (hook-first; not at test, the hook itself).
std::string FaultUnsupportedReason(const Fault& fault, Transport transport);

} // namespace quelvar::modulesim
