// The log panel as the logger writes to it, from the window's thread and from a worker.

#include "ui/LogPanel.h"

#include "FixedLocalTime.h"
#include "WindowDriver.h"
#include "upload/Logger.h"

#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace quelvar {
namespace {

TEST(LogPanelTest, HoldsTheLoggerTextAndAlwaysShowsTheLastLine) {
    LogPanel panel;
    panel.resize(300, 120);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    CLogger logger(&panel, test::FixedLocalTime);

    // On an empty panel this adds nothing, as the text checked below starts directly with the
    // first time stamp.
    logger.EndLine();
    logger.AddLine("Start loading firmware");
    EXPECT_EQ(panel.Text(), "2010/03/05 09:07:02 : Start loading firmware");
    for (int line = 0; line < 40; ++line)
        logger.AddLine("line " + std::to_string(line));
    logger.EndLine();
    logger.AddLine("");
    EXPECT_TRUE(panel.Text().endsWith("line 39\r\n\r\n2010/03/05 09:07:02 : "));
    // The first line, 40 numbered ones, the blank one and the last bare stamp make 43 lines, hence
    // 42 separators.
    EXPECT_EQ(panel.Text().count("\r\n"), 42);

    // The user scrolls back and selects a line; the next line still comes into view, and
    // appending leaves the selection alone.
    panel.verticalScrollBar()->setValue(0);
    QTextCursor selection(panel.document());
    // The cursor starts at the top of the document, so this selects the first line alone.
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    panel.setTextCursor(selection);
    logger.AddLine("Firmware loading fails");
    // Without this, the next comparison would also hold for a panel with nothing to scroll, where
    // both values are 0.
    EXPECT_GT(panel.verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(panel.verticalScrollBar()->value(), panel.verticalScrollBar()->maximum());
    EXPECT_EQ(panel.textCursor().selectedText(), "2010/03/05 09:07:02 : Start loading firmware");
    logger.EndLine();
    EXPECT_EQ(panel.verticalScrollBar()->value(), panel.verticalScrollBar()->maximum());

    EXPECT_TRUE(panel.isReadOnly());
    EXPECT_EQ(panel.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(panel.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(panel.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST(LogPanelTest, LinesFromAWorkerArriveWholeAndInOrder) {
    LogPanel panel;
    // This clock function returns false, and the lines are then expected without a time stamp, so
    // the bare texts can be compared.
    CLogger logger(&panel, [](std::tm&) { return false; });
    // Atomic because the worker sets it while this thread polls it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        logger.EndLine();
        for (int line = 0; line < 300; ++line)
            logger.AddLine("line " + std::to_string(line));
        done = true;
    });
    EXPECT_TRUE(test::WaitUntil([&] { return done.load(); }));
    worker.join();
    const QStringList lines = panel.Text().split("\r\n");
    // The worker's opening EndLine must not add an empty line, which would make 301. Stopping on a
    // mismatch also keeps the loop below inside the list.
    ASSERT_EQ(lines.size(), 300);
    for (int line = 0; line < 300; ++line)
        EXPECT_EQ(lines[line], QString("line %1").arg(line));
}

} // namespace
} // namespace quelvar
