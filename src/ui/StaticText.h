#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace quelvar {

// A text label of a dialog at its place, left-aligned, shown as plain text (an '&' is just
// an ampersand), wrapping at word boundaries: a text longer than its box (a fixed caption
// in a wide desktop font, a long status) shows its first whole words, never a word cut
// in two, and a box one line high shows only the first line.
QLabel* StaticText(const QString& text, const QRect& geometry, QWidget* parent);

} // namespace quelvar
