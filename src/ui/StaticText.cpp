/*
 * Draws a label's text through the widget's style and chooses between one line and word wrap at
 * each paint, so a changed text, font or size needs no extra call.
 */
#include "ui/StaticText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace quelvar {

StaticTextLabel::StaticTextLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void StaticTextLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = contentsRect();
    // Equality counts as fitting: 100 pixels of text in a 100-pixel box stay on one line, 101
    // wrap.
    const bool fits = fontMetrics().horizontalAdvance(text()) <= box.width();
    int flags = Qt::AlignLeft | Qt::AlignTop;
    if (!fits)
        flags |= Qt::TextWordWrap;
    style()->drawItemText(&painter, box, flags, palette(), isEnabled(), text(), foregroundRole());
}

StaticTextLabel* StaticText(const QString& text, const QRect& geometry, QWidget* parent) {
    auto* label = new StaticTextLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}

} // namespace quelvar
