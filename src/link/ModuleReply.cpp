/*
 * Translates reply codes into names, and into and out of the module's one-letter reasons. Both
 * letter directions scan the same table, so a new reason is added in one place.
 */
#include "link/ModuleReply.h"

#include <iterator>

namespace quelvar {

namespace {

struct ReasonEntry {
    char letter;
    ModuleReply reply;
};

// Each letter and each reply appears once, which keeps the two lookups inverse to each other.
constexpr ReasonEntry kReasons[] = {
    {'F', REPLY_BAD_FORMAT}, {'E', REPLY_ERASE_FAILED}, {'W', REPLY_WRITE_FAILED},
    {'N', REPLY_BUSY},       {'A', REPLY_BAD_ADDRESS},  {'C', REPLY_BAD_COUNT},
};

} // namespace

const char* ReplyName(ModuleReply reply) {
    // In the order of the codes.
    static constexpr const char* kNames[] = {
        "none", "ack",          "nak",         "bad format", "erase failed", "write failed",
        "busy", "socket error", "bad address", "bad count",  "port error",
    };
    static_assert(std::size(kNames) == REPLY_PORT_ERROR + 1);
    const auto index = static_cast<std::size_t>(reply);
    // A negative code turns into a huge index, so it also ends as "unknown".
    return index < std::size(kNames) ? kNames[index] : "unknown";
}

char ReasonLetter(ModuleReply reply) {
    for (const ReasonEntry& entry : kReasons)
        if (entry.reply == reply)
            return entry.letter;
    return 0;
}

ModuleReply ReplyForReasonLetter(std::uint8_t letter) {
    for (const ReasonEntry& entry : kReasons)
        if (static_cast<std::uint8_t>(entry.letter) == letter)
            return entry.reply;
    // The match is case-sensitive: 'W' gives REPLY_WRITE_FAILED, 'w' lands here.
    return REPLY_NAK;
}

} // namespace quelvar
