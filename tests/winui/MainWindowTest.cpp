// The main window as the user meets it: its template, its initial state, the mode and the
// COM port's tool tip, the file path by drop, the keys, the ways it ends, the minimised
// window's icon, and the About box.

#include "DialogWatcher.h"
#include "WindowDriver.h"
#include "windows/WideText.h"
#include "winui/Icons.h"
#include "winui/QuelvarDlg.h"
#include "winui/Resource.h"

// clang-format off
#include <windows.h>
#include <commctrl.h>
// clang-format on

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar {
namespace {

using test::Item;
using test::Text;

constexpr UploadStep kSteps[] = {STEP_LINK, STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH};

// Handed back as a picture, so that a control's icon can be compared by what it shows and not by
// its handle.
test::IconPicture ShownIcon(HWND control) {
    return test::PictureOf(reinterpret_cast<HICON>(::SendMessageW(control, STM_GETICON, 0, 0)));
}

// A button keeps its icon under BM_GETIMAGE, not under the STM_GETICON that a static control
// answers, hence the second helper.
test::IconPicture ButtonFace(HWND button) {
    return test::PictureOf(
        reinterpret_cast<HICON>(::SendMessageW(button, BM_GETIMAGE, IMAGE_ICON, 0)));
}

std::vector<std::string> ListEntries(HWND list) {
    std::vector<std::string> entries;
    const auto count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int index = 0; index < count; ++index) {
        // The length message leaves out the terminating null, but the text message writes it, so
        // the buffer is one longer. "IP" gets 3 characters of room and is cut back to the 2
        // reported as copied, which keeps the null out of the comparison.
        std::wstring text(
            static_cast<std::size_t>(::SendMessageW(list, CB_GETLBTEXTLEN, index, 0)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            ::SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()))));
        entries.push_back(Utf8Text(text));
    }
    return entries;
}

