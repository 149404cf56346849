#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace quelvar {

// A message box with an OK button, modal to `parent`, and waits until the user closes it.
// The text is shown as it is, never read as markup (a path may hold '<' or '&'), with CR LF
// as a line break; the box is wide enough for the window manager to show its caption
// whole in the title bar.
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                    const QString& text, const QString& objectName);

// The width that a box's title bar needs for `caption`: the caption in a bold face of the
// application font, and room for the title bar's icon and buttons.
int CaptionWidth(const QString& caption);

} // namespace quelvar
