/*
 * Drives the four-part address input with key, paste and mouse events and checks what its fields,
 * caret, focus and address then show. The fixture builds a fresh window for each test, with the
 * control between two plain inputs that can take the focus. Several tests run a table of cases,
 * and each case sets the whole address anew before it places the caret or selection. The window
 * must be active first, since the focus decides where keys go.
 */
#include "ui/IpAddressEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quelvar {
namespace {

// The control in a shown, active window between two other inputs, so that the keys, focus
// and Tab order behave as in the main window.
class IpAddressEditTest : public testing::Test {
protected:
    // Fixed geometries keep the three widgets apart without a layout. The wait comes last, because
    // Qt names a focus widget only while one of its windows is active.
    void SetUp() override {
        m_window.resize(200, 120);
        m_before->setGeometry(10, 10, 100, 24);
        m_edit->setGeometry(10, 44, 160, 24);
        m_after->setGeometry(10, 78, 100, 24);
        m_window.show();
        QApplication::setActiveWindow(&m_window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    }

    // Puts the caret at `caret` in field `index`, with nothing selected.
    void PlaceCaret(int index, int caret) {
        m_edit->Field(index)->setFocus();
        m_edit->Field(index)->setCursorPosition(caret);
        ASSERT_EQ(FocusedField(), index);
    }

    // Each key goes to the widget that has the focus when it is pressed, as a keyboard's do.
    static void Type(const char* keys) {
        // Looking up the focus for each key matters when a full field moves on: in "192168" the 2
        // completes field 0, and the 1 after it goes to field 1.
        for (; *keys != '\0'; ++keys)
            QTest::keyClick(QApplication::focusWidget(), *keys);
    }

    int FocusedField() const {
        for (int i = 0; i < IpAddressEdit::kFieldCount; ++i) {
            if (QApplication::focusWidget() == m_edit->Field(i))
                return i;
        }
        // None of the fields has the focus, for example while it is in m_before or m_after.
        return -1;
    }

    std::vector<std::string> FieldTexts() const {
        std::vector<std::string> texts;
        texts.reserve(IpAddressEdit::kFieldCount);
        for (int i = 0; i < IpAddressEdit::kFieldCount; ++i)
            texts.push_back(m_edit->Field(i)->text().toStdString());
        return texts;
    }

    // Declared first, since the widgets below take it as their parent; it deletes them when it is
    // destroyed. By default Tab visits them in the order in which they are created here.
    QWidget m_window;
    QLineEdit* m_before = new QLineEdit(&m_window);
    IpAddressEdit* m_edit = new IpAddressEdit(&m_window);
    QLineEdit* m_after = new QLineEdit(&m_window);
};

TEST_F(IpAddressEditTest, SetAddressFillsTheFieldsAndBlankFieldsReadAsZero) {
    struct Case {
        const char* dotted;
        std::vector<std::string> fields;
        const char* address;
    };
    // Parts go by position: in "10..3." the second and fourth stay blank and read as 0. Spaces and
    // leading zeros are dropped, so " 001 " becomes "1", and 300 or 999 becomes 255. The parts
    // "x", "1234", "-1" and "+2" leave their fields blank, and a fifth part is ignored.
    const Case cases[] = {
        {"", {"", "", "", ""}, "0.0.0.0"},
        {"192.168.1.20", {"192", "168", "1", "20"}, "192.168.1.20"},
        {"10..3.", {"10", "", "3", ""}, "10.0.3.0"},
        {"10.1", {"10", "1", "", ""}, "10.1.0.0"},
        {"0.0.0.0", {"0", "0", "0", "0"}, "0.0.0.0"},
        {" 10 . 001 .0.7", {"10", "1", "0", "7"}, "10.1.0.7"},
        {"300.256.255.999", {"255", "255", "255", "255"}, "255.255.255.255"},
        {"x.1234.-1.+2", {"", "", "", ""}, "0.0.0.0"},
        {"1.2.3.4.5", {"1", "2", "3", "4"}, "1.2.3.4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dotted);
        m_edit->SetAddress(c.dotted);
        EXPECT_EQ(FieldTexts(), c.fields);
        EXPECT_EQ(m_edit->Address().toStdString(), c.address);
        EXPECT_EQ(m_edit->IsBlank(), c.fields == std::vector<std::string>(4));
    }
    m_edit->Clear();
    EXPECT_TRUE(m_edit->IsBlank());
    EXPECT_EQ(m_edit->Address(), "0.0.0.0");
}

// The spy counts over the whole test, so each expected count is the previous one plus the signals
// of the latest step. Setting an address fills four fields but may signal only once.
TEST_F(IpAddressEditTest, AddressChangedOncePerCallAndOnEveryEdit) {
    QSignalSpy changed(m_edit, &IpAddressEdit::AddressChanged);
    m_edit->SetAddress("1.2.3.4");
    EXPECT_EQ(changed.count(), 1);
    m_edit->SetAddress("1.2.3.4");
    EXPECT_EQ(changed.count(), 1) << "nothing changed";
    m_edit->Clear();
    EXPECT_EQ(changed.count(), 2);
    m_edit->Clear();
    EXPECT_EQ(changed.count(), 2) << "nothing changed";

    PlaceCaret(2, 0);
    QTest::keyClick(m_edit->Field(2), Qt::Key_7);
    EXPECT_EQ(changed.count(), 3);
    QTest::keyClick(m_edit->Field(2), Qt::Key_Backspace);
    EXPECT_EQ(changed.count(), 4);
}

// Typed from the first field with the text it held selected, as after Tab into the control.
TEST_F(IpAddressEditTest, TypingFillsTheFieldsInTurn) {
    struct Case {
        const char* start;
        const char* typed;
        std::vector<std::string> fields;
        int focusedField;
    };
    // Three digits fill a field and move on, which splits "192168001020" without dots and keeps
    // its zeros as typed. 256 and 999 turn into 255. A dot in an empty field does nothing, so
    // "1..2" puts the 2 in field 1. The last field has no next one: the dot in "4.5" is ignored,
    // giving 45, and a fourth digit is refused.
    const Case cases[] = {
        {"", "10.0.0.1", {"10", "0", "0", "1"}, 3},
        {"", "192168001020", {"192", "168", "001", "020"}, 3},
        // The dot typed out of habit after a full field does not skip the next one.
        {"", "192.168.100.200", {"192", "168", "100", "200"}, 3},
        {"1.2.3.4", "192.168.1.20", {"192", "168", "1", "20"}, 3},
        {"", "1..2", {"1", "2", "", ""}, 1},
        {"", "1x-2 ,", {"12", "", "", ""}, 0},
        {"", "256", {"255", "", "", ""}, 1},
        {"", "999.7", {"255", "7", "", ""}, 1},
        {"", "300.300.300.300", {"255", "255", "255", "255"}, 3},
        {"", "1.2.3.4.5", {"1", "2", "3", "45"}, 3},
        {"", "1.2.3.1234", {"1", "2", "3", "123"}, 3},
        {"", "1.2.3.2569", {"1", "2", "3", "255"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " <- " + c.typed);
        m_edit->SetAddress(c.start);
        m_edit->Field(0)->setFocus();
        m_edit->Field(0)->selectAll();
        Type(c.typed);
        EXPECT_EQ(FieldTexts(), c.fields);
        EXPECT_EQ(FocusedField(), c.focusedField);
    }
}

// The 2 typed after "19" completes 192 and moves the focus. Because "168" is then selected, the
// single key 5 replaces it rather than adding to it.
TEST_F(IpAddressEditTest, FullFieldMovesOnAndSelectsTheNextNumber) {
    m_edit->SetAddress("19.168.1.20");
    PlaceCaret(0, 2);
    QTest::keyClick(m_edit->Field(0), Qt::Key_2);
    ASSERT_EQ(FocusedField(), 1);
    EXPECT_EQ(m_edit->Field(1)->selectedText(), "168");
    QTest::keyClick(m_edit->Field(1), Qt::Key_5);
    EXPECT_EQ(m_edit->Address(), "192.5.1.20");
}

// At the start of a field, Left and Backspace go to the end of the previous one; at its end, Right
// goes to the start of the next. Crossing by Backspace deletes nothing: only the second press
// turns "12" into "1". A dot selects the next number, so Backspace after it empties that field,
// read as 0. The 5 typed inside "12" makes a full 152, but the focus stays, as the caret is not at
// the end.
TEST_F(IpAddressEditTest, KeysAtTheEdgesOfAFieldCrossTheDots) {
    struct Case {
        const char* name;
        int field;
        int caret;
        std::vector<Qt::Key> keys;
        int endField;
        int endCaret;
        const char* selected;
        const char* address;
    };
    // Starting from "12.34.5.67".
    const Case cases[] = {
        {"dot at the end of a number", 0, 2, {Qt::Key_Period}, 1, 2, "34", "12.34.5.67"},
        {"dot inside a number", 0, 1, {Qt::Key_Period}, 0, 1, "", "12.34.5.67"},
        {"dot in the last field", 3, 2, {Qt::Key_Period}, 3, 2, "", "12.34.5.67"},
        {"dot, then Backspace", 0, 2, {Qt::Key_Period, Qt::Key_Backspace}, 1, 0, "", "12.0.5.67"},
        {"Backspace at the start", 1, 0, {Qt::Key_Backspace}, 0, 2, "", "12.34.5.67"},
        {"Backspace twice", 1, 0, {Qt::Key_Backspace, Qt::Key_Backspace}, 0, 1, "", "1.34.5.67"},
        {"Backspace inside a number", 1, 1, {Qt::Key_Backspace}, 1, 0, "", "12.4.5.67"},
        {"Backspace in the first field", 0, 0, {Qt::Key_Backspace}, 0, 0, "", "12.34.5.67"},
        {"Left at the start", 2, 0, {Qt::Key_Left}, 1, 2, "", "12.34.5.67"},
        {"Left inside a number", 1, 1, {Qt::Key_Left}, 1, 0, "", "12.34.5.67"},
        {"Left in the first field", 0, 0, {Qt::Key_Left}, 0, 0, "", "12.34.5.67"},
        {"Left twice", 2, 0, {Qt::Key_Left, Qt::Key_Left}, 1, 1, "", "12.34.5.67"},
        {"Right at the end", 1, 2, {Qt::Key_Right}, 2, 0, "", "12.34.5.67"},
        {"Right inside a number", 1, 0, {Qt::Key_Right}, 1, 1, "", "12.34.5.67"},
        {"Right in the last field", 3, 2, {Qt::Key_Right}, 3, 2, "", "12.34.5.67"},
        {"digit inside a number", 0, 1, {Qt::Key_5}, 0, 2, "", "152.34.5.67"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_edit->SetAddress("12.34.5.67");
        PlaceCaret(c.field, c.caret);
        for (const Qt::Key key : c.keys)
            QTest::keyClick(QApplication::focusWidget(), key);
        ASSERT_EQ(FocusedField(), c.endField);
        EXPECT_EQ(m_edit->Field(c.endField)->cursorPosition(), c.endCaret);
        EXPECT_EQ(m_edit->Field(c.endField)->selectedText().toStdString(), c.selected);
        EXPECT_EQ(m_edit->Address().toStdString(), c.address);
    }
}

// Four numeric parts replace the whole address, whichever field they are pasted into, and the
// focus goes to the last field. Digits alone go in at the caret: 5 after the 2 gives 25, while 56
// gives 256, limited to 255, and moves on to field 2. Dotted text with three parts or with letters
// changes nothing.
TEST_F(IpAddressEditTest, PastingADottedAddressFillsEveryField) {
    struct Case {
        const char* clipboard;
        const char* address;
        int focusedField;
    };
    // Pasted into the second field of "1.2.3.4" with the caret after its number.
    const Case cases[] = {
        {"10.20.30.40", "10.20.30.40", 3},
        {" 192.168.0.1\n", "192.168.0.1", 3},
        {"10.300.1.1", "10.255.1.1", 3},
        {"5", "1.25.3.4", 1},
        {"56", "1.255.3.4", 2}, // as if typed
        {"1.2.3", "1.2.3.4", 1},
        {"a.b.c.d", "1.2.3.4", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        m_edit->SetAddress("1.2.3.4");
        QApplication::clipboard()->setText(c.clipboard);
        PlaceCaret(1, 1);
        QTest::keySequence(m_edit->Field(1), QKeySequence::Paste);
        EXPECT_EQ(m_edit->Address().toStdString(), c.address);
        EXPECT_EQ(FocusedField(), c.focusedField);
    }
}

TEST_F(IpAddressEditTest, TabEntersAtTheFirstFieldAndLeavesFromAnyField) {
    m_edit->SetAddress("10.0.0.1");
    m_before->setFocus();
    QTest::keyClick(m_before, Qt::Key_Tab);
    ASSERT_EQ(FocusedField(), 0);
    EXPECT_EQ(m_edit->Field(0)->selectedText(), "10");
    QTest::keyClick(m_edit->Field(0), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_after);

    QTest::keyClick(m_after, Qt::Key_Backtab);
    EXPECT_EQ(FocusedField(), 0);

    // Both directions leave the control in one step from the middle of it too: for Tab, the four
    // fields count as a single stop.
    for (int field = 1; field < IpAddressEdit::kFieldCount; ++field) {
        SCOPED_TRACE(field);
        PlaceCaret(field, 0);
        QTest::keyClick(m_edit->Field(field), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), m_after);
        PlaceCaret(field, 0);
        QTest::keyClick(m_edit->Field(field), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), m_before);
    }
}

TEST_F(IpAddressEditTest, ClickOnTheFrameGoesToTheNearestField) {
    m_edit->SetAddress("1.2.3.45");
    const int middle = m_edit->height() / 2;
    // width() - 1 is the control's last pixel column. The caret lands after "45", at position 2.
    QTest::mouseClick(m_edit, Qt::LeftButton, {}, QPoint(m_edit->width() - 1, middle));
    ASSERT_EQ(FocusedField(), 3);
    EXPECT_EQ(m_edit->Field(3)->cursorPosition(), 2);
    QTest::mouseClick(m_edit, Qt::LeftButton, {}, QPoint(0, middle));
    EXPECT_EQ(FocusedField(), 0);
}

TEST_F(IpAddressEditTest, FieldsShareTheGivenWidthInsideTheFrame) {
    for (const QSize size : {QSize(160, 24), QSize(121, 21), m_edit->sizeHint()}) {
        SCOPED_TRACE(size.width());
        m_edit->resize(size);
        // Starting at 0 demands a free pixel column left of the first field; after that, each
        // field must begin beyond the last column of the one before it.
        int previousRight = 0;
        for (int i = 0; i < IpAddressEdit::kFieldCount; ++i) {
            const QRect area = m_edit->Field(i)->geometry();
            EXPECT_TRUE(m_edit->rect().contains(area)) << "field " << i;
            EXPECT_GT(area.left(), previousRight) << "field " << i;
            // A width that does not divide evenly may make the fields differ by one pixel.
            EXPECT_LE(std::abs(area.width() - m_edit->Field(0)->width()), 1) << "field " << i;
            previousRight = area.right();
        }
    }
    // At its size hint, the last size above, a field has room for its widest number.
    const QLineEdit* field = m_edit->Field(0);
    EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance("255"));
}

} // namespace
} // namespace quelvar
