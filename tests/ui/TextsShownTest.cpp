// Texts as the user reads them: message boxes show their text as it is and are wide
// enough for their caption; captions and the status line break only between words.

#include "WindowDriver.h"
#include "ui/MessageBox.h"
#include "ui/QuelvarDlg.h"
#include "ui/StaticText.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <gtest/gtest.h>

namespace quelvar {
namespace {

// The box as shown: its width and its text label, looked at while it is open.
struct ShownBox {
    int width = 0;
    QString labelText;
    int labelHeight = 0; // the height the label asks for
    QImage label;        // the label as drawn
    QImage asPlainText;  // the label drawn with its text as plain text
    QImage asRichText;   // and as markup
};

// The label drawn again with its text in `format`, then as it was.
QImage DrawnAs(QLabel& label, Qt::TextFormat format) {
    const Qt::TextFormat shown = label.textFormat();
    label.setTextFormat(format);
    QImage drawn = label.grab().toImage();
    label.setTextFormat(shown);
    return drawn;
}

ShownBox ShowAndLook(const QString& caption, const QString& text) {
    ShownBox shown;
    test::WhenModalShown<QMessageBox>([&](QMessageBox& box) {
        shown.width = box.width();
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            shown.labelText = label->text();
            shown.labelHeight = label->sizeHint().height();
            shown.label = label->grab().toImage();
            shown.asPlainText = DrawnAs(*label, Qt::PlainText);
            shown.asRichText = DrawnAs(*label, Qt::RichText);
        }
        box.accept();
    });
    ShowMessageBox(nullptr, QMessageBox::Critical, caption, text, QStringLiteral("box"));
    return shown;
}

TEST(TextsShownTest, AMessageShowsMarkupInItsTextAsItWasRead) {
    const QString text =
        QStringLiteral("The file \"/home/user/<b>fw</b>/a&lt;b&amp;.S19\" can not be open");
    const ShownBox shown = ShowAndLook(QStringLiteral("Can not open a file"), text);
    EXPECT_EQ(shown.labelText, text);
    EXPECT_FALSE(shown.label.isNull());
    EXPECT_EQ(shown.label, shown.asPlainText);
    EXPECT_NE(shown.label, shown.asRichText) << "the tags would vanish, the entities shrink";
}

TEST(TextsShownTest, AMessageOfTwoLinesShowsTwoLines) {
    const ShownBox shown =
        ShowAndLook(QStringLiteral("Network error"),
                    QStringLiteral("The IP address 255.255.255.255 is a broadcast IP address.\r\n"
                                   "You must specify the IP address of the module to flash."));
    EXPECT_EQ(shown.labelText, "The IP address 255.255.255.255 is a broadcast IP address.\n"
                               "You must specify the IP address of the module to flash.");
    EXPECT_GE(shown.labelHeight, 2 * QFontMetrics(QApplication::font("QMessageBox")).lineSpacing());
}

TEST(TextsShownTest, AMessageBoxIsWideEnoughForItsCaption) {
    for (const char* caption : {"Bootloader hook wait error", "Link test error",
                                "Firmware sending error", "Unknow error"}) {
        SCOPED_TRACE(caption);
        const ShownBox shown = ShowAndLook(QString::fromLatin1(caption), QStringLiteral("x"));
        QFont title = QApplication::font();
        title.setBold(true);
        // The caption itself, and at least three lines' room for the title bar's icon and
        // buttons.
        const QFontMetrics metrics(title);
        EXPECT_GE(shown.width,
                  metrics.horizontalAdvance(QString::fromLatin1(caption)) + 3 * metrics.height());
    }
}

QImage Drawn(QWidget& widget) {
    return widget.grab().toImage();
}

TEST(TextsShownTest, ACaptionLongerThanItsBoxShowsWholeWordsOnly) {
    QDialog dialog;
    const QFontMetrics metrics(dialog.font());
    // Room for "Local check" but the last letters: a box cut for a narrower font.
    const int width = metrics.horizontalAdvance(QStringLiteral("Local chec"));
    const QRect box(0, 0, width, metrics.height());
    QLabel* caption = StaticText(QStringLiteral("Local check"), box, &dialog);
    QLabel* firstWord =
        StaticText(QStringLiteral("Local"), box.translated(0, 2 * box.height()), &dialog);
    dialog.resize(width + 10, 4 * box.height());
    dialog.show();
    EXPECT_EQ(Drawn(*caption), Drawn(*firstWord)) << "\"Local\" whole, not \"Local che\"";

    // In a box wide enough it is whole on one line.
    caption->resize(metrics.horizontalAdvance(QStringLiteral("Local check")) + 2, box.height());
    EXPECT_NE(Drawn(*caption).copy(QRect(QPoint(0, 0), firstWord->size())), Drawn(*firstWord));
}

// In the dialog font, every caption of the window fits its box and stands on one line,
// drawn as a label that never wraps draws it.
TEST(TextsShownTest, TheWindowsCaptionsStandWholeOnOneLine) {
    CQuelvarDlg window;
    window.show();
    const QList<StaticTextLabel*> captions = window.findChildren<StaticTextLabel*>();
    EXPECT_EQ(captions.size(), 12); // 11 captions and the status line
    for (StaticTextLabel* caption : captions) {
        SCOPED_TRACE(caption->text().toStdString());
        QLabel oneLine(caption->text(), &window);
        oneLine.setTextFormat(Qt::PlainText);
        oneLine.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        oneLine.setGeometry(caption->geometry());
        EXPECT_EQ(Drawn(*caption), Drawn(oneLine));
    }
}

} // namespace
} // namespace quelvar