// The window's rectangle in its owner's client coordinates (a control), or on the screen.
RECT PlaceOf(HWND window) {
    RECT place;
    ::GetWindowRect(window, &place);
    // GetParent also gives the owner of a top-level window, so the WS_CHILD test is what keeps
    // such a window in screen coordinates. Mapping two points moves both corners of the rectangle
    // at once.
    if (const HWND parent = ::GetParent(window);
        parent != nullptr && (::GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD) != 0)
        ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

// Where the dialog manager puts a control given in dialog units: each of the four numbers
// turned into pixels on its own.
RECT DialogUnits(HWND dialog, int x, int y, int width, int height) {
    // Width and height travel in the right and bottom fields, and are added to the origin only
    // after the conversion. The order matters for rounding: with a base width of 6 pixels, x 7 and
    // width 515 become 11 + 773 = 784, whereas their sum 522 converted at once would be 783.
    RECT units{x, y, width, height};
    ::MapDialogRect(dialog, &units);
    return RECT{units.left, units.top, units.left + units.right, units.top + units.bottom};
}

// RECT has no comparison of its own, and the expectations need one.
bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Gives position and size for failure messages: the corners 7,7 and 522,44 read "7,7 515x37".
std::string Describe(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

// The window's tool tip for the COM port list, as it would show now.
std::string ComPortToolTipShown(const CQuelvarDlg& window) {
    // The tool tip is a top-level window of its own and not a child of the dialog, so it is looked
    // for among this thread's windows.
    const HWND list = Item(window, IDC_COM_PORTS);
    HWND tip = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND candidate, LPARAM found) {
            // The first tool tip window of the thread is taken and the search stops there. Whose
            // it is gets checked afterwards, by its owner.
            if (test::ClassName(candidate) == "tooltips_class32") {
                *reinterpret_cast<HWND*>(found) = candidate;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tip));
    // Without this check, a tool tip left by another window on the same thread could be read in
    // place of this one's.
    if (tip == nullptr || ::GetWindow(tip, GW_OWNER) != window.Handle())
        return "(no tool tip)";
    wchar_t text[512] = {};
    // A tool is looked up by the pair of hwnd and uId. Here uId is the list's own handle, so the
    // text is found only if the tool was registered for the list under that handle. If it is not
    // found, the zeroed buffer gives an empty string.
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window.Handle();
    tool.uId = reinterpret_cast<UINT_PTR>(list);
    tool.lpszText = text;
    ::SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
    return Utf8Text(text);
}

// Reads the state before any input reaches the window. Most of it is asked of the controls by
// message, so the test sees what a user would see and not what the class believes.
TEST(MainWindowTest, OpensInItsInitialState) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    const HWND dialog = window.Handle();
    ASSERT_NE(dialog, nullptr);

    EXPECT_EQ(Text(dialog), "Quelvar 1.0");
    // A fixed window that can be minimised but neither maximised nor resized.
    const LONG_PTR style = ::GetWindowLongPtrW(dialog, GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME) << "a fixed frame";
    EXPECT_TRUE(style & WS_SYSMENU);
    const LONG_PTR exStyle = ::GetWindowLongPtrW(dialog, GWL_EXSTYLE);
    // Without this style the shell offers no drop on the window, and the file path could not be
    // filled that way.
    EXPECT_TRUE(exStyle & WS_EX_ACCEPTFILES);
    EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);
    const test::IconPicture application = test::ResourcePicture(IDR_MAINFRAME, 32);
    // Two pictures that both failed to load would compare equal. This shows that the icon resource
    // yields pixels at all, so that the comparisons below mean something.
    EXPECT_FALSE(application.pixels.empty());
    EXPECT_EQ(
        test::PictureOf(reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, ICON_BIG, 0))),
        test::PictureOf(LoadIconResource(IDR_MAINFRAME, ::GetSystemMetrics(SM_CXICON))));
    EXPECT_EQ(
        test::PictureOf(reinterpret_cast<HICON>(::SendMessageW(dialog, WM_GETICON, ICON_SMALL, 0))),
        test::PictureOf(LoadIconResource(IDR_MAINFRAME, ::GetSystemMetrics(SM_CXSMICON))));
    // Here the handles themselves are compared, so the check relies on LoadIconResource giving the
    // same handle each time for the same icon and size.
    EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageW(dialog, WM_QUERYDRAGICON, 0, 0)),
              LoadIconResource(IDR_MAINFRAME, ::GetSystemMetrics(SM_CXICON)))
        << "the minimised window is dragged as the application icon";

    // Centred on the screen's work area.
    RECT area;
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    const RECT place = PlaceOf(dialog);
    // Left plus right is twice the centre, so a tolerance of 2 allows one pixel of shift. A window
    // 801 wide in an area 1920 wide may span 559 to 1360: the sum is 1919 against 1920, which
    // passes.
    EXPECT_NEAR(place.left + place.right, area.left + area.right, 2) << Describe(place);
    EXPECT_NEAR(place.top + place.bottom, area.top + area.bottom, 2) << Describe(place);

    EXPECT_EQ(Text(Item(window, IDC_FILE_PATH)), "");
    EXPECT_EQ(ListEntries(Item(window, IDC_MODE)), (std::vector<std::string>{"IP", "SERIAL"}));
    EXPECT_EQ(test::ChosenText(Item(window, IDC_MODE)), "IP");
    EXPECT_EQ(Text(Item(window, IDC_ADDRESS_LABEL)), "IP address :");
    EXPECT_TRUE(::IsWindowVisible(Item(window, IDC_IP_ADDRESS)));
    EXPECT_TRUE(::SendMessageW(Item(window, IDC_IP_ADDRESS), IPM_ISBLANK, 0, 0));
    EXPECT_FALSE(::IsWindowVisible(Item(window, IDC_COM_PORTS)));
    const std::vector<std::string> ports = ListEntries(Item(window, IDC_COM_PORTS));
    ASSERT_EQ(ports.size(), 20u);
    // The names count from one while the list counts from zero: index 0 is COM1 and index 19 is
    // COM20.
    for (std::size_t index = 0; index < ports.size(); ++index)
        EXPECT_EQ(ports[index], "COM" + std::to_string(index + 1));
    EXPECT_EQ(test::ChosenText(Item(window, IDC_COM_PORTS)), "COM1");
    EXPECT_EQ(::SendMessageW(Item(window, IDC_COM_PORTS), CB_GETMINVISIBLE, 0, 0), 20)
        << "the list opens with all twenty ports in view";

    // One picture serves for all the steps, since each of them starts out pending.
    const test::IconPicture pending = test::ResourcePicture(IDI_STEP_PENDING, 32);
    for (const UploadStep step : kSteps) {
        // The window's own record and the icon on screen are checked separately, so that a state
        // changed without its icon, or the other way round, is noticed.
        EXPECT_EQ(window.ShownStepState(step), STEP_PENDING) << StepLabel(step);
        EXPECT_EQ(ShownIcon(Item(window, test::StepIconId(step))), pending) << StepLabel(step);
    }
    EXPECT_EQ(Text(Item(window, IDC_STATUS)), "Idle...");
    const HWND bar = Item(window, IDC_PROGRESS);
    // The message returns just one limit; both are delivered through the structure.
    PBRANGE range{};
    ::SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iLow, 0);
    EXPECT_EQ(range.iHigh, 100);
    EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
    // A marquee bar shows endless movement and no position, so the range and position above would
    // say nothing about it.
    EXPECT_FALSE(::GetWindowLongPtrW(bar, GWL_STYLE) & PBS_MARQUEE);
    EXPECT_EQ(Text(Item(window, IDC_LOG)), "");

    // The low word holds the default button's id. The high word only marks that there is one, and
    // has to be cut off before comparing.
    EXPECT_EQ(LOWORD(::SendMessageW(dialog, DM_GETDEFID, 0, 0)), IDC_UPLOAD);
    EXPECT_EQ(ButtonFace(Item(window, IDC_UPLOAD)), test::ResourcePicture(IDI_UPLOAD, 32));
    EXPECT_EQ(ButtonFace(Item(window, IDC_ABOUT)), test::ResourcePicture(IDI_ABOUT, 32));
    // Quit carries a 16 pixel icon, unlike its two neighbours with 32, and the picture must be
    // loaded at the same size to match.
    EXPECT_EQ(ButtonFace(Item(window, IDOK)), test::ResourcePicture(IDI_QUIT, 16));
    // The path field is the first tab stop of the template, and the Tab test below starts from
    // this focus.
    EXPECT_EQ(::GetFocus(), Item(window, IDC_FILE_PATH));
    // If the menu had no Close item, the state would come back with all bits set, so the check
    // fails for a missing item as well as for a greyed one.
    EXPECT_FALSE(::GetMenuState(::GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND) &
                 MF_GRAYED);
}

