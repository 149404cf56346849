// Whole upload runs driven through the real window against the substitute module, over
// real loopback sockets and a real pseudo-terminal, with the final message box answered
// as a user would.

#include "BarCount.h"
#include "FastSettings.h"
#include "FaultList.h"
#include "ObjcopyImage.h"
#include "PtyPeer.h"
#include "SRecordText.h"
#include "TempDir.h"
#include "UdpTestClient.h"
#include "WindowDriver.h"
#include "module-sim/SerialModule.h"
#include "module-sim/UdpModule.h"
#include "ui/IpAddressEdit.h"
#include "ui/LogPanel.h"
#include "ui/QuelvarDlg.h"
#include "window/WindowUploadHost.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace quelvar {
namespace {

using test::MessageBoxAnswerer;
using test::SeenMessage;

// The header, three data records, and the end record: five records follow the header
// (three data records, the count record, the end record).
const std::string kFileText = test::MakeFirmwareText(3);

const QStringList kNetworkSuccessLog = {"Start loading firmware",     "Link test -> OK",
                                        "Local firmware check -> OK", "Erase -> OK",
                                        "Firmware sending -> OK",     "Firmware flashing -> OK",
                                        "Firmware loading succeed"};

// Every value and range the progress bar took, in order, as "value/maximum"; and every
// text it showed, looked at every few milliseconds ("" while it shows none).
class BarWatch {
public:
    explicit BarWatch(QProgressBar* bar) {
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [this, bar](int value) {
            seen << QString("%1/%2").arg(value).arg(bar->maximum());
        });
        QObject::connect(&m_look, &QTimer::timeout, bar, [this, bar] {
            const QString text = bar->isTextVisible() ? bar->text() : QString();
            if (texts.isEmpty() || texts.back() != text)
                texts << text;
        });
        m_look.start(2);
    }
    QStringList seen;
    QStringList texts;

private:
    QTimer m_look;
};

// Where the counted positions go back (see BarCount.h).
std::string WhereTheCountGoesBack(const QStringList& seen) {
    std::vector<std::string> steps;
    for (const QString& step : seen)
        steps.push_back(step.toStdString());
    return test::WhereTheCountGoesBack(steps);
}

// The state of the window while a run waits in its final message box.
struct LockedView {
    bool inputsDisabled = true;
    bool logEnabled = false;
    bool closeRefused = false;
    bool closeButtonOffered = true;
    bool dropIgnored = false;
};

// What the window manager is told: whether the title bar offers a close button.
bool CloseButtonOffered(const CQuelvarDlg& window) {
    return window.windowHandle() != nullptr &&
           window.windowHandle()->flags().testFlag(Qt::WindowCloseButtonHint);
}

LockedView LookAtLockedWindow(CQuelvarDlg& window) {
    LockedView view;
    for (QWidget* control : std::initializer_list<QWidget*>{
             window.BrowseButton(), window.UploadButton(), window.AboutButton(),
             window.QuitButton(), window.FilePathField(), window.IpAddressField(),
             window.ModeList(), window.ComPortList()})
        view.inputsDisabled = view.inputsDisabled && !control->isEnabled();
    view.logEnabled = window.LogView()->isEnabled();
    view.closeRefused = !window.close() && window.isVisible();
    view.closeButtonOffered = CloseButtonOffered(window);
    const QString before = window.FilePathField()->text();
    test::DropUrls(window, {QUrl::fromLocalFile("/dropped/during/run.S19")});
    test::DropUrls(*window.FilePathField(), {QUrl::fromLocalFile("/dropped/on/field.S19")});
    view.dropIgnored = window.FilePathField()->text() == before;
    return view;
}

class WindowRunTest : public testing::Test {
protected:
    void StartUdpModule(const std::vector<std::string>& faults = {}) {
        modulesim::UdpModuleConfig config;
        config.module.flashDelayMs = test::kModuleFlashDelayMs;
        config.module.faults = test::ParseFaults(faults);
        m_udp = std::make_unique<modulesim::UdpModule>(config);
        std::string error;
        ASSERT_TRUE(m_udp->Start(error)) << error;
    }

