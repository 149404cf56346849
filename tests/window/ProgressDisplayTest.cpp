// The progress bar's states through a run, with the clock's times given by the test.

#include "window/ProgressDisplay.h"

#include <gtest/gtest.h>

namespace quelvar {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = ProgressDisplay::Clock;

// Well away from the clock's zero: a display that measured from a default time point instead of
// its start would count 1000 s too many.
const Clock::time_point kStart = Clock::time_point() + seconds(1000);

// The time left is the elapsed time times the records to go, divided by the records done. 20 of
// 200 after 60 s gives 60 * 180 / 20 = 540 s, or 9:00; 2 after 7200 s gives 7200 * 198 / 2 =
// 712800 s, or 11880:00. The time is rounded but the percent is cut: 199 of 200 is 99.5 and shows
// as 99%. A rate needs some records and some time, so 100 ms is too short and 300 ms is enough.
TEST(ProgressDisplayTest, CountingShowsThePercentThenTheTimeLeftOnceThereIsARate) {
    const struct {
        std::size_t position;
        Clock::duration elapsed;
        std::string text;
    } rows[] = {
        {0, milliseconds(0), "0%"},
        {50, milliseconds(100), "25%"}, // too early for a rate
        {0, seconds(5), "0%"},          // nothing counted: no rate
        {100, seconds(1), "50% \u2013 0:01 left"},
        {1, milliseconds(300), "0% \u2013 1:00 left"}, // 59.7 s, rounded
        {20, seconds(60), "10% \u2013 9:00 left"},
        {199, seconds(199), "99% \u2013 0:01 left"}, // cut to whole percents
        {200, seconds(2), "100% \u2013 0:00 left"},
        {2, seconds(7200), "1% \u2013 11880:00 left"}, // minutes go past 59
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        ProgressDisplay display;
        display.CountTo(200, kStart);
        display.SetPosition(row.position, kStart + row.elapsed);
        EXPECT_EQ(display.View().text, row.text);
        EXPECT_EQ(display.View().position, row.position);
        EXPECT_EQ(display.View().maximum, 200u);
        EXPECT_FALSE(display.View().busy);
    }
}

// In sixteen bits 65536 would wrap to 0 and 70000 to 4464. 65536 of 70000 is 93.6, cut to 93%, and
// 69999 of 70000 must not reach 100% before the last record.
TEST(ProgressDisplayTest, TheRangeIsTheWholeRecordCountBeyondSixteenBits) {
    const struct {
        std::size_t maximum;
        std::size_t position;
        std::string text;
    } rows[] = {
        {65535, 65535, "100%"}, {65536, 1, "0%"},       {70000, 65536, "93%"},
        {70000, 69999, "99%"},  {131072, 65536, "50%"}, {5000000, 4999999, "99%"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.position) + "/" + std::to_string(row.maximum));
        ProgressDisplay display;
        display.CountTo(row.maximum, kStart);
        // The same time as the start: no time has passed, so the text is the percent alone.
        display.SetPosition(row.position, kStart);
        EXPECT_EQ(display.View().maximum, row.maximum);
        EXPECT_EQ(display.View().position, row.position);
        EXPECT_EQ(display.View().text, row.text);
    }
}

// The limit holds from both sides: a position past the maximum is cut to it, 12 to 10, and a new
// maximum cuts the position already there, 10 to 4.
TEST(ProgressDisplayTest, APositionStaysInsideTheRange) {
    ProgressDisplay display;
    display.CountTo(10, kStart);
    display.SetPosition(12, kStart);
    EXPECT_EQ(display.View().position, 10u);
    EXPECT_EQ(display.View().text, "100%");
    display.CountTo(4, kStart); // a smaller range takes the position along
    EXPECT_EQ(display.View().position, 4u);
    // A percent of a maximum of 0 would divide by zero, so this range is a case of its own.
    display.CountTo(0, kStart); // a range of nothing is full
    EXPECT_EQ(display.View().position, 0u);
    EXPECT_EQ(display.View().text, "100%");
}

// Stopping goes back to the range 0..100 and cuts the position to it without scaling: 500 of 1000
// becomes 100, not 50, while 50 of 1000 stays 50.
TEST(ProgressDisplayTest, BusyEndsTheCountingAndStoppingItKeepsThePositionUpToAHundred) {
    const struct {
        std::size_t maximum;
        std::size_t position;
        std::size_t kept;
    } rows[] = {
        {1000, 0, 0}, {1000, 50, 50}, {1000, 100, 100}, {1000, 500, 100}, {70000, 69999, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.position) + "/" + std::to_string(row.maximum));
        ProgressDisplay display;
        display.CountTo(row.maximum, kStart);
        display.SetPosition(row.position, kStart);

        display.StartBusy();
        EXPECT_TRUE(display.View().busy);
        EXPECT_FALSE(display.Counting());
        EXPECT_EQ(display.View().text, "");

        display.StopBusy();
        EXPECT_EQ(display.View(), (ProgressBarView{false, 100, row.kept, ""}));
        // Ten seconds after the start would be enough for a rate if the count were still going on.
        display.SetPosition(row.position / 2, kStart + seconds(10));
        EXPECT_EQ(display.View().text, "") << "not counting any more: no text";
    }
}

TEST(ProgressDisplayTest, StoppingTheCountTakesOnlyTheTextAndResetEmptiesTheBar) {
    ProgressDisplay display;
    display.CountTo(300, kStart);
    display.SetPosition(150, kStart + seconds(3));
    // 150 records in 3 s leave 150 more, so 3 s.
    ASSERT_EQ(display.View().text, "50% \u2013 0:03 left");

    display.StopCounting();
    EXPECT_EQ(display.View(), (ProgressBarView{false, 300, 150, ""}));

    display.StartBusy();
    display.Reset();
    EXPECT_EQ(display.View(), ProgressBarView());
    // The default view is also spelled out, so a change of its defaults does not pass unseen.
    EXPECT_EQ(display.View(), (ProgressBarView{false, 100, 0, ""}));
    EXPECT_FALSE(display.Counting());
}

// Busy mode keeps the position, 100, and the new count takes it over, hence "100%" before any
// record. Then 25 records in 1 s leave 75, so 3 s; measured from the first start it would be 3601
// * 75 / 25 = 10803 s, or 180:03.
TEST(ProgressDisplayTest, TheRateIsMeasuredFromTheStartOfEachCount) {
    ProgressDisplay display;
    display.CountTo(100, kStart);
    display.SetPosition(100, kStart + seconds(100));
    display.StartBusy();
    // A second count an hour later: its rate owes nothing to the first.
    const Clock::time_point later = kStart + seconds(3600);
    display.CountTo(100, later);
    EXPECT_EQ(display.View().text, "100%") << "the position kept from before, no rate yet";
    display.SetPosition(0, later);
    display.SetPosition(25, later + seconds(1));
    EXPECT_EQ(display.View().text, "25% \u2013 0:03 left");
}

} // namespace
} // namespace quelvar
