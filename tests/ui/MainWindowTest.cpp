// The main window as the user meets it: its initial state, the mode, the file path by
// drop and by the chooser, the keys, closing, and the About box.

#include "PtyPeer.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "WindowDriver.h"
#include "seriallink/ComPortNames.h"
#include "seriallink/posix/SerialPortList.h"
#include "ui/AboutDlg.h"
#include "ui/DialogUnits.h"
#include "ui/IpAddressEdit.h"
#include "ui/LogPanel.h"
#include "ui/QuelvarDlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace quelvar {
namespace {

using test::ShowAndActivate;
using test::WaitUntil;

// Lets one loop check every step listed here; a step added to the enum is covered only once it is
// added here too.
constexpr UploadStep kSteps[] = {STEP_LINK, STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH};

TEST(MainWindowTest, OpensInItsInitialState) {
    CQuelvarDlg window;
    ShowAndActivate(window);

    EXPECT_EQ(window.windowTitle(), "Quelvar 1.0");
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(window.minimumSize(), window.maximumSize()) << "the window has a fixed size";
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    // Centred on the screen; where the screen is too small, from its top left edge.
    const QRect area = window.screen()->availableGeometry();
    // The expected corner is computed from the window's own frame size. On a screen 800 pixels
    // wide, a frame of 1000 would be centred at -100; the larger of that and the screen's left
    // edge, 0, keeps the left side in view.
    QRect centred = window.frameGeometry();
    centred.moveCenter(area.center());
    EXPECT_EQ(window.frameGeometry().topLeft(),
              QPoint(std::max(centred.left(), area.left()), std::max(centred.top(), area.top())));

    EXPECT_EQ(window.FilePathField()->text(), "");
    EXPECT_EQ(window.ModeList()->currentText(), "IP");
    EXPECT_EQ(window.ModeList()->count(), 2);
    EXPECT_EQ(window.AddressLabel()->text(), "IP address :");
    EXPECT_TRUE(window.IpAddressField()->isVisible());
    EXPECT_TRUE(window.IpAddressField()->IsBlank());
    // The port list exists from the start, hidden while the mode is IP, with its first entry
    // already chosen.
    EXPECT_FALSE(window.ComPortList()->isVisible());
    EXPECT_EQ(window.ComPortList()->currentText(), "COM1");
    // Stops here on another count, as the next line reads the twentieth entry by its index, 19.
    ASSERT_EQ(window.ComPortList()->count(), 20);
    EXPECT_EQ(window.ComPortList()->itemText(19), "COM20");
    for (const UploadStep step : kSteps) {
        EXPECT_EQ(window.ShownStepState(step), STEP_PENDING) << StepLabel(step);
        EXPECT_FALSE(window.StepIconLabel(step)->pixmap().isNull()) << StepLabel(step);
    }
    EXPECT_EQ(window.StatusLine()->text(), "Idle...");
    EXPECT_EQ(window.ProgressBar()->minimum(), 0);
    EXPECT_EQ(window.ProgressBar()->maximum(), 100);
    EXPECT_EQ(window.ProgressBar()->value(), 0);
    EXPECT_EQ(window.LogView()->Text(), "");
    EXPECT_TRUE(window.UploadButton()->isDefault());
    for (QPushButton* button : {window.UploadButton(), window.AboutButton(), window.QuitButton()})
        EXPECT_FALSE(button->icon().isNull());
    EXPECT_EQ(QApplication::focusWidget(), window.FilePathField());
}

// The expected pixels are converted with the window's own font, so the table can stay in dialog
// units whatever that font measures on this system.
TEST(MainWindowTest, ControlsSitAtTheirPlacesInDialogUnitsAndCaptionsFit) {
    CQuelvarDlg window;
    const DialogUnits du(window.font());
    EXPECT_EQ(window.font().pointSize(), 8);
    EXPECT_EQ(window.size(), du.Size(529, 230));
    struct Place {
        QWidget* control;
        QRect units;
    };
    // Each rectangle is x, y, width and height. The port list and the address input share the
    // corner (15, 88), but the address input is one unit taller.
    const Place places[] = {
        {window.FilePathField(), {52, 19, 420, 14}}, {window.BrowseButton(), {479, 19, 39, 14}},
        {window.ModeList(), {44, 59, 71, 14}},       {window.AddressLabel(), {15, 76, 100, 8}},
        {window.ComPortList(), {15, 88, 100, 14}},   {window.IpAddressField(), {15, 88, 100, 15}},
        {window.UploadButton(), {376, 58, 37, 30}},  {window.AboutButton(), {432, 58, 37, 30}},
        {window.QuitButton(), {480, 58, 37, 30}},    {window.StatusLine(), {15, 119, 107, 8}},
        {window.ProgressBar(), {126, 116, 389, 14}}, {window.LogView(), {7, 137, 515, 86}},
    };
    for (const Place& place : places)
        EXPECT_EQ(place.control->geometry(), du.Rect(place.units.x(), place.units.y(),
                                                     place.units.width(), place.units.height()))
            << place.control->metaObject()->className();
    // Only the corner is compared; the size of the icon's label is left open.
    EXPECT_EQ(window.StepIconLabel(STEP_ERASE)->pos(), du.Rect(240, 63, 21, 20).topLeft());

    // Every caption can be read whole on its one line, in both modes.
    for (const int mode : {0, 1}) {
        // The caption over the address input changes with the mode, so fitting in one mode does
        // not prove that it fits in the other.
        window.ModeList()->setCurrentIndex(mode);
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            if (label->text().isEmpty())
                continue;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
            EXPECT_GE(label->height(), label->fontMetrics().height())
                << label->text().toStdString();
        }
    }
    CAboutDlg about(&window);
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << label->text().toStdString();
        }
    }
}