    // A serial module found as COM<comNumber> by the returned settings.
    SerialSettings StartSerialModule(int comNumber, const std::vector<std::string>& faults,
                                     unsigned flashDelayMs) {
        modulesim::SerialModuleConfig config;
        config.hookIntervalMs = 20;
        config.module.flashDelayMs = flashDelayMs;
        config.module.faults = test::ParseFaults(faults);
        m_serial = std::make_unique<modulesim::SerialModule>(config);
        std::string error;
        EXPECT_TRUE(m_serial->Start(error)) << error;
        SerialSettings serial = test::FastSerialSettings(1000, 2000);
        serial.eraseTimeoutMs = serial.recordTimeoutMs = test::kAnsweredStepTimeoutMs;
        serial.resolveComPort = test::OnlyComPort(comNumber, m_serial->GetSlavePath());
        return serial;
    }

    test::TempDir m_dir;
    std::unique_ptr<modulesim::UdpModule> m_udp;
    std::unique_ptr<modulesim::SerialModule> m_serial;
};

TEST_F(WindowRunTest, ANetworkRunLoadsTheFileAndReportsEveryStep) {
    StartUdpModule();
    CQuelvarDlg window(test::FastNetworkSettings(m_udp->GetPort(), 2000));
    test::ShowAndActivate(window);
    window.FilePathField()->setText(QString::fromStdString(m_dir.WriteFile("app.S19", kFileText)));
    window.IpAddressField()->SetAddress("127.0.0.1");
    BarWatch bar(window.ProgressBar());
    LockedView locked;
    MessageBoxAnswerer answerer([&](const SeenMessage&) { locked = LookAtLockedWindow(window); });

    ASSERT_TRUE(test::RunUploadToTheEnd(window));

    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].icon, QMessageBox::Information);
    EXPECT_EQ(answerer.Seen()[0].caption, "Success");
    EXPECT_EQ(answerer.Seen()[0].text, "Firmware loading succeed");
    for (const UploadStep step : {STEP_LINK, STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH})
        EXPECT_EQ(window.ShownStepState(step), STEP_DONE) << StepLabel(step);
    EXPECT_EQ(window.StatusLine()->text(), "Firmware loaded...");
    EXPECT_EQ(test::LogLinesWithoutStamps(window), kNetworkSuccessLog);
    EXPECT_EQ(m_udp->GetFlashedImage(), test::ObjcopyImage(kFileText));

    // The records are counted on the bar, then the bar is left empty at 0..100.
    EXPECT_EQ(WhereTheCountGoesBack(bar.seen), "") << bar.seen.join(' ').toStdString();
    EXPECT_EQ(window.ProgressBar()->minimum(), 0);
    EXPECT_EQ(window.ProgressBar()->maximum(), 100);
    EXPECT_EQ(window.ProgressBar()->value(), 0);

    EXPECT_TRUE(locked.inputsDisabled);
    EXPECT_TRUE(locked.logEnabled);
    EXPECT_TRUE(locked.closeRefused);
    EXPECT_FALSE(locked.closeButtonOffered);
    EXPECT_TRUE(locked.dropIgnored);
    EXPECT_TRUE(CloseButtonOffered(window));
    for (QWidget* control :
         {static_cast<QWidget*>(window.UploadButton()),
          static_cast<QWidget*>(window.FilePathField()), static_cast<QWidget*>(window.ModeList())})
        EXPECT_TRUE(control->isEnabled());
    EXPECT_TRUE(window.close()) << "the window closes again once the run is over";
}