// Every control of the template, in template order (which is the order of the dialog's
// children): its class, id, text, place in dialog units, and whether Tab reaches it.
TEST(MainWindowTest, TheTemplatePlacesEveryControlInOrder) {
    struct Control {
        const char* className;
        int id;
        const char* text;
        RECT units; // x, y, width, height
        bool tabStop;
    };
    // The row order is part of what is tested: it sets the children's order and with it the Tab
    // order, so a control moved in the template must be moved here too. The COM port list and the
    // IP address input share the place 15,88 because only one of them shows at a time. Labels and
    // group boxes share the id IDC_STATIC and can be told apart only by position in this table.
    const Control template102[] = {
        {"Button", IDC_STATIC, "File Selection", {7, 7, 515, 37}, false},
        {"Static", IDC_STATIC, "File path :", {15, 22, 33, 8}, false},
        {"Edit", IDC_FILE_PATH, "", {52, 19, 420, 14}, true},
        {"Button", IDC_BROWSE, "Browse...", {479, 19, 39, 14}, true},
        {"Button", IDC_STATIC, "Communication", {7, 44, 116, 63}, false},
        {"Static", IDC_STATIC, "Mode :", {15, 61, 23, 8}, false},
        {"ComboBox", IDC_MODE, "IP", {44, 59, 71, 30}, true},
        {"Static", IDC_ADDRESS_LABEL, "IP address :", {15, 76, 100, 8}, false},
        {"ComboBox", IDC_COM_PORTS, "COM1", {15, 88, 100, 30}, true},
        {"SysIPAddress32", IDC_IP_ADDRESS, "0.0.0.0", {15, 88, 100, 15}, true},
        {"Button", IDC_STATIC, "Status", {130, 44, 288, 63}, false},
        {"Static", IDC_LINK_TEST_ICON, "", {144, 63, 21, 20}, false},
        {"Static", IDC_STATIC, "Link test", {140, 91, 28, 8}, false},
        {"Static", IDC_LOCAL_CHECK_ICON, "", {192, 63, 21, 20}, false},
        {"Static", IDC_STATIC, "Local check", {184, 91, 37, 8}, false},
        {"Static", IDC_ERASED_ICON, "", {240, 63, 21, 20}, false},
        {"Static", IDC_STATIC, "Erased", {239, 91, 23, 8}, false},
        {"Static", IDC_RECEIVED_ICON, "", {288, 63, 21, 20}, false},
        {"Static", IDC_STATIC, "Received", {283, 91, 30, 8}, false},
        {"Static", IDC_FLASHED_ICON, "", {336, 63, 21, 20}, false},
        {"Static", IDC_STATIC, "Flashed", {333, 91, 26, 8}, false},
        {"Button", IDC_UPLOAD, "", {376, 58, 37, 30}, true},
        {"Static", IDC_STATIC, "Upload", {383, 91, 23, 8}, false},
        {"Button", IDC_STATIC, "Application", {426, 44, 96, 63}, false},
        {"Button", IDC_ABOUT, "", {432, 58, 37, 30}, true},
        {"Static", IDC_STATIC, "About", {440, 91, 20, 8}, false},
        {"Button", IDOK, "", {480, 58, 37, 30}, true},
        {"Static", IDC_STATIC, "Quit", {491, 91, 14, 8}, false},
        {"Button", IDC_STATIC, "Operations", {7, 107, 515, 28}, false},
        {"Static", IDC_STATUS, "Idle...", {15, 119, 107, 8}, false},
        {"msctls_progress32", IDC_PROGRESS, "", {126, 116, 389, 14}, false},
        {"Edit", IDC_LOG, "", {7, 137, 515, 86}, false},
    };
    CQuelvarDlg window;
    test::CreateAndShow(window);
    const HWND dialog = window.Handle();

    RECT client;
    ::GetClientRect(dialog, &client);
    // The client area is compared, not the window, because the template's size leaves out the
    // frame and the title bar.
    EXPECT_TRUE(SameRect(client, DialogUnits(dialog, 0, 0, 529, 230))) << Describe(client);
    // The dialog font: 8 points.
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(dialog, WM_GETFONT, 0, 0)), sizeof font,
                 &font);
    const HDC screen = ::GetDC(nullptr);
    // A negative height means the height of the characters without the internal leading. At 96
    // pixels per inch, 8 points are 8 * 96 / 72 = 10.67, rounded to 11, so the font must say -11.
    EXPECT_EQ(font.lfHeight, -::MulDiv(8, ::GetDeviceCaps(screen, LOGPIXELSY), 72));
    ::ReleaseDC(nullptr, screen);

    std::size_t index = 0;
    // Walks the direct children only, from the first one created onwards, with the index running
    // alongside in the table. Hidden children are met too, so the COM port list is checked
    // although it does not show.
    for (HWND child = ::GetWindow(dialog, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT), ++index) {
        // This has to stop the test, because the next line would read past the end of the table.
        ASSERT_LT(index, std::size(template102)) << "a control more: " << test::ClassName(child);
        const Control& expected = template102[index];
        // Names the row in every failure below, which matters where the id is shared and does not
        // identify the control.
        SCOPED_TRACE(std::string(expected.className) + " " + std::to_string(expected.id) + " \"" +
                     expected.text + "\"");
        EXPECT_EQ(test::ClassName(child), expected.className);
        EXPECT_EQ(::GetDlgCtrlID(child), expected.id);
        // The texts given for these three only label the trace. What the two lists have chosen and
        // what the address holds are checked through their own messages in other tests.
        if (expected.id != IDC_MODE && expected.id != IDC_COM_PORTS &&
            expected.id != IDC_IP_ADDRESS) {
            EXPECT_EQ(Text(child), expected.text);
        }
        const bool tabStop = (::GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP) != 0;
        EXPECT_EQ(tabStop, expected.tabStop);
        const RECT want = DialogUnits(dialog, expected.units.left, expected.units.top,
                                      expected.units.right, expected.units.bottom);
        const RECT have = PlaceOf(child);
        const bool isList = expected.id == IDC_MODE || expected.id == IDC_COM_PORTS;
        // The class has to be asked as well, because the low style bits mean something different
        // in each class: the value of SS_ICON is that of an automatic check box in a button.
        const bool isIcon = (::GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
                            std::string(expected.className) == "Static";
        if (isList || isIcon) {
            // A drop-down list's height counts its dropped part; an icon picture takes its
            // icon's size.
            EXPECT_EQ(have.left, want.left) << Describe(have) << " for " << Describe(want);
            EXPECT_EQ(have.top, want.top) << Describe(have) << " for " << Describe(want);
            // The width of a list is still the template's; only its bottom edge is left unchecked.
            if (isList) {
                EXPECT_EQ(have.right, want.right) << Describe(have) << " for " << Describe(want);
            }
        } else {
            EXPECT_TRUE(SameRect(have, want)) << Describe(have) << " for " << Describe(want);
        }
    }
    // The assertion in the loop catches a control too many, and this one catches controls missing
    // at the end.
    EXPECT_EQ(index, std::size(template102));
}