// Starts from the path field, which has the focus in a new window, and goes round once: the
// seventh Tab must come back to it. The log and the progress bar are not in the list, so a stop at
// either fails the test.
TEST(MainWindowTest, TabReachesTheMarkedControlsInTemplateOrder) {
    CQuelvarDlg window;
    ShowAndActivate(window);
    const std::vector<QWidget*> order = {
        window.BrowseButton(), window.ModeList(),   window.IpAddressField(), window.UploadButton(),
        window.AboutButton(),  window.QuitButton(), window.FilePathField()};
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        // The address input hands the focus to one of its fields, so a focused child counts as
        // well.
        EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus))
            << "focus on " << focus->metaObject()->className() << " instead of "
            << expected->metaObject()->className();
    }

    // In serial mode the COM port list takes the address input's place in the order.
    window.ModeList()->setCurrentIndex(1);
    window.ModeList()->setFocus();
    QTest::keyClick(window.ModeList(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.ComPortList());
}

// Each input keeps its value while it is hidden: the address survives the switch to serial mode
// and back, and COM5 survives the round after that.
TEST(MainWindowTest, TheModeShowsItsAddressInputAndKeepsTheOther) {
    CQuelvarDlg window;
    ShowAndActivate(window);
    window.IpAddressField()->SetAddress(QStringLiteral("10.1.2.3"));

    window.ModeList()->setCurrentIndex(1);
    EXPECT_EQ(window.AddressLabel()->text(), "Serial COM port :");
    EXPECT_TRUE(window.ComPortList()->isVisible());
    EXPECT_FALSE(window.IpAddressField()->isVisible());
    EXPECT_EQ(window.ComPortList()->geometry().topLeft(),
              window.IpAddressField()->geometry().topLeft())
        << "both inputs share one place";
    window.ComPortList()->setCurrentIndex(4);
    // Only the start is compared, because the rest depends on the serial ports of the system that
    // runs the test.
    EXPECT_TRUE(window.ComPortList()->toolTip().startsWith("COM5"));

    window.ModeList()->setCurrentIndex(0);
    EXPECT_EQ(window.AddressLabel()->text(), "IP address :");
    EXPECT_TRUE(window.IpAddressField()->isVisible());
    EXPECT_FALSE(window.ComPortList()->isVisible());
    EXPECT_EQ(window.IpAddressField()->Address(), "10.1.2.3");

    window.ModeList()->setCurrentIndex(1);
    EXPECT_EQ(window.ComPortList()->currentText(), "COM5");

    // The list opens with all twenty ports in view, without a scroll bar, in every style
    // (some styles show every entry of their own accord; the others count the entries).
    for (const QString& styleName : QStyleFactory::keys()) {
        // setStyle does not take ownership, so the style must stay alive for as long as the list
        // uses it.
        std::unique_ptr<QStyle> style(QStyleFactory::create(styleName));
        window.ComPortList()->setStyle(style.get());
        window.ComPortList()->showPopup();
        QAbstractItemView* popup = window.ComPortList()->view();
        ASSERT_TRUE(WaitUntil([&] { return popup->isVisible(); }));
        const QRect first = popup->visualRect(popup->model()->index(0, 0));
        const QRect last = popup->visualRect(popup->model()->index(19, 0));
        EXPECT_GE(first.top(), 0) << "COM1, " << styleName.toStdString();
        EXPECT_LE(last.bottom(), popup->viewport()->rect().bottom())
            << "COM20, " << styleName.toStdString();
        EXPECT_FALSE(popup->verticalScrollBar()->isVisible()) << styleName.toStdString();
        window.ComPortList()->hidePopup();
        // Detached before the unique_ptr deletes the style at the end of this round; otherwise the
        // list would be left with a destroyed style.
        window.ComPortList()->setStyle(nullptr);
    }
}

