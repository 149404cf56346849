/*
 * Builds a small fixed-size dialog without a layout manager: the font is set first, the dialog
 * units are measured from it, and the controls are placed through those units.
 */
#include "ui/AboutDlg.h"

#include "ui/DialogUnits.h"
#include "ui/Icons.h"
#include "ui/StaticText.h"

#include <QLabel>
#include <QPushButton>

namespace quelvar {

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("aboutBox"));
    setFont(DialogFont());
    // Must follow setFont, since the units are measured from font(). With a base width of 6
    // pixels, 241 units become (241 * 6 + 2) / 4 = 362 pixels.
    const DialogUnits units(font());
    setWindowTitle(QStringLiteral("About Quelvar"));
    setFixedSize(units.Size(241, 74));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("applicationIcon"));
    icon->setPixmap(PicturePixmap(Picture::Application, 32, devicePixelRatioF()));
    // Only the position scales with the font; the size stays 32 logical pixels to match the
    // pixmap.
    icon->setGeometry(QRect(units.X(14), units.Y(20), 32, 32));

    StaticText(QStringLiteral("Quelvar, version 1.0"), units.Rect(48, 14, 114, 8), this);
    StaticText(QStringLiteral("Made by the Quelvar team"), units.Rect(48, 26, 131, 8), this);
    StaticText(QStringLiteral("Questions and reports: support@quelvar.example"),
               units.Rect(48, 38, 177, 8), this);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(units.Rect(184, 53, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    ok->setFocus();
}

} // namespace quelvar
