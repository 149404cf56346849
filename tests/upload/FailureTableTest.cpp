// Filling in a row's texts: a path, an address or a record text is the user's or the
// file's, so whatever it holds must come out as it went in.

#include "link/FailureTable.h"

#include <gtest/gtest.h>
#include <string>

namespace quelvar {
namespace {

TEST(FillFailureTextTest, InsertsTheFactsAsTheyAreAndKeepsOtherBracesAsText) {
    const struct {
        const char* name;
        const char* pattern;
        FailureFacts facts;
        std::string detail;
        std::string text;
    } cases[] = {
        {"every fact", "{address}|{path}|{header}|#{number} ({record})|{port}|{detail}",
         FailureFacts{.address = "10.0.0.1",
                      .path = "/tmp/a.S19",
                      .header = "S0030000FC",
                      .recordNumber = 12,
                      .record = "S70500000000FA",
                      .port = "Can not open port COM3..."},
         "box",
         "10.0.0.1|/tmp/a.S19|S0030000FC|#12 (S70500000000FA)|Can not open port COM3...|box"},
        {"a fact naming a fact", "The file \"{path}\" can not be open",
         FailureFacts{.path = "{path}{detail}%s%d"}, "box",
         "The file \"{path}{detail}%s%d\" can not be open"},
        {"a fact repeated", "{path} and {path}", FailureFacts{.path = "p"}, "", "p and p"},
        {"empty facts", "Can not join {address}", FailureFacts{}, "", "Can not join "},
        {"no fact's name", "{} {x} {pat{path}} {path", FailureFacts{.path = "p"}, "",
         "{} {x} {patp} {path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FillFailureText(c.pattern, c.facts, c.detail), c.text) << c.name;
    }
}

} // namespace
} // namespace quelvar