// The resolver given here knows port number 2 alone. Index 1 is COM2 and shows its device; index 2
// is COM3 and shows the text for a port without one.
TEST(MainWindowTest, TheComPortToolTipNamesTheDeviceTheLinkFindsForIt) {
    SerialSettings serial;
    serial.resolveComPort = test::OnlyComPort(2, "/dev/quelvar-test-port");
    CQuelvarDlg window(NetworkSettings(), serial);
    window.ComPortList()->setCurrentIndex(1);
    EXPECT_EQ(window.ComPortList()->toolTip(), "COM2 is /dev/quelvar-test-port");
    window.ComPortList()->setCurrentIndex(2);
    EXPECT_EQ(window.ComPortList()->toolTip(), "COM3: no serial port stands for it here");
}

// No resolver is given here, so the device name has to come from the environment. The variable is
// set before the window is built and, being declared first, is removed only after the window is
// gone.
TEST(MainWindowTest, TheProgramsOwnLinkFindsAPortPinnedInTheEnvironment) {
    const test::ScopedEnv pinned(ComPortVariable(2), "/dev/quelvar-test-port");
    CQuelvarDlg window;
    window.ComPortList()->setCurrentIndex(1);
    EXPECT_EQ(window.ComPortList()->toolTip(), "COM2 is /dev/quelvar-test-port");
}

// The path is taken as it is: a folder or a .txt file is accepted, and the 605 characters of the
// long path must arrive uncut. An entry that is not a local file is passed over, so in the third
// case the second entry wins.
TEST(MainWindowTest, ADropTakesTheFirstLocalPathWhateverItNames) {
    struct Case {
        const char* name;
        QList<QUrl> urls;
        QString expected;
    };
    const Case cases[] = {
        {"three files",
         {QUrl::fromLocalFile("/data/first.S19"), QUrl::fromLocalFile("/data/second.S19"),
          QUrl::fromLocalFile("/data/third.S19")},
         "/data/first.S19"},
        {"a folder, not validated", {QUrl::fromLocalFile("/data/folder")}, "/data/folder"},
        {"a web address first",
         {QUrl("https://host.example/a.S19"), QUrl::fromLocalFile("/b.txt")},
         "/b.txt"},
        {"a long path",
         {QUrl::fromLocalFile("/" + QString(600, 'x') + ".S19")},
         "/" + QString(600, 'x') + ".S19"},
    };
    for (const Case& c : cases) {
        CQuelvarDlg window;
        // Text that is already there shows that a drop replaces the path instead of adding to it.
        window.FilePathField()->setText("typed.S19");
        test::DropUrls(window, c.urls);
        EXPECT_EQ(window.FilePathField()->text(), c.expected) << c.name;
    }
}

// A file manager's drag offers the file as text too; the fields would insert that text
// where it was dropped. On a field, as anywhere on the window, the file replaces the path.
TEST(MainWindowTest, FilesDroppedOnTheFieldsReplaceThePathAsOnTheWindow) {
    const QString typed = QStringLiteral("/home/user/fw/upper.S19");
    const QList<QUrl> dropped = {QUrl::fromLocalFile("/home/user/examples/blink.S19"),
                                 QUrl::fromLocalFile("/home/user/examples/other.S19")};
    // Target 0 is the path field; 1 and 2 are the first and last parts of the address input, at
    // field index 0 and 3.
    for (int target = 0; target < 3; ++target) {
        CQuelvarDlg window;
        ShowAndActivate(window);
        window.FilePathField()->setText(typed);
        QLineEdit* field = target == 0 ? window.FilePathField()
                                       : window.IpAddressField()->Field(target == 1 ? 0 : 3);
        // Dropped just after "/home/user/f".
        const QPoint at(4 + field->fontMetrics().horizontalAdvance(QStringLiteral("/home/user/f")),
                        field->height() / 2);
        test::DropUrls(*field, dropped, at);
        SCOPED_TRACE(target == 0 ? "file path field" : "address part");
        EXPECT_EQ(window.FilePathField()->text(), "/home/user/examples/blink.S19");
        EXPECT_TRUE(window.IpAddressField()->IsBlank());
    }
}

