// Whole upload runs driven through the real window against the substitute module, over
// loopback UDP (the module in this program) and over a COM port that the Wine prefix maps
// to a pseudo-terminal (the Linux module, started by run-window-tests), with the message
// boxes answered as a user would.

#include "BarWatch.h"
#include "DialogWatcher.h"
#include "FaultList.h"
#include "LoopbackPorts.h"
#include "SRecordText.h"
#include "TempDir.h"
#include "WindowDriver.h"
#include "module-sim/UdpModule.h"
#include "platform/SystemError.h"
#include "windows/WideText.h"
#include "winui/QuelvarDlg.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quelvar {
namespace {

using test::Item;
using test::SeenBox;
using test::Text;
using Lines = std::vector<std::string>;

constexpr UploadStep kSteps[] = {STEP_LINK, STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH};
constexpr int kLockedControlIds[] = {IDC_BROWSE,    IDC_UPLOAD,     IDC_ABOUT, IDOK,
                                     IDC_FILE_PATH, IDC_IP_ADDRESS, IDC_MODE,  IDC_COM_PORTS};

// The header, three data records, and the end record: five records follow the header
// (three data records, the count record, the end record).
constexpr std::size_t kDataRecords = 3;
const std::string kFileText = test::MakeFirmwareText(kDataRecords);

const Lines kNetworkSuccessLog = {"Start loading firmware",     "Link test -> OK",
                                  "Local firmware check -> OK", "Erase -> OK",
                                  "Firmware sending -> OK",     "Firmware flashing -> OK",
                                  "Firmware loading succeed"};

// What the module must hold after the file went whole: record i writes 16 bytes counting
// up from i at address 16 i. Made from how the file was made, not from reading it.
modulesim::ModuleImage ExpectedImage(std::size_t dataRecords) {
    modulesim::ModuleImage image;
    for (std::size_t record = 0; record < dataRecords; ++record) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < 16; ++i)
            bytes.push_back(static_cast<std::uint8_t>(record + i));
        image.Write(static_cast<std::uint32_t>(record * 16), bytes);
    }
    return image;
}

// The state each step's icon control shows, read back from its picture.
std::optional<StepState> ShownState(const CQuelvarDlg& window, UploadStep step) {
    const test::IconPicture shown = test::PictureOf(reinterpret_cast<HICON>(
        ::SendMessageW(Item(window, test::StepIconId(step)), STM_GETICON, 0, 0)));
    for (const auto& [state, id] :
         {std::pair{STEP_PENDING, IDI_STEP_PENDING}, std::pair{STEP_DONE, IDI_STEP_DONE},
          std::pair{STEP_FAILED, IDI_STEP_FAILED}})
        if (shown == test::ResourcePicture(id, 32))
            return state;
    return std::nullopt;
}

void ExpectStates(const CQuelvarDlg& window, const std::vector<StepState>& states) {
    for (std::size_t i = 0; i < std::size(kSteps); ++i) {
        EXPECT_EQ(window.ShownStepState(kSteps[i]), states[i]) << StepLabel(kSteps[i]);
        EXPECT_EQ(ShownState(window, kSteps[i]), states[i]) << "icon of " << StepLabel(kSteps[i]);
    }
}

// The bar as a run leaves it: counted 0..100 at 0, no moving band, no text.
void ExpectEmptyBar(const CQuelvarDlg& window) {
    const HWND bar = Item(window, IDC_PROGRESS);
    EXPECT_EQ(::SendMessageW(bar, PBM_GETRANGE, FALSE, 0), 100);
    EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
    EXPECT_FALSE(::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE);
    EXPECT_EQ(Text(bar), "");
}

// The window while a run waits in its message box, looked at from the watching thread as
// the user would try it.
struct LockedView {
    bool inputsDisabled = true;
    bool logEnabled = false;
    bool closeRefused = false;
    bool closeGreyed = false;
    bool dropIgnored = false;
};

