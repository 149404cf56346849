// libFuzzer target: the module's replies over the serial line, read from a real
// pseudo-terminal by the bootloader's reply reader.
//
// The input's bytes are written to the line's far end, and replies are read from it one
// after the other. Each must be what the bytes mean, worked out here without the project's
// code: 0x06 is an ACK; 0x15 is a NAK whose reason is the next byte (F, E, W, N, A, C, or a
// NAK without reason for any other byte), which it consumes; any other byte is a NAK without
// reason. Every byte must arrive as it was sent, control characters (XON, XOFF, CR, ^C...)
// included: a line that swallowed or changed one would shift all the replies after it.
//
// A NAK at the very end of the input would wait a whole read time-out for its reason byte;
// that case is the unit tests' business, so such a last byte is left out here.

#include "PtyPeer.h"
#include "seriallink/ComPortRun.h"
#include "seriallink/PortCom.h"
#include "seriallink/SerialBootloader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace quelvar;

[[noreturn]] void Fail(const char* condition, int line) {
    std::fprintf(stderr, "SerialReplyFuzz.cpp:%d: violated: %s\n", line, condition);
    std::abort();
}

#define REQUIRE(condition) ((condition) ? void() : Fail(#condition, __LINE__))

constexpr std::size_t kLargestInput = 2048; // well within the line's buffer
// Long enough never to pass while a written byte is under way on a loaded machine: every
// read here has its byte coming.
constexpr unsigned kReadTimeoutMs = 2000;

ModuleReply ReplyForLetter(std::uint8_t letter) {
    switch (letter) {
    case 'F':
        return REPLY_BAD_FORMAT;
    case 'E':
        return REPLY_ERASE_FAILED;
    case 'W':
        return REPLY_WRITE_FAILED;
    case 'N':
        return REPLY_BUSY;
    case 'A':
        return REPLY_BAD_ADDRESS;
    case 'C':
        return REPLY_BAD_COUNT;
    default:
        return REPLY_NAK;
    }
}

// The replies the bytes hold, in order.
std::vector<ModuleReply> ExpectedReplies(const std::string& bytes) {
    std::vector<ModuleReply> replies;
    for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
        const auto status = static_cast<std::uint8_t>(bytes[pos]);
        if (status == 0x06)
            replies.push_back(REPLY_ACK);
        else if (status != 0x15)
            replies.push_back(REPLY_NAK);
        else
            replies.push_back(ReplyForLetter(static_cast<std::uint8_t>(bytes[++pos])));
    }
    return replies;
}

// Cuts a NAK that would have no reason byte after it.
std::string WithoutOpenNak(std::string bytes) {
    for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
        if (static_cast<std::uint8_t>(bytes[pos]) != 0x15)
            continue;
        if (pos + 1 == bytes.size()) {
            bytes.pop_back();
            break;
        }
        ++pos;
    }
    return bytes;
}

struct Line {
    test::PtyPeer peer;
    ComPortRun run{test::OnlyComPort(1, peer.SlavePath())};
};

Line* g_line = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Line line;
    g_line = &line;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kLargestInput)
        return -1;
    const std::string bytes =
        WithoutOpenNak(std::string(reinterpret_cast<const char*>(data), size));
    const std::vector<ModuleReply> expected = ExpectedReplies(bytes);

    CPortCom port(g_line->run);
    REQUIRE(port.Open(0, kReadTimeoutMs));
    g_line->peer.Write(bytes);
    for (const ModuleReply reply : expected)
        REQUIRE(SerialReadReply(port) == reply);
    port.Close();
    return 0;
}