// The window takes files only: dragged text is refused by the path field and the address
// field alike, and nothing is inserted.
TEST(MainWindowTest, TextDraggedOntoTheFieldsIsRefused) {
    CQuelvarDlg window;
    ShowAndActivate(window);
    window.FilePathField()->setText(QStringLiteral("fw.S19"));
    // The casts give the list one element type; the two different pointer types alone would not
    // deduce to one.
    for (QWidget* field : {static_cast<QWidget*>(window.FilePathField()),
                           static_cast<QWidget*>(window.IpAddressField()->Field(0))}) {
        QMimeData text;
        text.setText(QStringLiteral("/home/user/"));
        QDragEnterEvent enter(QPoint(2, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &enter);
        EXPECT_FALSE(enter.isAccepted());
        // The drop is sent even though the drag was refused, to show that nothing is inserted in
        // that case either.
        QDropEvent drop(QPoint(2, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &drop);
    }
    EXPECT_EQ(window.FilePathField()->text(), "fw.S19");
    EXPECT_EQ(window.IpAddressField()->Address(), "0.0.0.0");
}

// A QDialog closes on Escape by default, and a key that a focused child leaves unhandled travels
// up to it. The key is therefore tried from an input, on the window itself and from the Quit
// button.
TEST(MainWindowTest, EscapeNeverClosesButTheCloseCommandDoesWhenIdle) {
    CQuelvarDlg window;
    ShowAndActivate(window);
    QTest::keyClick(window.FilePathField(), Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Escape);
    window.QuitButton()->setFocus();
    QTest::keyClick(window.QuitButton(), Qt::Key_Escape);
    EXPECT_TRUE(window.isVisible());

    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

TEST(MainWindowTest, QuitEndsTheWindow) {
    CQuelvarDlg window;
    ShowAndActivate(window);
    window.QuitButton()->click();
    EXPECT_FALSE(window.isVisible());
    // The result tells Quit apart from a rejected dialog, which would give Rejected.
    EXPECT_EQ(window.result(), QDialog::Accepted);
}

// Two rounds use the same window: first the chooser is cancelled and the typed path must stay,
// then a file is confirmed and must replace it.
TEST(MainWindowTest, BrowseReplacesThePathOnlyWhenConfirmed) {
    test::TempDir dir;
    // Two spellings of the extension and one file of another kind: the chooser must list the first
    // two and leave out the third.
    dir.WriteFile("main.S19", "S0030000FC\r\n");
    const QString lower = QString::fromStdString(dir.WriteFile("spare.s19", "S0030000FC\r\n"));
    dir.WriteFile("notes.txt", "");
    CQuelvarDlg window;
    ShowAndActivate(window);
    window.FilePathField()->setText("typed.S19");
    // The chooser leaves no settings file behind.
    const QFileInfo chooserSettings(
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/QtProject.conf"));
    const QDateTime settingsWritten = chooserSettings.lastModified();

    QStringList filters;
    // Set up before the click, because the click returns only once the chooser is closed, and it
    // is this function that closes it.
    test::WhenModalShown<QFileDialog>([&](QFileDialog& chooser) {
        filters = chooser.nameFilters();
        chooser.reject();
    });
    window.BrowseButton()->click();
    EXPECT_EQ(filters, (QStringList{"S19 Firmware Files (*.S19)",
                                    "Firmware files (*.S19 *.hex *.elf)", "All files (*)"}));
    EXPECT_EQ(window.FilePathField()->text(), "typed.S19") << "cancelled";

    QStringList offered;
    test::WhenModalShown<QFileDialog>([&](QFileDialog& chooser) {
        // Goes to the test's folder explicitly, as the "typed.S19" in the field does not lead
        // there.
        chooser.setDirectory(QString::fromStdString(dir.Path().string()));
        auto* list = chooser.findChild<QListView*>(QStringLiteral("listView"));
        // The chooser's model reads a folder in the background, so the rows are polled until both
        // matching files have arrived or the wait runs out.
        if (list != nullptr &&
            WaitUntil([&] { return list->model()->rowCount(list->rootIndex()) >= 2; }, 5000)) {
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                offered << list->model()->index(row, 0, list->rootIndex()).data().toString();
        }
        // The user types the name and confirms.
        auto* name = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name == nullptr) {
            ADD_FAILURE() << "the chooser has no file name field";
            // A modal chooser left open would keep the click below from returning, so it is closed
            // before leaving.
            chooser.reject();
            return;
        }
        // The bare name is completed with the chooser's folder, which gives the full path expected
        // in the field.
        name->setText(QStringLiteral("spare.s19"));
        // accept is protected in QFileDialog but public in QDialog; being virtual, the call still
        // reaches the chooser's own version.
        static_cast<QDialog&>(chooser).accept();
    });
    window.BrowseButton()->click();
    offered.sort();
    EXPECT_EQ(offered, (QStringList{"main.S19", "spare.s19"})) << "both spellings are offered";
    EXPECT_EQ(window.FilePathField()->text(), lower);
    // A new object, because QFileInfo caches what it has read about a file.
    QFileInfo settingsNow(chooserSettings.absoluteFilePath());
    EXPECT_EQ(settingsNow.exists(), chooserSettings.exists())
        << settingsNow.absoluteFilePath().toStdString();
    // Without a settings file, both times are null and compare equal.
    EXPECT_EQ(settingsNow.lastModified(), settingsWritten);
}

// The text in the field decides the start: an existing file opens its folder with the file chosen,
// a missing file opens the folder it would be in, and a folder opens itself.
TEST(MainWindowTest, BrowseStartsWhereThePathInTheFieldLeads) {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    const QString file = QString::fromStdString(dir.WriteFile("app.srec", "S0030000FC\r\n"));
    const QString nested = QString::fromStdString((dir.Path() / "older").string());
    ASSERT_TRUE(QDir().mkpath(nested));
    const struct {
        const char* name;
        QString field;
        QString directory; // where the chooser opens
        QString selected;  // the file it has chosen; empty: none
    } cases[] = {
        {"a file", file, folder, file},
        {"a file not there yet", folder + "/new.S19", folder, {}},
        {"a folder", nested, nested, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CQuelvarDlg window;
        ShowAndActivate(window);
        window.FilePathField()->setText(c.field);
        QString directory;
        QStringList selected;
        test::WhenModalShown<QFileDialog>([&](QFileDialog& chooser) {
            directory = chooser.directory().absolutePath();
            selected = chooser.selectedFiles();
            chooser.reject();
        });
        window.BrowseButton()->click();
        EXPECT_EQ(directory, c.directory);
        // An empty entry means that no particular file is expected, and the selection is then left
        // unchecked.
        if (!c.selected.isEmpty()) {
            EXPECT_EQ(selected, QStringList{c.selected});
        }
        EXPECT_EQ(window.FilePathField()->text(), c.field) << "cancelled";
    }
}

// Each way of ending the box gets a new main window. The box must close alone, with the main
// window still open and its path as it was.
TEST(MainWindowTest, TheAboutBoxShowsItsLinesAndEndsInEachWay) {
    enum class Ending { OkButton, Escape, CloseCommand };
    for (const Ending ending : {Ending::OkButton, Ending::Escape, Ending::CloseCommand}) {
        CQuelvarDlg window;
        ShowAndActivate(window);
        window.FilePathField()->setText("kept.S19");
        QStringList lines;
        bool iconShown = false;
        bool windowBlocked = false;
        test::WhenModalShown<CAboutDlg>([&](CAboutDlg& about) {
            EXPECT_EQ(about.windowTitle(), "About Quelvar");
            for (const QLabel* label : about.findChildren<QLabel*>()) {
                // Labels without text, such as one that holds only a picture, do not count towards
                // the three lines expected below.
                if (!label->text().isEmpty())
                    lines << label->text();
                iconShown = iconShown || !label->pixmap().isNull();
            }
            // While the box is the active modal widget, Qt holds back input to the main window.
            windowBlocked = QApplication::activeModalWidget() == &about;
            auto* ok = about.findChild<QPushButton*>();
            ASSERT_NE(ok, nullptr);
            EXPECT_EQ(ok->text(), "OK");
            EXPECT_TRUE(ok->isDefault());
            // One way per round; each has to end the box, or the click on the About button would
            // not return.
            switch (ending) {
            case Ending::OkButton:
                ok->click();
                break;
            case Ending::Escape:
                QTest::keyClick(&about, Qt::Key_Escape);
                break;
            case Ending::CloseCommand:
                about.close();
                break;
            }
        });
        window.AboutButton()->click();

        // Also guards the access to lines[0]: had the function above not run, the list would be
        // empty and the test would stop here.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0], "Quelvar, version 1.0");
        EXPECT_TRUE(iconShown);
        EXPECT_TRUE(windowBlocked);
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.FilePathField()->text(), "kept.S19");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

} // namespace
} // namespace quelvar