LockedView LookAtLockedWindow(CQuelvarDlg& window) {
    LockedView view;
    for (const int id : kLockedControlIds)
        view.inputsDisabled = view.inputsDisabled && !::IsWindowEnabled(Item(window, id));
    view.logEnabled = ::IsWindowEnabled(Item(window, IDC_LOG)) != FALSE;
    ::SendMessageW(window.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
    view.closeRefused = !window.Ended() && ::IsWindowVisible(window.Handle());
    view.closeGreyed =
        (::GetMenuState(::GetSystemMenu(window.Handle(), FALSE), SC_CLOSE, MF_BYCOMMAND) &
         MF_GRAYED) != 0;
    const std::string before = Text(Item(window, IDC_FILE_PATH));
    test::DropFiles(window.Handle(), {L"C:\\dropped\\during\\run.S19"});
    view.dropIgnored = Text(Item(window, IDC_FILE_PATH)) == before;
    return view;
}

void SetPath(const CQuelvarDlg& window, const std::string& path) {
    ::SetWindowTextW(Item(window, IDC_FILE_PATH), WideText(path).c_str());
}

// A number from the environment that run-window-tests sets; nothing when it is not set.
std::optional<int> EnvironmentNumber(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        return std::nullopt;
    return std::atoi(value);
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

    // The COM number of a serial module that run-window-tests started; skips the test when
    // there is none (run by hand), fails it when the run asks for every row.
    std::optional<int> SerialModuleCom(const char* variable) {
        const std::optional<int> com = EnvironmentNumber(variable);
        if (!com && std::getenv("QUELVAR_REQUIRE_ALL") != nullptr)
            ADD_FAILURE() << variable << " is not set: run the program with run-window-tests";
        return com;
    }

    // The window shown with the test's firmware file, set for a serial run on COM<com>.
    void ShowForSerialRun(CQuelvarDlg& window, int com) {
        test::CreateAndShow(window);
        SetPath(window, m_dir.WriteFile("app.S19", kFileText));
        test::Choose(Item(window, IDC_MODE), kSerialMode);
        test::Choose(Item(window, IDC_COM_PORTS), com - 1);
    }

    test::TempDir m_dir;
    std::unique_ptr<modulesim::UdpModule> m_udp;
};

TEST_F(WindowRunTest, ANetworkRunLoadsTheFileAndReportsEveryStep) {
    StartUdpModule();
    CQuelvarDlg window(test::FastNetworkSettings(m_udp->GetPort()));
    test::CreateAndShow(window);
    SetPath(window, m_dir.WriteFile("app.S19", kFileText));
    test::TypeAddress(Item(window, IDC_IP_ADDRESS), 127, 0, 0, 1);
    test::BarWatch bar(Item(window, IDC_PROGRESS));
    LockedView locked;
    const test::MessageBoxAnswerer answerer(
        ::GetCurrentThreadId(), window.Handle(),
        [&](const SeenBox&) { locked = LookAtLockedWindow(window); });

    ASSERT_TRUE(test::RunUploadToTheEnd(window));

    const std::vector<SeenBox> seen = answerer.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].icon, test::BoxIcon::Information);
    EXPECT_EQ(seen[0].caption, "Success");
    EXPECT_EQ(seen[0].text, "Firmware loading succeed");
    EXPECT_TRUE(seen[0].hasOnlyOk);
    EXPECT_EQ(seen[0].owner, window.Handle());
    ExpectStates(window, {STEP_DONE, STEP_DONE, STEP_DONE, STEP_DONE, STEP_DONE});
    EXPECT_EQ(Text(Item(window, IDC_STATUS)), "Firmware loaded...");
    EXPECT_EQ(test::LogLinesWithoutStamps(window), kNetworkSuccessLog);
    EXPECT_EQ(m_udp->GetFlashedImage(), ExpectedImage(kDataRecords));

    // Busy while the module works, the records counted, then the bar left empty.
    EXPECT_TRUE(bar.busySeen);
    EXPECT_EQ(test::WhereTheCountGoesBack(bar.seen), "");
    ExpectEmptyBar(window);

    EXPECT_TRUE(locked.inputsDisabled);
    EXPECT_TRUE(locked.logEnabled);
    EXPECT_TRUE(locked.closeRefused);
    EXPECT_TRUE(locked.closeGreyed);
    EXPECT_TRUE(locked.dropIgnored);
    for (const int id : kLockedControlIds)
        EXPECT_TRUE(::IsWindowEnabled(Item(window, id))) << id;
    EXPECT_FALSE(::GetMenuState(::GetSystemMenu(window.Handle(), FALSE), SC_CLOSE, MF_BYCOMMAND) &
                 MF_GRAYED);
    ::SendMessageW(window.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(test::ServeUntil(
        window, [&] { return window.Ended(); }, 2000))
        << "the window closes again once the run is over";
}

