// The parts of quelvar-cli upload that decide what its lines hold: the JSON strings of
// 8-bit texts, the log's lines with and without their stamp, the module address and where the
// socket takes it.

#include "JsonLine.h"
#include "UdpTestClient.h"
#include "cli/ConsoleLog.h"
#include "cli/JsonText.h"
#include "cli/UploadCommand.h"
#include "netlink/UdpSocket.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar {
namespace {

TEST(JsonTextTest, KeepsValidUtf8AndEscapesEveryOtherByte) {
    const struct {
        std::string bytes;
        std::string json;
    } cases[] = {
        {"Firmware loading succeed", "\"Firmware loading succeed\""},
        {"", "\"\""},
        {"say \"hi\" \\ /", R"("say \"hi\" \\ /")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f\x7f", 4), R"("\u0000\u0001\u001f)"
                                             "\x7f\""},
        // Valid sequences of two, three and four bytes, at the edges of their ranges.
        {"\xc2\x80 \xc3\xa9 \xdf\xbf", "\"\xc2\x80 \xc3\xa9 \xdf\xbf\""},
        {"\xe0\xa0\x80 \xe2\x82\xac \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf",
         "\"\xe0\xa0\x80 \xe2\x82\xac \xed\x9f\xbf \xee\x80\x80 \xef\xbf\xbf\""},
        {"\xf0\x90\x80\x80 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf",
         "\"\xf0\x90\x80\x80 \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf\""},
        // Bytes that are not valid UTF-8, each escaped on its own.
        {"\xff", R"("\u00ff")"},
        {"a\x80z", R"("a\u0080z")"},
        {"\xc0\xaf", R"("\u00c0\u00af")"},                     // overlong '/'
        {"\xc1\xbf", R"("\u00c1\u00bf")"},                     // overlong
        {"\xe0\x9f\xbf", R"("\u00e0\u009f\u00bf")"},           // overlong below U+0800
        {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},           // surrogate U+D800
        {"\xf0\x8f\xbf\xbf", R"("\u00f0\u008f\u00bf\u00bf")"}, // overlong below U+10000
        {"\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"}, // above U+10FFFF
        {"\xf5\x80\x80\x80", R"("\u00f5\u0080\u0080\u0080")"},
        {"\xe2\x82", R"("\u00e2\u0082")"},       // cut short at the end
        {"\xe2\x82z", R"("\u00e2\u0082z")"},     // cut short by an ASCII byte
        {"\xc3\xc3\xa9", "\"\\u00c3\xc3\xa9\""}, // a lead byte, then a whole sequence
        {"path\xe9.S19", R"("path\u00e9.S19")"}, // Latin-1 e acute
    };
    for (const auto& c : cases) {
        std::string json;
        cli::AppendJsonString(json, c.bytes);
        EXPECT_EQ(json, c.json) << testing::PrintToString(c.bytes);
        // And the result is a valid JSON string that decodes to the documented characters.
        std::string error;
        EXPECT_TRUE(test::ParseJsonObjectLine("{\"t\":" + json + "}", error))
            << testing::PrintToString(c.bytes) << ": " << error;
    }
}

// The log's lines as the sink gets them: "line|text" or "endline".
struct SinkTrace final : cli::ILogLineSink {
    std::vector<std::string> calls;
    void OnLogLine(const std::string& line, std::size_t stampLength) override {
        ASSERT_LE(stampLength, line.size());
        calls.push_back(line + "|" + line.substr(stampLength));
    }
    void OnEndLine() override { calls.push_back("endline"); }
};

TEST(ConsoleLogTest, EachLineWithTheStampTheLoggerWroteEvenWhenTheSecondTicksOver) {
    SinkTrace sink;
    int second = 0;
    // Every reading of the clock is one second later than the one before.
    cli::ConsoleLog log(sink, [&second](std::tm& local) {
        local = {};
        local.tm_year = 2010 - 1900;
        local.tm_mday = 1;
        local.tm_sec = second++;
        return true;
    });
    log.Logger().EndLine(); // before the first line: the logger writes nothing
    log.Logger().AddLine("Start loading firmware");
    log.Logger().AddLine("Link test -> OK");
    log.Logger().EndLine();
    log.Logger().AddLine("a \r\n in a path");
    EXPECT_EQ(second, 3) << "the stamp's time is replayed, not read again";
    EXPECT_EQ(sink.calls, (std::vector<std::string>{
                              "2010/01/01 00:00:00 : Start loading firmware|Start loading firmware",
                              "2010/01/01 00:00:01 : Link test -> OK|Link test -> OK",
                              "endline",
                              "2010/01/01 00:00:02 : a \r\n in a path|a \r\n in a path",
                          }));
}

TEST(ConsoleLogTest, AnEmptyLineWithoutStampIsStillALineAndNotAnEndLine) {
    SinkTrace sink;
    cli::ConsoleLog log(sink, [](std::tm&) { return false; });
    log.Logger().AddLine("");
    log.Logger().AddLine("");
    log.Logger().EndLine();
    log.Logger().AddLine("x");
    EXPECT_EQ(sink.calls, (std::vector<std::string>{"|", "|", "endline", "x|x"}));
}

TEST(ModuleAddressTest, FourPartsOfUpToThreeDigitsWrittenAsTheWindowWritesThem) {
    const struct {
        const char* typed;
        const char* address; // nullptr: the window's field could not hold it
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"255.255.255.255", "255.255.255.255"},
        {"0.0.0.0", "0.0.0.0"},
        {"127.000.0.01", "127.0.0.1"},
        {"010.001.100.099", "10.1.100.99"},
        {"256.0.0.1", nullptr},
        {"1.2.3.999", nullptr},
        {"0001.2.3.4", nullptr},
        {"1.2.3", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1..2.3", nullptr},
        {"1.2.3.", nullptr},
        {".1.2.3", nullptr},
        {"1.2.3.4 ", nullptr},
        {" 1.2.3.4", nullptr},
        {"1.2.3.-4", nullptr},
        {"1.2.3.+4", nullptr},
        {"a.b.c.d", nullptr},
        {"0x7f.0.0.1", nullptr},
        {"localhost", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> address = cli::ParseModuleAddress(c.typed);
        if (c.address == nullptr)
            EXPECT_FALSE(address) << c.typed << " -> " << address.value_or("");
        else
            EXPECT_EQ(address.value_or("(refused)"), c.address) << c.typed;
    }
}

TEST(ModuleAddressTest, AnAcceptedAddressReachesTheModuleAtTheAddressTyped) {
    const struct {
        const char* typed;
        const char* module; // where a module listens for it
    } cases[] = {
        {"127.0.0.1", "127.0.0.1"},
        {"127.1.2.3", "127.1.2.3"},
        {"127.001.002.003", "127.1.2.3"},
        {"127.010.0.099", "127.10.0.99"}, // decimal, never octal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        test::UdpTestClient module(c.module);
        const std::optional<std::string> address = cli::ParseModuleAddress(c.typed);
        ASSERT_TRUE(address);
        CUdpSocket socket;
        ASSERT_TRUE(socket.Open(0, *address, module.Port(), 1000));
        ASSERT_TRUE(socket.SendText("TEST"));
        const std::optional<test::ReceivedDatagram> request =
            module.Receive(std::chrono::seconds(1));
        ASSERT_TRUE(request);
        EXPECT_EQ(request->bytes, "TEST");
    }

    // Taken, as the window's empty field gives it, and refused by the socket just the same.
    const std::optional<std::string> blank = cli::ParseModuleAddress("000.0.0.0");
    ASSERT_TRUE(blank);
    CUdpSocket socket;
    EXPECT_FALSE(socket.Open(0, *blank, 9, 0));
    EXPECT_EQ(socket.Failure().kind, CauseKind::BadAddress);
}

} // namespace
} // namespace quelvar
