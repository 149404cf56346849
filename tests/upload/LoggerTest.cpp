/*
 * Checks the text a log panel ends up with when CLogger drives it. The logger hands over stamp,
 * line and a first flag, and TextPanel joins them through LogLineText into one string. Breaks go
 * in front of lines, so the text ends in one only right after EndLine. A fixed clock makes the
 * stamps comparable.
 */
#include "upload/Logger.h"

#include "FixedLocalTime.h"

#include <gtest/gtest.h>
#include <regex>

namespace quelvar {
namespace {

// A panel that holds the log as one text, as the window's does.
struct TextPanel final : ILogPanel {
    std::string text;
    // Counts lines and line ends alike, so a call the logger held back would show as a missing
    // event.
    int events = 0;
    void AddLogLine(const std::string& stamp, const std::string& line, bool first) override {
        text += LogLineText(stamp, line, first);
        ++events;
    }
    void EndLogLine() override {
        text += kLogLineBreak;
        ++events;
    }
};

// A clock that fails: the tm stays unset, and the line must come without a stamp.
bool NoTime(std::tm&) {
    return false;
}

const std::string kStamp = "2010/03/05 09:07:02 : ";

TEST(LoggerTest, LinesAreSeparatedInFrontAndRunsByOneEmptyLine) {
    TextPanel panel;
    CLogger logger(&panel, test::FixedLocalTime);
    logger.EndLine(); // before any line: nothing
    EXPECT_EQ(panel.text, "");
    logger.AddLine("Start loading firmware");
    EXPECT_EQ(panel.text, kStamp + "Start loading firmware") << "no break before the first";
    logger.AddLine("Firmware loading fails");
    logger.EndLine();
    EXPECT_TRUE(panel.text.ends_with("fails\r\n")) << "only right after EndLine";
    logger.AddLine("Start loading firmware");
    // An empty text still makes a line: a break and a stamp with nothing after it.
    logger.AddLine("");
    EXPECT_EQ(panel.text, kStamp + "Start loading firmware\r\n" + kStamp +
                              "Firmware loading fails\r\n\r\n" + kStamp +
                              "Start loading firmware\r\n" + kStamp);
}

TEST(LoggerTest, TwoEndLinesInARowLeaveTwoEmptyLines) {
    TextPanel panel;
    CLogger logger(&panel, test::FixedLocalTime);
    logger.AddLine("a");
    logger.EndLine();
    // Each EndLine adds one break and the next line brings its own: two calls give three breaks,
    // hence two empty lines.
    logger.EndLine();
    logger.AddLine("b");
    EXPECT_EQ(panel.text, kStamp + "a\r\n\r\n\r\n" + kStamp + "b");
}

TEST(LoggerTest, WithoutAClockTheLineHoldsOnlyItsTextOnALineOfItsOwn) {
    TextPanel panel;
    CLogger logger(&panel, NoTime);
    logger.AddLine("Start loading firmware");
    logger.AddLine("Link test -> OK");
    EXPECT_EQ(panel.text, "Start loading firmware\r\nLink test -> OK");
}

TEST(LoggerTest, EveryCallReachesThePanelAtOnce) {
    TextPanel panel;
    CLogger logger(&panel, test::FixedLocalTime);
    logger.AddLine("one");
    EXPECT_EQ(panel.events, 1);
    logger.EndLine();
    logger.AddLine("two");
    EXPECT_EQ(panel.events, 3);
}

TEST(LoggerTest, TheRealClockGivesALocalStamp) {
    TextPanel panel;
    CLogger logger(&panel);
    logger.AddLine("x");
    EXPECT_TRUE(std::regex_match(panel.text, std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d : x)")))
        << panel.text;
}

} // namespace
} // namespace quelvar