// Tab goes once round the whole window, beginning at the path field that has the focus on opening
// and ending there again. The log and the labels are not stops.
TEST(MainWindowTest, TabReachesTheMarkedControlsInTemplateOrder) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    // The COM port list stands before the address input in the template but is hidden in network
    // mode, so Tab passes it by and goes from the mode straight to the address.
    const int order[] = {IDC_BROWSE, IDC_MODE, IDC_IP_ADDRESS, IDC_UPLOAD,
                         IDC_ABOUT,  IDOK,     IDC_FILE_PATH};
    for (const int expected : order) {
        // The key goes to whatever has the focus now, which inside the address control is one of
        // its number fields and not the control itself.
        test::PressKey(window, ::GetFocus(), VK_TAB);
        const HWND focus = ::GetFocus();
        const HWND control = Item(window, expected);
        // The IP address control hands the focus to its first number.
        EXPECT_TRUE(focus == control || ::IsChild(control, focus))
            << "focus on " << ::GetDlgCtrlID(focus) << " (" << test::ClassName(focus)
            << ") instead of " << expected;
    }

    // In serial mode the COM port list takes the address input's place in the order.
    test::Choose(Item(window, IDC_MODE), kSerialMode);
    ::SetFocus(Item(window, IDC_MODE));
    // The focus was put back on the mode list first, so a single Tab shows what follows it.
    test::PressKey(window, Item(window, IDC_MODE), VK_TAB);
    EXPECT_EQ(::GetFocus(), Item(window, IDC_COM_PORTS));
}

