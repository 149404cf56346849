// The reader the console's JSON tests judge our writer with: nlohmann/json, plus the checks
// the library leaves to us. A line it takes wrongly would let a fault of the writer through.

#include "JsonLine.h"

#include <gtest/gtest.h>
#include <string>

namespace quelvar {
namespace {

TEST(JsonLineTest, TakesOneFlatObjectWithItsStringsDecoded) {
    std::string error;
    const auto object = test::ParseJsonObjectLine(
        " {\"event\":\"log\", \"text\":\"a\\u0000\\u00e9\\ud83d\\ude00\xc3\xa9\\n\","
        "\"value\":-12,\"big\":123456789012} ",
        error);
    ASSERT_TRUE(object) << error;
    EXPECT_EQ(object->size(), 4u);
    EXPECT_EQ(object->at("event"), "log");
    EXPECT_EQ(object->at("text").get<std::string>(),
              std::string("a\0\xc3\xa9\xf0\x9f\x98\x80\xc3\xa9\n", 11));
    EXPECT_EQ(object->at("value").get<long long>(), -12);
    EXPECT_EQ(object->at("big").get<long long>(), 123456789012);
    ASSERT_TRUE(test::ParseJsonObjectLine("{}", error)) << error;
}

TEST(JsonLineTest, RefusesEveryLineThatIsNotExactlyOneSuchObject) {
    const struct {
        std::string line;
        const char* reason; // part of the error; nullptr: the library's own words
    } cases[] = {
        // What the library lets pass and the reader checks itself.
        {R"({"a":1,"a":2})", "name given twice: a"},
        {R"({"a":1,"\u0061":2})", "name given twice: a"},
        {"\xef\xbb\xbf{\"a\":1}", "byte order mark"},
        {std::string("{\"a\":1}\0{}", 10), "raw NUL byte"},
        {R"({"a":{"b":1}})", "an object inside the object"},
        {R"({"a":[1]})", "neither a string nor an integer"},
        {R"({"a":true})", "neither a string nor an integer"},
        {R"({"a":null})", "neither a string nor an integer"},
        {R"({"a":1.5})", "neither a string nor an integer"},
        {R"({"a":1e3})", "neither a string nor an integer"},
        {R"("a")", "no object"},
        {R"([{"a":1}])", "no object"},
        // What the library refuses: strictness the tests rely on.
        {R"({"a":1}{"b":2})", nullptr},
        {R"({"a":1},)", nullptr},
        {R"({"a":1,})", nullptr},
        {R"({"a":01})", nullptr},
        {"{\"a\":\"\x01\"}", nullptr},        // raw control character
        {"{\"a\":\"x\ny\"}", nullptr},        // raw line feed
        {R"({"a":"\x"})", nullptr},           // unknown escape
        {R"({"a":"\u00e"})", nullptr},        // short \u escape
        {R"({"a":"\udc00"})", nullptr},       // lone low surrogate
        {R"({"a":"\ud800"})", nullptr},       // lone high surrogate
        {R"({"a":"\ud800\u0041"})", nullptr}, // high surrogate, then no low one
        {"{\"a\":\"\xff\"}", nullptr},
        {"{\"a\":\"\x80\"}", nullptr},
        {"{\"a\":\"\xc0\xaf\"}", nullptr},         // overlong '/'
        {"{\"a\":\"\xe0\x9f\xbf\"}", nullptr},     // overlong below U+0800
        {"{\"a\":\"\xed\xa0\x80\"}", nullptr},     // surrogate U+D800
        {"{\"a\":\"\xf0\x8f\xbf\xbf\"}", nullptr}, // overlong below U+10000
        {"{\"a\":\"\xf4\x90\x80\x80\"}", nullptr}, // above U+10FFFF
        {"{\"a\":\"\xe2\x82\"}", nullptr},         // cut short
        {"{\"a\":\"\xc3\xa9\"", nullptr},          // object not closed
        {"", nullptr},
        {"{\"a\":1} // note", nullptr}, // no comments
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(test::ParseJsonObjectLine(c.line, error)) << testing::PrintToString(c.line);
        EXPECT_FALSE(error.empty()) << testing::PrintToString(c.line);
        if (c.reason) {
            EXPECT_NE(error.find(c.reason), std::string::npos)
                << testing::PrintToString(c.line) << ": " << error;
        }
    }
}

} // namespace
} // namespace quelvar