TEST_F(WindowRunTest, AFailedStepKeepsItsReportUntilTheNextRunStarts) {
    StartUdpModule({"erase:nak:E"});
    CQuelvarDlg window(test::FastNetworkSettings(m_udp->GetPort()));
    test::CreateAndShow(window);
    SetPath(window, m_dir.WriteFile("app.S19", kFileText));
    test::TypeAddress(Item(window, IDC_IP_ADDRESS), 127, 0, 0, 1);
    const test::MessageBoxAnswerer answerer(::GetCurrentThreadId(), window.Handle());

    ASSERT_TRUE(test::RunUploadToTheEnd(window));
    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].icon, test::BoxIcon::Error);
    ExpectStates(window, {STEP_DONE, STEP_DONE, STEP_FAILED, STEP_PENDING, STEP_PENDING});
    EXPECT_NE(Text(Item(window, IDC_STATUS)), "Flash buffer erase...");
    ExpectEmptyBar(window);
    const Lines firstRun = test::LogLinesWithoutStamps(window);
    ASSERT_FALSE(firstRun.empty());
    EXPECT_EQ(firstRun.back(), "Firmware loading fails");
    EXPECT_TRUE(::IsWindowEnabled(Item(window, IDC_UPLOAD)));

    // The second run fails at its first step: every other icon was set back to pending.
    m_udp->Stop();
    ASSERT_TRUE(test::RunUploadToTheEnd(window));
    ASSERT_EQ(answerer.Seen().size(), 2u);
    ExpectStates(window, {STEP_FAILED, STEP_PENDING, STEP_PENDING, STEP_PENDING, STEP_PENDING});
    const Lines lines = test::LogLinesWithoutStamps(window);
    ASSERT_GT(lines.size(), firstRun.size() + 1);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(firstRun.size())), firstRun);
    EXPECT_EQ(lines[firstRun.size()], "") << "one empty line between runs";
    EXPECT_EQ(lines[firstRun.size() + 1], "Start loading firmware");
}

