#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace quelvar {

// Converts dialog units into pixels for one dialog font: a horizontal unit is a quarter
// of the font's average character width, a vertical unit an eighth of its height.
class DialogUnits {
public:
    explicit DialogUnits(const QFont& font);

    int X(int units) const;
    int Y(int units) const;
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }
    QRect Rect(int x, int y, int width, int height) const {
        return {X(x), Y(y), X(width), Y(height)};
    }

    int BaseWidth() const { return m_baseWidth; }
    int BaseHeight() const { return m_baseHeight; }

private:
    int m_baseWidth;
    int m_baseHeight;
};

// The font the dialogs are laid out with: the desktop's user-interface family at 8 points.
QFont DialogFont();

} // namespace quelvar
