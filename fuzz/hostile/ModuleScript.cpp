/*
 * Turns the fuzz input into the moves that answer one event. Next reads one action through Take,
 * which draws its parts from Byte in a fixed order and calls itself for nested actions, all adding
 * to one vector. Keep is the gate into that vector and applies both bounds, with m_eventBytes as
 * the running sum that Next resets for each event.
 */
#include "hostile/ModuleScript.h"

#include "link/ModuleReply.h"
#include "netlink/ReplyDecoding.h"
#include "seriallink/SerialBootloader.h"

namespace quelvar::hostile {

namespace {

constexpr std::size_t kKiB = 1024;

} // namespace

std::vector<Move> ModuleScript::Next() {
    std::vector<Move> moves;
    m_eventBytes = 0;
    // Byte gives 0 past the end, so an action cut short is completed with zeros instead of
    // failing.
    if (m_next < m_size)
        Take(0, 0, moves);
    return moves;
}

unsigned ModuleScript::Delay(unsigned delayClass) {
    switch (delayClass) {
    case 1:
        return Byte() % 8u;
    case 2:
        return 16 + Byte() % 48u;
    case 3:
        return 64 + 2u * Byte();
    default:
        return 0;
    }
}

std::string ModuleScript::Reply(std::uint8_t status, std::uint8_t letter, bool withLetter) const {
    if (m_link == Link::Serial) {
        std::string bytes(1, static_cast<char>(status));
        if (withLetter)
            bytes.push_back(static_cast<char>(letter));
        return bytes;
    }
    // A NAK alone is one byte: the loader's zeroed buffer then has no letter.
    if (status == kReplyNak && !withLetter)
        return std::string(1, static_cast<char>(status));
    std::string datagram(kReplyBufferSize, '\0');
    datagram[0] = static_cast<char>(status);
    datagram[kReasonLetterOffset] = static_cast<char>(letter);
    return datagram;
}

void ModuleScript::Keep(Move move, std::vector<Move>& moves) {
    // A refused move does not end the event: a shorter one after it may still fit.
    if (moves.size() >= kMostMoves || m_eventBytes + move.bytes.size() > kMostBytes)
        return;
    m_eventBytes += move.bytes.size();
    moves.push_back(std::move(move));
}

void ModuleScript::Take(int depth, unsigned delayMs, std::vector<Move>& moves) {
    const std::uint8_t action = Byte();
    Move move;
    move.delayMs = delayMs + Delay((action & kDelayMask) >> kDelayShift);
    unsigned copies = 1;
    unsigned intervalMs = 0;
    if ((action & kRepeated) != 0) {
        const std::uint8_t repeat = Byte();
        // With repeat = 37 there are 2 + 5 = 7 copies, 5 * (1 + 2) = 15 ms apart, the last one 90
        // ms after the first.
        copies = 2 + repeat % 16u;
        intervalMs = 5 * (1 + repeat / 16u);
    }
    if ((action & kOtherPortOrByteByByte) != 0) {
        if (m_link == Link::Udp)
            move.sender = Sender::OtherPort;
        else
            move.byteByByte = true;
    }
    // When both sender bits are set, the other address wins.
    if ((action & kOtherAddress) != 0 && m_link == Link::Udp)
        move.sender = Sender::OtherAddress;

    const std::size_t first = moves.size();
    switch (static_cast<Kind>(action & kKindMask)) {
    case Nothing:
        return;
    case Ack:
        move.bytes = Reply(kReplyAck, 0, false);
        break;
    case NakLetter:
        move.bytes = Reply(kReplyNak, Byte(), true);
        break;
    case NakAlone:
        move.bytes = Reply(kReplyNak, 0, false);
        break;
    case Bytes:
        if (const std::uint8_t length = Byte(); length <= kLongestLiteral) {
            for (std::uint8_t i = 0; i < length; ++i)
                move.bytes.push_back(static_cast<char>(Byte()));
        } else {
            // A length of 255 makes 55 KiB, so four copies (220 KiB) fit into kMostBytes and a
            // fifth does not.
            move.bytes.assign((length - kLongestLiteral) * kKiB, 'U');
            move.bytes[0] = static_cast<char>(kReplyAck);
        }
        break;
    case Hook:
        move.bytes.assign(1, static_cast<char>(kBootloaderHook));
        break;
    case Several:
        if (depth < kDeepestNesting) {
            const unsigned count = 1 + Byte() % 4u;
            // Nested actions inherit only the delay; they choose their own sender and pacing. At
            // the deepest level no count is read and nothing is added.
            for (unsigned i = 0; i < count; ++i)
                Take(depth + 1, move.delayMs, moves);
        }
        break;
    case Vanish:
        move.vanish = true;
        break;
    }
    if ((action & kKindMask) != Several)
        Keep(std::move(move), moves);

    // The copies of everything this action made, each a step later than the one before.
    const std::size_t last = moves.size();
    // `last` was fixed before the loop, so copies are not copied again. Copying from `first` on
    // leaves out the moves of earlier sibling actions.
    for (unsigned copy = 1; copy < copies; ++copy) {
        for (std::size_t i = first; i < last; ++i) {
            Move again = moves[i];
            again.delayMs += copy * intervalMs;
            Keep(std::move(again), moves);
        }
    }
}

} // namespace quelvar::hostile
