#include "ui/DialogUnits.h"

#include <QApplication>
#include <QFontMetrics>
#include <algorithm>

namespace quelvar {

namespace {

// The average character width is measured over the 52 letters, rounded to the nearest
// pixel, as dialog templates have always been scaled.
int AverageCharWidth(const QFontMetrics& metrics) {
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return std::max(1, (width / 26 + 1) / 2);
}

// units * base / divisor, rounded to the nearest pixel.
int Scale(int units, int base, int divisor) {
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

} // namespace

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    m_baseWidth = AverageCharWidth(metrics);
    m_baseHeight = std::max(1, metrics.height());
}

int DialogUnits::X(int units) const {
    return Scale(units, m_baseWidth, 4);
}

int DialogUnits::Y(int units) const {
    return Scale(units, m_baseHeight, 8);
}

QFont DialogFont() {
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

} // namespace quelvar
