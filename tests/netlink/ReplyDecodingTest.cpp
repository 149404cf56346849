/*
 * Checks how a reply buffer becomes a ModuleReply and how reason letters map to reply codes and
 * back. The status byte is judged first, and the letter counts only after a NAK. Buffer builds the
 * inputs, so each case states just the bytes that matter.
 */
#include "netlink/ReplyDecoding.h"

#include "link/ModuleReply.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

ReplyBuffer Buffer(std::uint8_t status, std::uint8_t letter, std::uint8_t filler = 0) {
    ReplyBuffer buffer;
    // Filled first, because the status and the letter are then written over it.
    buffer.fill(filler);
    buffer[0] = status;
    buffer[kReasonLetterOffset] = letter;
    return buffer;
}

TEST(DecodeReplyTest, StatusByteThenReasonLetter) {
    // Letters are case-sensitive: 'W' is a write failure, 'w' only a plain NAK. A status that is
    // neither ACK nor NAK also gives a plain NAK, even with a valid letter.
    const struct {
        ReplyBuffer buffer;
        ModuleReply reply;
    } cases[] = {
        {Buffer(0x06, 0), REPLY_ACK},
        {Buffer(0x06, 'F', 0xFF), REPLY_ACK}, // the rest of an ACK is never read
        {Buffer(0x15, 'F'), REPLY_BAD_FORMAT},
        {Buffer(0x15, 'E'), REPLY_ERASE_FAILED},
        {Buffer(0x15, 'W'), REPLY_WRITE_FAILED},
        {Buffer(0x15, 'N'), REPLY_BUSY},
        {Buffer(0x15, 'A'), REPLY_BAD_ADDRESS},
        {Buffer(0x15, 'C'), REPLY_BAD_COUNT},
        {Buffer(0x15, 'w'), REPLY_NAK},
        {Buffer(0x15, 'B'), REPLY_NAK},
        {Buffer(0x15, 'X'), REPLY_NAK},
        {Buffer(0x15, 0), REPLY_NAK},
        {Buffer(0x00, 'F'), REPLY_NAK},
        {Buffer('F', 'F'), REPLY_NAK},
        {Buffer(0x16, 'A'), REPLY_NAK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeReply(c.buffer), c.reply)
            << "status " << int(c.buffer[0]) << " letter " << int(c.buffer[5]);
}

TEST(ReasonLetterTest, EveryReasonCodeRoundTripsThroughItsLetter) {
    for (const ModuleReply reply : {REPLY_BAD_FORMAT, REPLY_ERASE_FAILED, REPLY_WRITE_FAILED,
                                    REPLY_BUSY, REPLY_BAD_ADDRESS, REPLY_BAD_COUNT}) {
        const char letter = ReasonLetter(reply);
        // Zero means "no letter", as the codes below expect.
        ASSERT_NE(letter, 0) << reply;
        EXPECT_EQ(ReplyForReasonLetter(static_cast<std::uint8_t>(letter)), reply);
    }
    for (const ModuleReply reply :
         {REPLY_NONE, REPLY_ACK, REPLY_NAK, REPLY_SOCKET_ERROR, REPLY_PORT_ERROR})
        EXPECT_EQ(ReasonLetter(reply), 0) << reply;
}

} // namespace
} // namespace quelvar
