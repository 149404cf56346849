#pragma once

#include <QLabel>
#include <QRect>
#include <QString>

class QWidget;

namespace quelvar {

// The static text of a dialog: left-aligned plain text (an '&' is just an ampersand) that
// breaks only between words. A text that fits its box stands on one line; a longer one
// (a fixed caption in a wide desktop font, a long status) wraps at word boundaries, so
// that a box one line high shows its first whole words, never a word cut in two.
//
// The decision is made at every paint from the text's width on one line: a label that
// wraps whenever it is asked to (QLabel's own word wrap) breaks texts that fit their box
// to the pixel, since its line breaking measures a little wider than the text is drawn.
class StaticTextLabel : public QLabel {
    Q_OBJECT

public:
    StaticTextLabel(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A static text at its place in a dialog.
StaticTextLabel* StaticText(const QString& text, const QRect& geometry, QWidget* parent);

} // namespace quelvar