TEST_F(WindowRunTest, ASerialRunLoadsTheFileAndReportsEveryStep) {
    CQuelvarDlg window(NetworkSettings(), StartSerialModule(2, {}, test::kModuleFlashDelayMs));
    test::ShowAndActivate(window);
    window.FilePathField()->setText(QString::fromStdString(m_dir.WriteFile("app.S19", kFileText)));
    window.ModeList()->setCurrentIndex(1);
    window.ComPortList()->setCurrentIndex(1);
    BarWatch bar(window.ProgressBar());
    MessageBoxAnswerer answerer;

    ASSERT_TRUE(test::RunUploadToTheEnd(window));

    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].caption, "Success");
    for (const UploadStep step : {STEP_LINK, STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH})
        EXPECT_EQ(window.ShownStepState(step), STEP_DONE) << StepLabel(step);
    EXPECT_EQ(window.StatusLine()->text(), "Firmware loaded...");
    QStringList expected = kNetworkSuccessLog;
    expected[1] = "Bootloader hook -> OK";
    EXPECT_EQ(test::LogLinesWithoutStamps(window), expected);
    EXPECT_EQ(m_serial->GetFlashedImage(), test::ObjcopyImage(kFileText));
    EXPECT_EQ(WhereTheCountGoesBack(bar.seen), "") << bar.seen.join(' ').toStdString();
    EXPECT_EQ(window.ProgressBar()->maximum(), 100);
    EXPECT_EQ(window.ProgressBar()->value(), 0);
}

// Records that take their time are counted one by one, and while they go out the bar's
// own text gives the percentage and, once there is a rate, the time left.
TEST_F(WindowRunTest, SlowRecordsAreCountedOneByOneWithTheTimeLeftInTheBar) {
    // Each reply comes later than the bar's pause after a position lasts. The report
    // comes 300 ms after the end record arrived, its late reply included.
    const auto late = WindowUploadHost::kPositionPause * 3 / 2;
    const SerialSettings serial =
        StartSerialModule(1, {"record:late:" + std::to_string(late.count())}, 300);
    const std::string text = test::MakeFirmwareText(10); // 12 records after the header

    CQuelvarDlg window(NetworkSettings(), serial);
    test::ShowAndActivate(window);
    const QRect barPlace = window.ProgressBar()->geometry();
    window.FilePathField()->setText(QString::fromStdString(m_dir.WriteFile("slow.S19", text)));
    window.ModeList()->setCurrentIndex(1);
    BarWatch bar(window.ProgressBar());
    MessageBoxAnswerer answerer;

    ASSERT_TRUE(test::RunUploadToTheEnd(window));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].caption, "Success");

    // Each record as it is acknowledged; the last one may give way to the 0 at once.
    QStringList counted;
    for (int record = 1; record <= 11; ++record)
        counted << QString("%1/12").arg(record);
    QStringList seenCounted = bar.seen.filter(QRegularExpression("/12$"));
    seenCounted.removeAll("12/12");
    EXPECT_EQ(seenCounted, counted + QStringList{"0/12"}) << bar.seen.join(' ').toStdString();

    // No text before the records nor after them; while they go out, the percentage, then
    // the time left too.
    ASSERT_GE(bar.texts.size(), 3) << bar.texts.join('|').toStdString();
    EXPECT_EQ(bar.texts.front(), "");
    EXPECT_EQ(bar.texts.back(), "");
    EXPECT_TRUE(bar.texts.contains(QRegularExpression("^\\d+%$")))
        << bar.texts.join('|').toStdString();
    const QStringList withTimeLeft =
        bar.texts.filter(QRegularExpression("^\\d+% \u2013 \\d+:\\d\\d left$"));
    EXPECT_FALSE(withTimeLeft.isEmpty()) << bar.texts.join('|').toStdString();
    for (const QString& shown : bar.texts)
        EXPECT_TRUE(shown.isEmpty() || shown.contains(QRegularExpression("^\\d+%")))
            << shown.toStdString();
    EXPECT_FALSE(window.ProgressBar()->isTextVisible());
    EXPECT_EQ(window.ProgressBar()->geometry(), barPlace) << "the bar keeps its place and size";
}

