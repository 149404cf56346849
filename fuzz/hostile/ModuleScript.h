#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quelvar::hostile {

enum class Link { Udp, Serial };

// Where a datagram of the module comes from.
enum class Sender {
    Module,       // the module's own socket: the address and port the loader talks to
    OtherPort,    // a second socket on the module's address
    OtherAddress, // the module's port on another loopback address
};

// One thing the module does, when its time has come.
struct Move {
    unsigned delayMs = 0; // after the event that called for it
    std::string bytes;    // one datagram (possibly empty), or bytes on the line
    Sender sender = Sender::Module;
    bool byteByByte = false; // serial: the bytes one millisecond apart
    bool vanish = false;     // instead of any bytes: the module goes away for good
};

// The module's behaviour, read from the fuzz input one action per event: over UDP every
// datagram the module receives, on the serial line every open of the port and every frame
// (STX ... ETX) read from it. An input that has run out leaves the module silent.
//
// An action is one byte, A, then the bytes its parts ask for, in this order:
//   bits 4-5 of A, the delay:  0 none; 1 D%8 ms; 2 16+D%48 ms (about the time-outs);
//                              3 64+2*D ms (beyond them); D is the next byte
//   bits 0-2 of A, the kind:   0 nothing
//                              1 ACK
//                              2 NAK and a reason letter (the next byte)
//                              3 NAK alone (a datagram of one byte; on the line no letter)
//                              4 bytes: the next byte L; L <= 200: the L bytes that follow;
//                                above: (L - 200) KiB beginning with ACK (oversized)
//                              5 the bootloader's hook byte, BEL
//                              6 several: the next byte N, then 1 + N%4 nested actions,
//                                each delayed on top of this one (three levels at most)
//                              7 vanish: the module closes its socket, or its line
//   bit 3 of A:                UDP: sent from another port of the module's address;
//                              serial: written one byte a millisecond (from the 64th
//                              byte on, the rest at once)
//   bit 6 of A:                UDP: sent from the module's port on another address
//   bit 7 of A, repeated:      the next byte R: the action 2 + R%16 times, 5 * (1 + R/16)
//                              ms apart (a bootloader that keeps hooking, a line that
//                              keeps babbling)
// One event calls for kMostMoves moves and kMostBytes bytes at most; the rest of its action
// is left out.
// A datagram's ACK or NAK has the reply's 10 bytes, the reason letter at byte 5; on the
// line they are the bytes 0x06, or 0x15 and the letter.
class ModuleScript {
public:
    ModuleScript(Link link, const std::uint8_t* data, std::size_t size)
        : m_link(link), m_data(data), m_size(size) {}

    // What the module does in answer to its next event; nothing once the input has run out.
    std::vector<Move> Next();

    // The parts of an action byte.
    static constexpr std::uint8_t kKindMask = 0x07;
    static constexpr std::uint8_t kOtherPortOrByteByByte = 0x08;
    static constexpr std::uint8_t kDelayMask = 0x30;
    static constexpr int kDelayShift = 4;
    static constexpr std::uint8_t kOtherAddress = 0x40;
    static constexpr std::uint8_t kRepeated = 0x80;

    enum Kind : std::uint8_t { Nothing, Ack, NakLetter, NakAlone, Bytes, Hook, Several, Vanish };

    static constexpr std::uint8_t kLongestLiteral = 200;
    static constexpr int kDeepestNesting = 3;
    static constexpr std::size_t kMostMoves = 256;
    static constexpr std::size_t kMostBytes = 256 * 1024;

private:
    std::uint8_t Byte() { return m_next < m_size ? m_data[m_next++] : 0; }
    unsigned Delay(unsigned delayClass);
    std::string Reply(std::uint8_t status, std::uint8_t letter, bool withLetter) const;
    void Take(int depth, unsigned delayMs, std::vector<Move>& moves);
    // Adds `move` to the event's moves while they stay within their bounds.
    void Keep(Move move, std::vector<Move>& moves);

    Link m_link;
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_next = 0;
    std::size_t m_eventBytes = 0; // of the moves of the event being read
};

} // namespace quelvar::hostile
