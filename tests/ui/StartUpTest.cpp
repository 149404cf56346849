// The program's start: the socket check, the main window, the end when it closes.

#include "WindowDriver.h"
#include "app/Application.h"
#include "ui/IpAddressEdit.h"
#include "ui/LogPanel.h"
#include "ui/QuelvarDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace quelvar {
namespace {

// Scans Qt's top-level widgets because RunApplication returns only a status and no window. A
// window that exists but is hidden counts as absent, so null means none is on screen.
CQuelvarDlg* ShownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<CQuelvarDlg*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Once the main window shows: `look` at it, then press Quit.
void LookThenQuit(const std::function<void(CQuelvarDlg&)>& look) {
    // Has to be armed before RunApplication, so that the poll can fire while that call serves
    // events. `look` is captured by copy because the poll outlives this call. The cast below holds
    // since ShownMainWindow returns nothing but a CQuelvarDlg or null.
    test::WhenShown(ShownMainWindow, [look](QWidget& shown) {
        auto& window = static_cast<CQuelvarDlg&>(shown);
        look(window);
        window.QuitButton()->click();
    });
}

TEST(StartUpTest, WithoutSocketsOnlyTheFailureIsShownAndTheProgramEnds) {
    bool mainWindowShown = false;
    // Must exist before RunApplication, because the failure box waits for an answer. The window is
    // looked for while the box is open, and once more after the return.
    test::MessageBoxAnswerer answerer(
        [&](const test::SeenMessage&) { mainWindowShown = ShownMainWindow() != nullptr; });
    const int status = RunApplication(*qApp, [] { return false; });

    EXPECT_EQ(status, 1);
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "AfxSocketInit FAILED");
    EXPECT_EQ(answerer.Seen()[0].caption, "Quelvar");
    EXPECT_FALSE(mainWindowShown);
    EXPECT_EQ(ShownMainWindow(), nullptr);
}

TEST(StartUpTest, TwoStartsLookAlikeAndEachEndsWhenTheWindowCloses) {
    struct FirstView {
        QString path, mode, address, status, log;
        // An index in the COM port list, not a port number; QComboBox gives -1 for no selection,
        // so the expected 0 means the first entry.
        int port = -1;
    };
    std::vector<FirstView> views;
    for (int start = 0; start < 2; ++start) {
        LookThenQuit([&](CQuelvarDlg& window) {
            views.push_back({window.FilePathField()->text(), window.ModeList()->currentText(),
                             window.IpAddressField()->Address(), window.StatusLine()->text(),
                             window.LogView()->Text(), window.ComPortList()->currentIndex()});
            // What the user changes in the first start must not reach the second.
            window.FilePathField()->setText("changed.S19");
            window.ModeList()->setCurrentIndex(1);
            window.ComPortList()->setCurrentIndex(5);
        });
        EXPECT_EQ(RunApplication(*qApp, [] { return true; }), 0);
        EXPECT_EQ(ShownMainWindow(), nullptr);
    }
    // Stops here if a start was not looked at, since the loop below would pass on an empty list.
    ASSERT_EQ(views.size(), 2u);
    for (const FirstView& view : views) {
        EXPECT_EQ(view.path, "");
        EXPECT_EQ(view.mode, "IP");
        EXPECT_EQ(view.address, "0.0.0.0");
        EXPECT_EQ(view.port, 0);
        EXPECT_EQ(view.status, "Idle...");
        EXPECT_EQ(view.log, "");
    }
    EXPECT_EQ(QApplication::applicationName(), "Quelvar");
    EXPECT_EQ(QApplication::applicationVersion(), "1.0.0.1");
}

} // namespace
} // namespace quelvar