// Positions handed over without waiting never overtake the calls around them: a flood of
// them ends with the bar at the last operation's value, and no stale one comes after it.
TEST_F(WindowRunTest, PositionsHandedOverWithoutWaitingLandInOrder) {
    CQuelvarDlg window;
    window.show();
    BarWatch bar(window.ProgressBar());
    std::atomic<bool> done{false};
    constexpr int kRecords = 100000;
    std::thread worker([&] {
        for (int run = 0; run < 3; ++run) {
            window.Host().LockWindow();
            window.Host().SetProgressRange(kRecords);
            for (int record = 1; record <= kRecords; ++record)
                window.Host().SetProgressPos(static_cast<std::size_t>(record));
            window.Host().SetProgressPos(0);
            window.Host().SetStepIcon(STEP_SEND, STEP_DONE);
            window.Host().SetProgressPos(kRecords / 2); // after the end: must not be lost either
            window.Host().UnlockWindow();
        }
        done = true;
    });
    EXPECT_TRUE(test::WaitUntil([&] { return done.load(); }, 60000));
    worker.join();
    QApplication::processEvents();
    EXPECT_EQ(window.ProgressBar()->maximum(), 100);
    EXPECT_EQ(window.ProgressBar()->value(), 0) << "the unlocked window's 0 is the last word";
    // Each run: rising counts (those that went up), the position after the end, then the
    // unlocked window's 0; no count after the 0 of the end but that one position.
    std::vector<std::string> seen;
    for (const QString& step : bar.seen)
        seen.push_back(step.toStdString());
    const int runs = test::ExpectEachRunsCountInOrder(seen, kRecords);
    EXPECT_EQ(runs, 3) << "a position is never dropped when no later one replaced it";
}

TEST_F(WindowRunTest, AFailedStepKeepsItsReportUntilTheNextRunStarts) {
    StartUdpModule({"erase:nak:E"});
    CQuelvarDlg window(test::FastNetworkSettings(m_udp->GetPort(), 2000));
    test::ShowAndActivate(window);
    window.FilePathField()->setText(QString::fromStdString(m_dir.WriteFile("app.S19", kFileText)));
    window.IpAddressField()->SetAddress("127.0.0.1");
    MessageBoxAnswerer answerer;

    ASSERT_TRUE(test::RunUploadToTheEnd(window));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].icon, QMessageBox::Critical);
    EXPECT_EQ(window.ShownStepState(STEP_LINK), STEP_DONE);
    EXPECT_EQ(window.ShownStepState(STEP_CHECK), STEP_DONE);
    EXPECT_EQ(window.ShownStepState(STEP_ERASE), STEP_FAILED);
    EXPECT_EQ(window.ShownStepState(STEP_SEND), STEP_PENDING);
    EXPECT_EQ(window.ShownStepState(STEP_FLASH), STEP_PENDING);
    const QString failureStatus = window.StatusLine()->text();
    EXPECT_NE(failureStatus, "Flash buffer erase...");
    EXPECT_EQ(window.ProgressBar()->maximum(), 100);
    EXPECT_EQ(window.ProgressBar()->value(), 0);
    QStringList firstRun = test::LogLinesWithoutStamps(window);
    EXPECT_EQ(firstRun.last(), "Firmware loading fails");

    // The second run fails at its first step: every other icon was set back to pending.
    m_udp->Stop();
    ASSERT_TRUE(test::RunUploadToTheEnd(window));
    ASSERT_EQ(answerer.Seen().size(), 2u);
    EXPECT_EQ(window.ShownStepState(STEP_LINK), STEP_FAILED);
    for (const UploadStep step : {STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH})
        EXPECT_EQ(window.ShownStepState(step), STEP_PENDING) << StepLabel(step);

    const QStringList lines = test::LogLinesWithoutStamps(window);
    ASSERT_GT(lines.size(), firstRun.size() + 1);
    EXPECT_EQ(lines.mid(0, firstRun.size()), firstRun);
    EXPECT_EQ(lines[firstRun.size()], "") << "one empty line between runs";
    EXPECT_EQ(lines[firstRun.size() + 1], "Start loading firmware");
    // After the run's own lines, the window says what lies behind the failure.
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], "Firmware loading fails");
    EXPECT_TRUE(
        lines.last().startsWith("127.0.0.1 (or a firewall on the way) answered that nothing "
                                "listens on UDP port "))
        << lines.last().toStdString();
}

