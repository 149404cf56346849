// libFuzzer target: the window's address field, filled from text and typed into.
//
// The control sits in a shown, active window between two other inputs (offscreen
// platform), as in the main window. For each input:
// - SetAddress with the input's first line must fill the fields as worked out here: the text
//   cut at its dots, each of the first four parts trimmed; one to three ASCII digits give that
//   number (255 at most), anything else a blank field;
// - then the input's other bytes are keys: digits, the dot, Backspace, Delete, the arrows,
//   Home, End, Tab and Shift+Tab, a letter, select-all, cut, undo and paste (the clipboard
//   holding the first line);
// - after every key, each field holds at most three digits and nothing else, and Address()
//   reads "a.b.c.d" with each number the field's (a blank one 0, 255 at most), without
//   leading zeros; IsBlank() is true exactly when every field is empty; and SetAddress of
//   that address gives the same address again.

#include "ui/IpAddressEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QStringList>
#include <QTest>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using quelvar::IpAddressEdit;

[[noreturn]] void Fail(const char* condition, int line) {
    std::fprintf(stderr, "AddressFieldFuzz.cpp:%d: violated: %s\n", line, condition);
    std::abort();
}

#define REQUIRE(condition) ((condition) ? void() : Fail(#condition, __LINE__))

constexpr std::size_t kLargestInput = 256; // keys are slow: a few hundred per input at most

struct Window {
    QWidget window;
    QLineEdit* before = new QLineEdit(&window);
    IpAddressEdit* edit = new IpAddressEdit(&window);
    QLineEdit* after = new QLineEdit(&window);

    Window() {
        window.resize(200, 120);
        before->setGeometry(10, 10, 100, 24);
        edit->setGeometry(10, 44, 160, 24);
        after->setGeometry(10, 78, 100, 24);
        window.show();
        QApplication::setActiveWindow(&window);
        REQUIRE(QTest::qWaitForWindowActive(&window));
    }
};

Window* g_window = nullptr;

// One field's text for one part of a dotted text.
QString ExpectedField(const QString& part) {
    const QString trimmed = part.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 3)
        return {};
    int number = 0;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
        number = number * 10 + (c.unicode() - '0');
    }
    return QString::number(number > 255 ? 255 : number);
}

bool IsFieldText(const QString& text) {
    if (text.size() > 3)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

void CheckFields(const IpAddressEdit& edit) {
    QStringList numbers;
    bool blank = true;
    for (int i = 0; i < IpAddressEdit::kFieldCount; ++i) {
        const QString text = edit.Field(i)->text();
        REQUIRE(IsFieldText(text));
        blank = blank && text.isEmpty();
        const int number = text.isEmpty() ? 0 : text.toInt();
        numbers << QString::number(number > 255 ? 255 : number);
    }
    const QString address = edit.Address();
    REQUIRE(address == numbers.join(QLatin1Char('.')));
    REQUIRE(edit.IsBlank() == blank);
}

struct Key {
    int key;
    Qt::KeyboardModifiers modifiers;
};

Key KeyFor(std::uint8_t byte) {
    static const std::array<Key, 20> kKeys = {{
        {Qt::Key_Period, Qt::NoModifier},     {Qt::Key_Backspace, Qt::NoModifier},
        {Qt::Key_Delete, Qt::NoModifier},     {Qt::Key_Left, Qt::NoModifier},
        {Qt::Key_Right, Qt::NoModifier},      {Qt::Key_Home, Qt::NoModifier},
        {Qt::Key_End, Qt::NoModifier},        {Qt::Key_Tab, Qt::NoModifier},
        {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_A, Qt::NoModifier},
        {Qt::Key_A, Qt::ControlModifier},     {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_Z, Qt::ControlModifier},     {Qt::Key_V, Qt::ControlModifier},
        {Qt::Key_Left, Qt::ShiftModifier},    {Qt::Key_Right, Qt::ShiftModifier},
        {Qt::Key_Space, Qt::NoModifier},      {Qt::Key_5, Qt::KeypadModifier},
        {Qt::Key_Period, Qt::KeypadModifier}, {Qt::Key_Minus, Qt::NoModifier},
    }};
    const unsigned choice = byte % (10 + kKeys.size());
    if (choice < 10)
        return {Qt::Key_0 + static_cast<int>(choice), Qt::NoModifier};
    return kKeys[choice - 10];
}

} // namespace

// Fontconfig keeps some of what it allocates for a font lookup without a reference that the
// leak checker can see; that is the library's business, not this control's. (The sanitizer
// runtime looks this name up.)
extern "C" const char* __lsan_default_suppressions() { // NOLINT(bugprone-reserved-identifier)
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: Qt's own globals may be gone by the time static objects are, at exit.
    new QApplication(*argc, *argv);
    g_window = new Window;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kLargestInput)
        return -1;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const QString dotted = QString::fromLatin1(input.substr(0, newline));
    const std::string keys =
        newline == std::string::npos ? std::string() : input.substr(newline + 1);
    IpAddressEdit& edit = *g_window->edit;
    // The inputs around the control take keys too; what they kept would pile up over the
    // executions (their texts and undo histories).
    g_window->before->clear();
    g_window->after->clear();

    edit.SetAddress(dotted);
    const QStringList parts = dotted.split(QLatin1Char('.'));
    for (int i = 0; i < IpAddressEdit::kFieldCount; ++i)
        REQUIRE(edit.Field(i)->text() == (i < parts.size() ? ExpectedField(parts[i]) : QString()));
    CheckFields(edit);

    QApplication::clipboard()->setText(dotted);
    edit.Field(0)->setFocus();
    for (const char byte : keys) {
        QWidget* focused = QApplication::focusWidget();
        if (focused != g_window->before && focused != g_window->after && focused != edit.Field(0) &&
            focused != edit.Field(1) && focused != edit.Field(2) && focused != edit.Field(3))
            REQUIRE(false);
        const Key key = KeyFor(static_cast<std::uint8_t>(byte));
        QTest::keyClick(focused, static_cast<Qt::Key>(key.key), key.modifiers);
        CheckFields(edit);
    }

    const QString address = edit.Address();
    edit.SetAddress(address);
    REQUIRE(edit.Address() == address);
    return 0;
}