// What the console prints as a hint after a failed run, the window logs after the run's own
// lines, before the message box, whose text stays the run's own.
TEST_F(WindowRunTest, AFailureWithACauseIsExplainedInTheLogAfterTheRunsOwnLines) {
    StartUdpModule();
    const NetworkSettings reachable = test::FastNetworkSettings(m_udp->GetPort());
    const NetworkSettings held = test::FastNetworkSettings(m_udp->GetPort());
    test::SilentUdpPeer portHolder(held.localPort);
    const std::string app = m_dir.WriteFile("app.S19", kFileText);
    const std::string gone = (m_dir.Path() / "gone.S19").string();
    constexpr int kNoDeviceCom = 19;
    // In the system's own words.
    const std::string notFound = ErrorText(ERROR_FILE_NOT_FOUND);
    const struct {
        const char* name;
        NetworkSettings network;
        std::optional<int> comIndex; // the serial link on this port; else the network
        bool blankAddress;           // the network, with no address typed
        std::string path;
        std::string box;
        std::string hint;
    } rows[] = {
        {"blank address", reachable, std::nullopt, true, app, "Socket error",
         "0.0.0.0 is not the address of a module: enter the module's own IP address"},
        {"local port held", held, std::nullopt, false, app, "Socket error",
         "UDP port " + std::to_string(held.localPort) + " is held by another program (" +
             ErrorText(WSAEADDRINUSE) + "): close it and try again"},
        {"a COM port with no device", reachable, kNoDeviceCom - 1, false, app,
         "Can not open port COM" + std::to_string(kNoDeviceCom) + "...",
         "COM" + std::to_string(kNoDeviceCom) + " cannot be opened: " + notFound +
             "; the device is not there: is it plugged in?"},
        {"file not there", reachable, std::nullopt, false, gone,
         "The file \"" + gone + "\" can not be open", notFound},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CQuelvarDlg window(row.network, test::FastSerialSettings());
        test::CreateAndShow(window);
        SetPath(window, row.path);
        if (row.comIndex) {
            test::Choose(Item(window, IDC_MODE), kSerialMode);
            test::Choose(Item(window, IDC_COM_PORTS), *row.comIndex);
        } else if (!row.blankAddress) {
            test::TypeAddress(Item(window, IDC_IP_ADDRESS), 127, 0, 0, 1);
        }
        Lines logAtTheBox;
        const test::MessageBoxAnswerer answerer(
            ::GetCurrentThreadId(), window.Handle(),
            [&](const SeenBox&) { logAtTheBox = test::LogLinesWithoutStamps(window); });

        ASSERT_TRUE(test::RunUploadToTheEnd(window));

        ASSERT_EQ(answerer.Seen().size(), 1u);
        EXPECT_EQ(answerer.Seen()[0].text, row.box);
        const Lines lines = test::LogLinesWithoutStamps(window);
        EXPECT_EQ(logAtTheBox, lines) << "the hint is there while the box is shown";
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(lines[lines.size() - 2], "Firmware loading fails");
        EXPECT_EQ(lines.back().rfind(row.hint, 0), 0u) << lines.back();
    }
}

TEST_F(WindowRunTest, ASerialRunLoadsTheFileAndReportsEveryStep) {
    const std::optional<int> com = SerialModuleCom("QUELVAR_TEST_SERIAL_COM");
    if (!com)
        GTEST_SKIP() << "no serial module: run the program with run-window-tests";
    const std::string imagePath = std::getenv("QUELVAR_TEST_SERIAL_IMAGE");
    CQuelvarDlg window(NetworkSettings(), test::FastSerialSettings());
    ShowForSerialRun(window, *com);
    test::BarWatch bar(Item(window, IDC_PROGRESS));
    const test::MessageBoxAnswerer answerer(::GetCurrentThreadId(), window.Handle());

    ASSERT_TRUE(test::RunUploadToTheEnd(window));

    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].caption, "Success");
    EXPECT_EQ(answerer.Seen()[0].icon, test::BoxIcon::Information);
    ExpectStates(window, {STEP_DONE, STEP_DONE, STEP_DONE, STEP_DONE, STEP_DONE});
    EXPECT_EQ(Text(Item(window, IDC_STATUS)), "Firmware loaded...");
    Lines expected = kNetworkSuccessLog;
    expected[1] = "Bootloader hook -> OK";
    EXPECT_EQ(test::LogLinesWithoutStamps(window), expected);
    const std::optional<modulesim::ModuleImage> image =
        modulesim::ModuleImage::FromText(test::ReadWholeFile(imagePath));
    ASSERT_TRUE(image.has_value()) << imagePath;
    EXPECT_EQ(*image, ExpectedImage(kDataRecords));
    EXPECT_TRUE(bar.busySeen);
    EXPECT_EQ(test::WhereTheCountGoesBack(bar.seen), "");
    ExpectEmptyBar(window);
}

