#include "ui/MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace quelvar {

namespace {

// The title bar's icon and buttons, in lines of text: window managers draw them about a
// line high, with a little space between.
constexpr int kTitleBarFurnitureLines = 7;

} // namespace

int CaptionWidth(const QString& caption) {
    QFont title = QApplication::font();
    title.setBold(true);
    const QFontMetrics metrics(title);
    return metrics.horizontalAdvance(caption) + kTitleBarFurnitureLines * metrics.height();
}

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                    const QString& text, const QString& objectName) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QMessageBox box(icon, caption, shown, QMessageBox::Ok, parent);
    box.setObjectName(objectName);
    box.setTextFormat(Qt::PlainText);
    // QMessageBox sizes itself to its text alone; a row that spans the box holds it wide
    // enough for the caption.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(
            new QSpacerItem(CaptionWidth(caption), 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

} // namespace quelvar
