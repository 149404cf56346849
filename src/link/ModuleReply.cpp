#include "link/ModuleReply.h"

namespace quelvar {

namespace {

struct ReasonEntry {
    char letter;
    ModuleReply reply;
};

constexpr ReasonEntry kReasons[] = {
    {'F', REPLY_BAD_FORMAT}, {'E', REPLY_ERASE_FAILED}, {'W', REPLY_WRITE_FAILED},
    {'N', REPLY_BUSY},       {'A', REPLY_BAD_ADDRESS},  {'C', REPLY_BAD_COUNT},
};

} // namespace

const char* ReplyName(ModuleReply reply) {
    switch (reply) {
    case REPLY_NONE:
        return "none";
    case REPLY_ACK:
        return "ack";
    case REPLY_NAK:
        return "nak";
    case REPLY_BAD_FORMAT:
        return "bad format";
    case REPLY_ERASE_FAILED:
        return "erase failed";
    case REPLY_WRITE_FAILED:
        return "write failed";
    case REPLY_BUSY:
        return "busy";
    case REPLY_SOCKET_ERROR:
        return "socket error";
    case REPLY_BAD_ADDRESS:
        return "bad address";
    case REPLY_BAD_COUNT:
        return "bad count";
    case REPLY_PORT_ERROR:
        return "port error";
    }
    return "unknown";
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
    return REPLY_NAK;
}

} // namespace quelvar
