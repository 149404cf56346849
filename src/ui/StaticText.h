#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QWidget;

namespace quelvar {

// A text label of a dialog at its place, left-aligned, shown as plain text (an '&' is just
// an ampersand). Fixed captions stay on one line: their boxes were made for them, and a
// font a little wider than the one they were measured with must not push a word onto a
// second line that the box cannot show. `wrap` is for texts that may be longer than the
// box, of which the box shows the first line.
QLabel* StaticText(const QString& text, const QRect& geometry, QWidget* parent, bool wrap = false);

} // namespace quelvar