// What the console prints as a hint after a failed run, the window logs after the run's own
// lines, before the message box, whose text stays the run's own.
TEST_F(WindowRunTest, AFailureWithACauseIsExplainedInTheLogAfterTheRunsOwnLines) {
    StartUdpModule();
    const NetworkSettings reachable = test::FastNetworkSettings(m_udp->GetPort());
    const NetworkSettings held = test::FastNetworkSettings(m_udp->GetPort());
    const test::UdpTestClient portHolder("0.0.0.0", held.localPort);
    const std::string missing = (m_dir.Path() / "ttyGONE").string();
    const std::string app = m_dir.WriteFile("app.S19", kFileText);
    const std::string gone = (m_dir.Path() / "gone.S19").string();
    const std::string binary = m_dir.WriteFile("app.bin", std::string("\x00\x20\x00\x20", 4));
    const struct {
        const char* name;
        NetworkSettings network;
        std::string address; // empty: the serial link
        std::string path;
        std::string box;
        std::string hint;
    } rows[] = {
        {"blank address", reachable, "0.0.0.0", app, "Socket error",
         "0.0.0.0 is not the address of a module: enter the module's own IP address"},
        {"local port held", held, "127.0.0.1", app, "Socket error",
         "UDP port " + std::to_string(held.localPort) + " is held by another program"},
        {"serial device missing", reachable, "", app, "Can not open port COM1...",
         "COM1 (" + missing + ") cannot be opened: No such file or directory"},
        {"file not there", reachable, "127.0.0.1", gone,
         "The file \"" + gone + "\" can not be open", "No such file or directory"},
        // The window has no field for a raw binary image's address: the console has.
        {"raw binary image", reachable, "127.0.0.1", binary,
         "Record #0 has bad format. The file \"" + binary + "\" is not a valid S19 Firmware File",
         "raw binary file: the file is not text but a raw binary image, which does not say "
         "where it loads: give its load address with quelvar-cli's --base ADDR"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SerialSettings serial = test::FastSerialSettings();
        serial.resolveComPort = test::OnlyComPort(1, missing);
        CQuelvarDlg window(row.network, serial);
        test::ShowAndActivate(window);
        window.FilePathField()->setText(QString::fromStdString(row.path));
        if (row.address.empty())
            window.ModeList()->setCurrentIndex(1);
        else
            window.IpAddressField()->SetAddress(QString::fromStdString(row.address));
        QStringList logAtTheBox;
        MessageBoxAnswerer answerer(
            [&](const SeenMessage&) { logAtTheBox = test::LogLinesWithoutStamps(window); });

        ASSERT_TRUE(test::RunUploadToTheEnd(window));

        ASSERT_EQ(answerer.Seen().size(), 1u);
        EXPECT_EQ(answerer.Seen()[0].text.toStdString(), row.box);
        const QStringList lines = test::LogLinesWithoutStamps(window);
        EXPECT_EQ(logAtTheBox, lines) << "the hint is there while the box is shown";
        ASSERT_GE(lines.size(), 4) << lines.join('|').toStdString();
        EXPECT_EQ(lines[lines.size() - 2], "Firmware loading fails");
        EXPECT_TRUE(lines.last().startsWith(QString::fromStdString(row.hint)))
            << lines.last().toStdString();
    }
}

TEST_F(WindowRunTest, ADroppedIntelHexFileIsLoadedAsTheRecordsMadeOfIt) {
    StartUdpModule();
    const std::string srec = m_dir.WriteFile("app.S19", kFileText);
    const std::string hex = (m_dir.Path() / "app.hex").string();
    ASSERT_EQ(std::system(("objcopy -I srec -O ihex '" + srec + "' '" + hex + "'").c_str()), 0);
    CQuelvarDlg window(test::FastNetworkSettings(m_udp->GetPort(), 2000));
    test::ShowAndActivate(window);
    test::DropUrls(window, {QUrl::fromLocalFile(QString::fromStdString(hex))});
    ASSERT_EQ(window.FilePathField()->text().toStdString(), hex);
    window.IpAddressField()->SetAddress("127.0.0.1");
    MessageBoxAnswerer answerer;

    ASSERT_TRUE(test::RunUploadToTheEnd(window));

    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].text, "Firmware loading succeed");
    // The header, the file's 48 bytes in two made records of up to 32 bytes, the count
    // record and the end record.
    QStringList log = kNetworkSuccessLog;
    log.insert(2, "Local firmware check -> converted from Intel HEX: 5 records");
    EXPECT_EQ(test::LogLinesWithoutStamps(window), log);
    EXPECT_EQ(m_udp->GetFlashedImage(), test::ObjcopyImage(kFileText));
}

