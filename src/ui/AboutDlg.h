#pragma once

#include <QDialog>

namespace quelvar {

// The About box: the application icon, the name and version, and two lines about the
// maker. OK, Escape and the title bar's close button all end it.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace quelvar