// Goes from network to serial, back, and to serial again, with a value set in each input on the
// way, to show that hiding an input does not clear it.
TEST(MainWindowTest, TheModeShowsItsAddressInputAndKeepsTheOther) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    // Set before the first change of mode, so that the address has to survive being hidden.
    test::TypeAddress(Item(window, IDC_IP_ADDRESS), 10, 1, 2, 3);

    test::Choose(Item(window, IDC_MODE), kSerialMode);
    EXPECT_EQ(Text(Item(window, IDC_ADDRESS_LABEL)), "Serial COM port :");
    EXPECT_TRUE(::IsWindowVisible(Item(window, IDC_COM_PORTS)));
    EXPECT_FALSE(::IsWindowVisible(Item(window, IDC_IP_ADDRESS)));
    test::Choose(Item(window, IDC_COM_PORTS), 4);
    // The tool tip says what the link finds for the port chosen now.
    EXPECT_EQ(ComPortToolTipShown(window), window.ComPortToolTip());
    // Searching backwards from position 0 can match only at the start, so this is a test for a
    // prefix. List index 4 stands for COM5.
    EXPECT_EQ(ComPortToolTipShown(window).rfind("COM5", 0), 0u) << ComPortToolTipShown(window);
    test::Choose(Item(window, IDC_COM_PORTS), 11);
    // Shows that the text follows the choice and is not fixed when the tool tip is made: index 11
    // must now give COM12.
    EXPECT_EQ(ComPortToolTipShown(window).rfind("COM12", 0), 0u) << ComPortToolTipShown(window);

    test::Choose(Item(window, IDC_MODE), kNetworkMode);
    EXPECT_EQ(Text(Item(window, IDC_ADDRESS_LABEL)), "IP address :");
    EXPECT_TRUE(::IsWindowVisible(Item(window, IDC_IP_ADDRESS)));
    EXPECT_FALSE(::IsWindowVisible(Item(window, IDC_COM_PORTS)));
    // The address typed at the start is still there after the time in serial mode.
    EXPECT_EQ(window.ModuleAddressText(), "10.1.2.3");

    test::Choose(Item(window, IDC_MODE), kSerialMode);
    // The port chosen last, not the first one of the list, comes back with the mode. The name and
    // the zero-based index have to agree: 11 is COM12.
    EXPECT_EQ(test::ChosenText(Item(window, IDC_COM_PORTS)), "COM12");
    EXPECT_EQ(window.ComPortIndex(), 11);
}

