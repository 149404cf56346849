/*
 * Turns a reply's status byte, or the reason letter behind it, into a ModuleReply.
 */
#include "netlink/ReplyDecoding.h"

namespace quelvar {

ModuleReply DecodeReply(const ReplyBuffer& buffer) {
    if (buffer[0] == kReplyAck)
        return REPLY_ACK;
    if (buffer[0] != kReplyNak)
        return REPLY_NAK;
    return ReplyForReasonLetter(buffer[kReasonLetterOffset]);
}

} // namespace quelvar