TEST_F(WindowRunTest, EnterInThePathFieldStartsARun) {
    // A blank address reads 0.0.0.0, which the run refuses at once: a short run.
    CQuelvarDlg window(test::FastNetworkSettings(test::FreeUdpPort()));
    test::ShowAndActivate(window);
    MessageBoxAnswerer answerer;
    window.FilePathField()->setFocus();
    QTest::keyClick(window.FilePathField(), Qt::Key_Return);
    EXPECT_TRUE(window.IsRunActive());
    ASSERT_TRUE(test::WaitUntil([&] { return !window.IsRunActive(); }));
    EXPECT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(test::LogLinesWithoutStamps(window).count("Start loading firmware"), 1);
}

TEST_F(WindowRunTest, TwoQuickClicksOnUploadStartOneRun) {
    CQuelvarDlg window(test::FastNetworkSettings(test::FreeUdpPort()));
    test::ShowAndActivate(window);
    MessageBoxAnswerer answerer;
    QTest::mouseClick(window.UploadButton(), Qt::LeftButton);
    QTest::mouseClick(window.UploadButton(), Qt::LeftButton);
    QTest::mouseDClick(window.UploadButton(), Qt::LeftButton);
    ASSERT_TRUE(test::WaitUntil([&] { return !window.IsRunActive(); }));
    QTest::qWait(100); // a second run would have started by now
    EXPECT_FALSE(window.IsRunActive());
    EXPECT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(test::LogLinesWithoutStamps(window).count("Start loading firmware"), 1);
}

TEST_F(WindowRunTest, AWindowTornDownDuringARunWaitsForItsThreadAndShowsNoMoreBoxes) {
    // The module's port is held but never answers: the link test runs into its time-out.
    test::UdpTestClient silentModule;
    NetworkSettings settings = test::FastNetworkSettings(silentModule.Port());
    auto window = std::make_unique<CQuelvarDlg>(settings);
    window->IpAddressField()->SetAddress("127.0.0.1");
    window->show();
    window->UploadButton()->click();
    ASSERT_TRUE(window->IsRunActive());
    MessageBoxAnswerer answerer;

    window.reset();

    EXPECT_TRUE(answerer.Seen().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(WindowRunTest, HostCallsFromAnotherThreadAreCarriedOutInOrderBeforeTheyReturn) {
    CQuelvarDlg window;
    window.FilePathField()->setText("/firmware/app.S19");
    window.IpAddressField()->SetAddress("192.168.4.20");
    window.ComPortList()->setCurrentIndex(7);
    BarWatch bar(window.ProgressBar());
    std::atomic<bool> done{false};
    std::string path, address;
    int port = -1;
    std::thread worker([&] {
        path = window.Host().GetFirmwarePath();
        address = window.Host().GetModuleAddress();
        port = window.Host().GetComPortIndex();
        window.Host().SetStatusText("Send firmware...");
        // More records than 16 bits can count: the bar keeps the whole range.
        window.Host().SetProgressRange(70000);
        window.Host().SetProgressPos(69999);
        window.Host().StartBusyProgress();
        window.Host().StopBusyProgress();
        done = true;
    });
    EXPECT_TRUE(test::WaitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(path, "/firmware/app.S19");
    EXPECT_EQ(address, "192.168.4.20");
    EXPECT_EQ(port, 7);
    EXPECT_EQ(window.StatusLine()->text(), "Send firmware...");
    EXPECT_TRUE(bar.seen.contains("69999/70000")) << bar.seen.join(' ').toStdString();
    EXPECT_EQ(window.ProgressBar()->maximum(), 100) << "the busy bar stops counted, 0..100";
}

} // namespace
} // namespace quelvar