// Covers both ways to blank numbers: an input never filled in and one that has been cleared. In
// between, a full address with the largest number, 255, shows that the zeros are not simply a
// fixed answer.
TEST(MainWindowTest, AnAddressWithBlankNumbersReadsThemAsZero) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    EXPECT_EQ(window.ModuleAddressText(), "0.0.0.0");
    test::TypeAddress(Item(window, IDC_IP_ADDRESS), 192, 168, 4, 255);
    EXPECT_EQ(window.ModuleAddressText(), "192.168.4.255");
    ::SendMessageW(Item(window, IDC_IP_ADDRESS), IPM_CLEARADDRESS, 0, 0);
    EXPECT_EQ(window.ModuleAddressText(), "0.0.0.0");
}

TEST(MainWindowTest, ADropTakesTheFirstPathWhateverItNames) {
    // 3 + 600 + 4 = 607 characters, well over the 260 of MAX_PATH, so a path buffer of that fixed
    // size would cut it short.
    const std::wstring longPath = L"C:\\" + std::wstring(600, L'x') + L".S19";
    const struct {
        const char* name;
        std::vector<std::wstring> paths;
        std::wstring expected;
    } cases[] = {
        {"three files",
         {L"C:\\data\\first.S19", L"C:\\data\\second.S19", L"C:\\data\\third.S19"},
         L"C:\\data\\first.S19"},
        {"a folder, not validated", {L"C:\\data\\folder"}, L"C:\\data\\folder"},
        {"a path longer than MAX_PATH", {longPath, L"C:\\b.txt"}, longPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that no path is left over from the case before.
        CQuelvarDlg window;
        test::CreateAndShow(window);
        ::SetWindowTextW(Item(window, IDC_FILE_PATH), L"typed.S19");
        // The field already holds typed text, so the drop has to replace it, not add to it.
        test::DropFiles(window.Handle(), c.paths);
        EXPECT_EQ(Text(Item(window, IDC_FILE_PATH)), Utf8Text(c.expected));
    }
}

TEST(MainWindowTest, EscapeNeverEndsTheWindow) {
    CQuelvarDlg window;
    test::CreateAndShow(window);
    // An edit field and two buttons, among them Quit, since the key goes to the focused control
    // first and the kind of control could make a difference.
    for (const int focused : {IDC_FILE_PATH, IDOK, IDC_UPLOAD}) {
        ::SetFocus(Item(window, focused));
        test::PressKey(window, Item(window, focused), VK_ESCAPE);
    }
    // Once more to the dialog itself, with no control in between.
    test::PressKey(window, window.Handle(), VK_ESCAPE);
    EXPECT_FALSE(window.Ended());
    EXPECT_TRUE(::IsWindowVisible(window.Handle()));
}

TEST(MainWindowTest, QuitAndTheCloseCommandEndTheWindowWhenIdle) {
    const struct {
        const char* name;
        // Each way takes the window as its argument, because the windows are made one at a time in
        // the loop below.
        std::function<void(CQuelvarDlg&)> end;
    } ways[] = {
        {"Quit", [](CQuelvarDlg& window) { test::Click(Item(window, IDOK)); }},
        {"the system menu's Close",
         [](CQuelvarDlg& window) { ::SendMessageW(window.Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }},
        {"the title bar's close button, Alt+F4",
         [](CQuelvarDlg& window) { ::SendMessageW(window.Handle(), WM_CLOSE, 0, 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        CQuelvarDlg window;
        test::CreateAndShow(window);
        // Closing by command does not end the window within this call, so the messages it posts
        // have to be served before the result can be seen.
        way.end(window);
        // The dialog manager posts the Close command's Cancel.
        EXPECT_TRUE(test::ServeUntil(
            window, [&] { return window.Ended(); }, 2000));
        // Ended and hidden are separate things, and both must hold.
        EXPECT_FALSE(::IsWindowVisible(window.Handle()));
    }
}

TEST(MainWindowTest, TheAboutBoxShowsItsLinesAndEndsInEachWay) {
    enum class Ending { OkButton, Escape, CloseCommand };
    // Each ending gets its own window and reads the box afresh, so all the expectations below are
    // checked three times.
    for (const Ending ending : {Ending::OkButton, Ending::Escape, Ending::CloseCommand}) {
        SCOPED_TRACE(static_cast<int>(ending));
        CQuelvarDlg window;
        test::CreateAndShow(window);
        ::SetWindowTextW(Item(window, IDC_FILE_PATH), L"kept.S19");
        std::string caption;
        std::vector<std::string> lines;
        test::IconPicture icon;
        std::string okText;
        bool okIsDefault = false;
        bool windowDisabled = false;
        RECT boxPlace{};
        // The watcher must be in place before the button is clicked, since the click does not
        // return while the box is open. Its callback reads the box into the variables above, which
        // it holds by reference, and then closes it. The expectations wait until after the click.
        const test::DialogWatcher watcher(
            ::GetCurrentThreadId(),
            [&](HWND box) {
                caption = Text(box);
                for (const HWND label : test::ChildrenOfClass(box, "Static")) {
                    // The icon and the text lines are all static controls, and the style tells
                    // them apart. The lines are collected in the order of the children, which the
                    // comparison below depends on.
                    if ((::GetWindowLongPtrW(label, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                        icon = ShownIcon(label);
                    else
                        lines.push_back(Text(label));
                }
                const HWND ok = ::GetDlgItem(box, IDOK);
                okText = Text(ok);
                okIsDefault = (::GetWindowLongPtrW(ok, GWL_STYLE) & BS_DEFPUSHBUTTON) != 0;
                // Has to be read while the box is open, because the owner takes input again once
                // it closes.
                windowDisabled = !::IsWindowEnabled(window.Handle());
                ::GetWindowRect(box, &boxPlace);
                // Comes last in the callback: once the box is told to close, its controls can no
                // longer be relied on.
                switch (ending) {
                case Ending::OkButton:
                    test::PressOk(box);
                    break;
                // Posted, not sent: only a message taken from the queue passes the dialog's key
                // handling, which turns Escape into Cancel. A sent one would go straight to the
                // button's window procedure.
                case Ending::Escape:
                    // To the OK button, which has the focus.
                    ::PostMessageW(ok, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
                    break;
                case Ending::CloseCommand:
                    ::PostMessageW(box, WM_SYSCOMMAND, SC_CLOSE, 0);
                    break;
                }
            },
            window.Handle());
        test::Click(Item(window, IDC_ABOUT)); // returns once the box has been closed

        EXPECT_EQ(caption, "About Quelvar");
        // Compared as a whole, so an added, missing or reordered line fails too.
        EXPECT_EQ(lines,
                  (std::vector<std::string>{"Quelvar, version 1.0", "Made by the Quelvar team",
                                            "Questions and reports: support@quelvar.example"}));
        EXPECT_EQ(icon, test::ResourcePicture(IDR_MAINFRAME, 32));
        EXPECT_EQ(okText, "OK");
        EXPECT_TRUE(okIsDefault);
        EXPECT_TRUE(windowDisabled) << "the main window takes no input while the box is open";
        // Centred over the main window.
        const RECT main = PlaceOf(window.Handle());
        // The same doubled centre as for the main window on the screen, again with one pixel
        // allowed.
        EXPECT_NEAR(boxPlace.left + boxPlace.right, main.left + main.right, 2);
        EXPECT_NEAR(boxPlace.top + boxPlace.bottom, main.top + main.bottom, 2);

        // Closing the box, whichever way, must give the main window its input back and leave it
        // open with its contents untouched.
        EXPECT_TRUE(::IsWindowEnabled(window.Handle()));
        EXPECT_FALSE(window.Ended());
        EXPECT_EQ(Text(Item(window, IDC_FILE_PATH)), "kept.S19");
    }
}

} // namespace
} // namespace quelvar
