// The fault texts of the substitute module's command line.

#include "module-sim/Fault.h"

#include <gtest/gtest.h>
#include <string>

namespace quelvar::modulesim {
namespace {

// Sets only the place, the record number and the kind. The other fields keep the defaults of
// Fault, and the expectations below rely on those values.
Fault Make(FaultAt at, std::optional<std::size_t> number, FaultKind kind) {
    Fault fault;
    fault.at = at;
    fault.recordNumber = number;
    fault.kind = kind;
    return fault;
}

// The text serves twice, as the input of ParseFault and as the expected output of FaultText, so it
// must be in the exact form that FaultText writes.
struct ParseCase {
    const char* text;
    Fault fault;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.text;
}

class FaultParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(FaultParseTest, ReadsTheFaultAndWritesItBackTheSameWay) {
    std::string error;
    const std::optional<Fault> fault = ParseFault(GetParam().text, error);
    // This must stop the test on a refusal, since the lines below dereference the optional.
    ASSERT_TRUE(fault.has_value()) << error;
    EXPECT_EQ(*fault, GetParam().fault);
    EXPECT_EQ(FaultText(*fault), GetParam().text);
}

// This helper and those after it take the fault by value and return the changed copy, so they can
// wrap a call of Make inside the table. Each changes one field.
Fault WithLetter(Fault fault, char letter) {
    fault.letter = static_cast<std::uint8_t>(letter);
    return fault;
}
Fault WithStatus(Fault fault, std::uint8_t status) {
    fault.status = status;
    return fault;
}
Fault WithDelay(Fault fault, unsigned delayMs) {
    fault.delayMs = delayMs;
    return fault;
}
Fault WithLength(Fault fault, std::size_t length) {
    fault.length = length;
    return fault;
}
Fault WithNoise(Fault fault, std::vector<std::uint8_t> noise) {
    fault.noise = std::move(noise);
    return fault;
}
Fault WithHooks(Fault fault, std::size_t hooks) {
    fault.hooks = hooks;
    return fault;
}

// Where an argument equals the default, the expected fault is plain Make: bad-status:07,
// oversized:11 and hook-first:1 pin down the defaults 07, 11 and 1, and show that FaultText writes
// them out. Short forms such as record:bad-status would therefore not come back unchanged, and
// have their own test below. A number in front gives Record with that number, and 0 is a real
// number; the word record gives Record with nullopt. The cases carry no names, so GoogleTest
// numbers them.
INSTANTIATE_TEST_SUITE_P(
    Texts, FaultParseTest,
    ::testing::Values(
        ParseCase{"erase:nak:E",
                  WithLetter(Make(FaultAt::Erase, std::nullopt, FaultKind::Nak), 'E')},
        ParseCase{"flash:nak", Make(FaultAt::Flash, std::nullopt, FaultKind::Nak)},
        ParseCase{"3:nak:w", WithLetter(Make(FaultAt::Record, 3, FaultKind::Nak), 'w')},
        ParseCase{"0:silence", Make(FaultAt::Record, 0, FaultKind::Silence)},
        ParseCase{"test:unknown-letter",
                  Make(FaultAt::Test, std::nullopt, FaultKind::UnknownLetter)},
        ParseCase{"record:bad-status:07",
                  Make(FaultAt::Record, std::nullopt, FaultKind::BadStatus)},
        ParseCase{"record:bad-status:FF",
                  WithStatus(Make(FaultAt::Record, std::nullopt, FaultKind::BadStatus), 0xFF)},
        ParseCase{"record:late:1500",
                  WithDelay(Make(FaultAt::Record, std::nullopt, FaultKind::Late), 1500)},
        ParseCase{"12:other-port", Make(FaultAt::Record, 12, FaultKind::OtherPort)},
        ParseCase{"flash:other-address",
                  Make(FaultAt::Flash, std::nullopt, FaultKind::OtherAddress)},
        ParseCase{"test:oversized:11", Make(FaultAt::Test, std::nullopt, FaultKind::Oversized)},
        ParseCase{"test:oversized:64",
                  WithLength(Make(FaultAt::Test, std::nullopt, FaultKind::Oversized), 64)},
        ParseCase{"flash:empty", Make(FaultAt::Flash, std::nullopt, FaultKind::Empty)},
        ParseCase{"test:noise", Make(FaultAt::Test, std::nullopt, FaultKind::Noise)},
        ParseCase{"1:noise:55AA00",
                  WithNoise(Make(FaultAt::Record, 1, FaultKind::Noise), {0x55, 0xAA, 0x00})},
        ParseCase{"3:vanish", Make(FaultAt::Record, 3, FaultKind::Vanish)},
        ParseCase{"erase:hook-first:1", Make(FaultAt::Erase, std::nullopt, FaultKind::HookFirst)},
        ParseCase{"flash:hook-first:100000",
                  WithHooks(Make(FaultAt::Flash, std::nullopt, FaultKind::HookFirst), 100000)}));

// These texts leave out the last part. They are only parsed and not written back, because
// FaultText spells the default out.
TEST(FaultParseTest, ArgumentsMayBeLeftToTheirDefaults) {
    std::string error;
    const std::optional<Fault> status = ParseFault("record:bad-status", error);
    ASSERT_TRUE(status.has_value()) << error;
    EXPECT_EQ(status->status, 0x07);
    const std::optional<Fault> oversized = ParseFault("record:oversized", error);
    ASSERT_TRUE(oversized.has_value()) << error;
    EXPECT_EQ(oversized->length, kShortestOversizedReply);
    const std::optional<Fault> hooks = ParseFault("erase:hook-first", error);
    ASSERT_TRUE(hooks.has_value()) << error;
    EXPECT_EQ(hooks->hooks, 1u);
}

TEST(FaultParseTest, RefusesWhatIsNotAFaultAndSaysWhy) {
    for (const char* text : {
             "",                      // nothing
             "erase",                 // no kind
             "erase:nak:E:F",         // too many parts
             "middle:nak",            // unknown place
             "-1:nak",                // not a record number
             "record:explode",        // unknown kind
             "record:nak:EF",         // a letter is one character
             "record:late",           // late needs its delay
             "record:late:soon",      // ... in milliseconds
             "record:oversized:10",   // not oversized
             "record:bad-status:06",  // ACK is no bad status
             "record:bad-status:15",  // nor is NAK
             "record:bad-status:100", // one byte
             "record:silence:5",      // takes no argument
             "test:noise:",           // noise is at least one byte
             "test:noise:ABC",        // ... of two digits
             "test:noise:G0",         // ... hexadecimal
             "test:noise:+1",         // ... and nothing else
             "test:noise:F007",       // never the hook byte
             "3:vanish:now",          // takes no argument
             "2:empty:0",             // takes no argument
             "1:hook-first:0",        // at least one hook
             "1:hook-first:100001",   // at most 100000
             "1:hook-first:-1",       // a count
         }) {
        // Declared anew for each text, so that a message left by an earlier refusal cannot pass
        // for this one's.
        std::string error;
        EXPECT_FALSE(ParseFault(text, error).has_value()) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(FaultParseTest, NoiseIsAtMostSixtyFourBytes) {
    std::string error;
    EXPECT_TRUE(ParseFault("test:noise:" + std::string(2 * kLongestNoise, 'A'), error));
    // Two digits make one byte, so this is exactly one byte over the limit. A single extra digit
    // would be refused for being half a byte and would prove nothing about the length.
    EXPECT_FALSE(ParseFault("test:noise:" + std::string(2 * kLongestNoise + 2, 'A'), error));
}

// Parsing does not depend on the transport: each text here must parse, and only
// FaultUnsupportedReason tells whether a transport can carry the fault out. The place matters as
// well as the kind: hook-first works over serial at erase and flash, but at test neither transport
// takes it.
TEST(FaultTransportTest, EachTransportRefusesWhatItCannotCarryOut) {
    struct Case {
        const char* text;
        bool onUdp;
        bool onSerial;
    };
    for (const Case& c :
         {Case{"record:other-port", true, false}, Case{"flash:other-address", true, false},
          Case{"test:oversized", true, false}, Case{"erase:empty", true, false},
          Case{"3:vanish", false, true}, Case{"flash:noise", true, true},
          Case{"erase:nak", true, true}, Case{"record:late:5", true, true},
          Case{"erase:hook-first", false, true}, Case{"flash:hook-first:2", false, true},
          Case{"test:hook-first", false, false}}) {
        std::string error;
        const std::optional<Fault> fault = ParseFault(c.text, error);
        ASSERT_TRUE(fault.has_value()) << c.text << ": " << error;
        // An empty reason means that the transport supports the fault, so it is compared with the
        // expected flag directly.
        EXPECT_EQ(FaultUnsupportedReason(*fault, Transport::Udp).empty(), c.onUdp) << c.text;
        EXPECT_EQ(FaultUnsupportedReason(*fault, Transport::Serial).empty(), c.onSerial) << c.text;
    }
}

} // namespace
} // namespace quelvar::modulesim