TEST_F(WindowRunTest, ASerialRunRefusedAtARecordShowsTheFailureThenGivesTheWindowBack) {
    const std::optional<int> com = SerialModuleCom("QUELVAR_TEST_FAILING_COM");
    if (!com)
        GTEST_SKIP() << "no serial module: run the program with run-window-tests";
    // The module refuses record #2 with 'W' (QUELVAR_TEST_FAILING_FAULT).
    CQuelvarDlg window(NetworkSettings(), test::FastSerialSettings());
    ShowForSerialRun(window, *com);
    test::BarWatch bar(Item(window, IDC_PROGRESS));
    const test::MessageBoxAnswerer answerer(::GetCurrentThreadId(), window.Handle());

    ASSERT_TRUE(test::RunUploadToTheEnd(window));

    ASSERT_EQ(answerer.Seen().size(), 1u);
    EXPECT_EQ(answerer.Seen()[0].icon, test::BoxIcon::Error);
    EXPECT_TRUE(answerer.Seen()[0].hasOnlyOk);
    ExpectStates(window, {STEP_DONE, STEP_DONE, STEP_DONE, STEP_FAILED, STEP_PENDING});
    EXPECT_NE(Text(Item(window, IDC_STATUS)), "Send firmware...");
    const Lines lines = test::LogLinesWithoutStamps(window);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Start loading firmware");
    EXPECT_EQ(lines[1], "Bootloader hook -> OK");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Firmware loading fails"), lines.end());
    // What was counted never went back, and the bar was left empty.
    EXPECT_EQ(test::WhereTheCountGoesBack(bar.seen), "");
    ExpectEmptyBar(window);
    for (const int id : kLockedControlIds)
        EXPECT_TRUE(::IsWindowEnabled(Item(window, id))) << id;
}

TEST_F(WindowRunTest, EnterInThePathFieldStartsARun) {
    // A blank address reads 0.0.0.0, which the run refuses at once: a short run.
    CQuelvarDlg window(test::FastNetworkSettings(test::FreeUdpPort()));
    test::CreateAndShow(window);
    const test::MessageBoxAnswerer answerer(::GetCurrentThreadId(), window.Handle());
    ::SetFocus(Item(window, IDC_FILE_PATH));
    test::PressKey(window, Item(window, IDC_FILE_PATH), VK_RETURN);
    ASSERT_TRUE(test::ServeUntil(window, [&] { return !window.IsRunActive(); }));
    EXPECT_EQ(answerer.Seen().size(), 1u);
    const Lines lines = test::LogLinesWithoutStamps(window);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Start loading firmware"), 1);
}

TEST_F(WindowRunTest, TwoQuickClicksOnUploadStartOneRun) {
    CQuelvarDlg window(test::FastNetworkSettings(test::FreeUdpPort()));
    test::CreateAndShow(window);
    const test::MessageBoxAnswerer answerer(::GetCurrentThreadId(), window.Handle());
    test::Click(Item(window, IDC_UPLOAD));
    test::Click(Item(window, IDC_UPLOAD));
    ::SendMessageW(window.Handle(), WM_COMMAND, MAKEWPARAM(IDC_UPLOAD, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Item(window, IDC_UPLOAD)));
    ASSERT_TRUE(test::ServeUntil(window, [&] { return !window.IsRunActive(); }));
    test::ServeFor(window, 100); // a second run would have started by now
    EXPECT_FALSE(window.IsRunActive());
    EXPECT_EQ(answerer.Seen().size(), 1u);
    const Lines lines = test::LogLinesWithoutStamps(window);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Start loading firmware"), 1);
}

TEST_F(WindowRunTest, AWindowTornDownDuringARunWaitsForItsThreadAndShowsNoMoreBoxes) {
    // The module's port is held but never answers: the link test runs into its time-out.
    const test::SilentUdpPeer silentModule;
    auto window = std::make_unique<CQuelvarDlg>(test::FastNetworkSettings(silentModule.Port()));
    test::CreateAndShow(*window);
    test::TypeAddress(Item(*window, IDC_IP_ADDRESS), 127, 0, 0, 1);
    test::Click(Item(*window, IDC_UPLOAD));
    ASSERT_TRUE(window->IsRunActive());
    const test::MessageBoxAnswerer answerer(::GetCurrentThreadId(), window->Handle());

    const auto start = std::chrono::steady_clock::now();
    window.reset();

    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(answerer.Seen().empty());
}

} // namespace
} // namespace quelvar
