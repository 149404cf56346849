// The main window's controls: where they stand, in tab order, and what they are wired to.
#include "ui/QuelvarDlg.h"

#include "seriallink/ComPortNames.h"
#include "ui/DialogUnits.h"
#include "ui/Icons.h"
#include "ui/IpAddressEdit.h"
#include "ui/LogPanel.h"
#include "ui/StaticText.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace quelvar {

namespace {

// CustomizeWindowHint turns off the default title bar hints, so each wanted part is named. There
// is no maximize button, which suits a window of fixed size.
constexpr Qt::WindowFlags kWindowFlags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// The box becomes a sibling of the controls it surrounds, not their parent, so all of them are
// placed in the window's coordinates. Call it before creating those controls: later siblings stack
// above earlier ones and so stay visible and clickable.
void GroupBox(const QString& title, const QRect& geometry, QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    box->setGeometry(geometry);
}

QLabel* IconPicture(const QPoint& position, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // 32 logical pixels whatever the font, the size at which the constructor draws the step
    // pictures.
    label->setGeometry(QRect(position, QSize(32, 32)));
    return label;
}

QPushButton* IconButton(int iconSize, const QRect& geometry, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setGeometry(geometry);
    return button;
}

} // namespace

CQuelvarDlg::CQuelvarDlg(const NetworkSettings& network, const SerialSettings& serial)
    : QDialog(nullptr, kWindowFlags), m_hIcon(PictureIcon(Picture::Application)),
      m_logic(*this, m_uiThread, network, serial) {
    setObjectName(QStringLiteral("quelvarWindow"));
    setWindowTitle(QStringLiteral("Quelvar 1.0"));
    setAcceptDrops(true);
    CreateControls();
    TakeFileDropsFromFields();
    // The StepState value is the index here. The pictures are drawn once, for the pixel ratio the
    // window has at construction.
    for (const StepState state : {STEP_PENDING, STEP_DONE, STEP_FAILED})
        m_statePixmaps[state] = PicturePixmap(StepStatePicture(state), 32, devicePixelRatioF());
    // Comes last: m_logic was given this window before any control existed, and may start only
    // once the controls and state pictures are in place.
    m_logic.OnInitDialog();
}

CQuelvarDlg::~CQuelvarDlg() {
    // While every control is still there: a run still going is served to its end.
    m_logic.EndRuns();
}

// At their places in dialog units of the dialog font.
void CQuelvarDlg::CreateControls() {
    // The font goes first, because each Create function measures its own DialogUnits from font().
    // With base sizes of 6 by 13 pixels, the 529 by 230 units below become 794 by 374 pixels.
    setFont(DialogFont());
    setFixedSize(DialogUnits(font()).Size(529, 230));
    CreateFileSelection();
    CreateCommunication();
    CreateStatus();
    CreateApplicationButtons();
    CreateOperations();
    // Needs all the controls above, as it names them and links them by pointer.
    SetTabOrderAndNames();
    // Wired last on purpose: adding the first item to an empty combo box moves its current index
    // from -1 to 0, and that signal must not reach m_logic while the window is being built.
    ConnectControls();
}

void CQuelvarDlg::CreateFileSelection() {
    const DialogUnits du(font());
    GroupBox(QStringLiteral("File Selection"), du.Rect(7, 7, 515, 37), this);
    StaticText(QStringLiteral("File path :"), du.Rect(15, 22, 33, 8), this);
    m_filePath = new QLineEdit(this);
    m_filePath->setGeometry(du.Rect(52, 19, 420, 14));
    m_browse = new QPushButton(QStringLiteral("Browse..."), this);
    m_browse->setGeometry(du.Rect(479, 19, 39, 14));
}

void CQuelvarDlg::CreateCommunication() {
    const DialogUnits du(font());
    GroupBox(QStringLiteral("Communication"), du.Rect(7, 44, 116, 63), this);
    StaticText(QStringLiteral("Mode :"), du.Rect(15, 61, 23, 8), this);
    m_mode = new QComboBox(this);
    m_mode->addItems({QStringLiteral("IP"), QStringLiteral("SERIAL")});
    m_mode->setGeometry(du.Rect(44, 59, 71, 14));
    m_addressLabel = StaticText(QStringLiteral("IP address :"), du.Rect(15, 76, 100, 8), this);
    m_comPorts = new QComboBox(this);
    // Rows are added in index order, so a row of the list is also the index that ComPortName
    // takes.
    for (int index = 0; index < kComPortCount; ++index)
        m_comPorts->addItem(QString::fromStdString(ComPortName(index)));
    // The list opens with all its ports in view.
    m_comPorts->setMaxVisibleItems(kComPortCount);
    m_comPorts->setGeometry(du.Rect(15, 88, 100, 14));
    m_comPorts->installEventFilter(this);
    // Stands in the same place as m_comPorts, one unit taller, so the two are alternatives: shown
    // together, this later one would cover the list.
    m_ipAddress = new IpAddressEdit(this);
    m_ipAddress->setGeometry(du.Rect(15, 88, 100, 15));
}

void CQuelvarDlg::CreateStatus() {
    const DialogUnits du(font());
    GroupBox(QStringLiteral("Status"), du.Rect(130, 44, 288, 63), this);
    // Only the corner of the rectangle is used; IconPicture sets the size in pixels. The five
    // icons start 48 units apart, from 144 to 336, so a change to one position calls for a look at
    // its neighbours and captions.
    m_linkTestIcon = IconPicture(du.Rect(144, 63, 21, 20).topLeft(), this);
    StaticText(QStringLiteral("Link test"), du.Rect(140, 91, 28, 8), this);
    m_localCheckIcon = IconPicture(du.Rect(192, 63, 21, 20).topLeft(), this);
    StaticText(QStringLiteral("Local check"), du.Rect(184, 91, 37, 8), this);
    m_erasedIcon = IconPicture(du.Rect(240, 63, 21, 20).topLeft(), this);
    StaticText(QStringLiteral("Erased"), du.Rect(239, 91, 23, 8), this);
    m_receivedIcon = IconPicture(du.Rect(288, 63, 21, 20).topLeft(), this);
    StaticText(QStringLiteral("Received"), du.Rect(283, 91, 30, 8), this);
    m_flashedIcon = IconPicture(du.Rect(336, 63, 21, 20).topLeft(), this);
    StaticText(QStringLiteral("Flashed"), du.Rect(333, 91, 26, 8), this);
    m_upload = IconButton(32, du.Rect(376, 58, 37, 30), this);
    // Enter presses Upload unless the focus is on another button that takes Enter itself.
    m_upload->setDefault(true);
    StaticText(QStringLiteral("Upload"), du.Rect(383, 91, 23, 8), this);
}

void CQuelvarDlg::CreateApplicationButtons() {
    const DialogUnits du(font());
    GroupBox(QStringLiteral("Application"), du.Rect(426, 44, 96, 63), this);
    m_about = IconButton(32, du.Rect(432, 58, 37, 30), this);
    StaticText(QStringLiteral("About"), du.Rect(440, 91, 20, 8), this);
    // The button is as large as About's, but its icon is drawn at 16 pixels instead of 32.
    m_quit = IconButton(16, du.Rect(480, 58, 37, 30), this);
    StaticText(QStringLiteral("Quit"), du.Rect(491, 91, 14, 8), this);
}

void CQuelvarDlg::CreateOperations() {
    const DialogUnits du(font());
    GroupBox(QStringLiteral("Operations"), du.Rect(7, 107, 515, 28), this);
    // One line high: of a longer status text only the first line is seen.
    m_status = StaticText(QStringLiteral("Idle..."), du.Rect(15, 119, 107, 8), this);
    m_progress = new QProgressBar(this);
    m_progress->setGeometry(du.Rect(126, 116, 389, 14));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    // Inside the bar, in every style: the text never takes room from it.
    m_progress->setAlignment(Qt::AlignCenter);

    // The word class makes the name mean the type even where a member named LogPanel would hide
    // it.
    m_logPanel = new class LogPanel(this);
    m_logPanel->setGeometry(du.Rect(7, 137, 515, 86));
}

void CQuelvarDlg::SetTabOrderAndNames() {
    // The icon buttons and icons show no text of their own; their captions stand below.
    m_upload->setAccessibleName(QStringLiteral("Upload"));
    m_about->setAccessibleName(QStringLiteral("About"));
    m_quit->setAccessibleName(QStringLiteral("Quit"));
    // These labels hold only pictures, so the step's text is what a screen reader can announce.
    for (const UploadStep step : {STEP_LINK, STEP_CHECK, STEP_ERASE, STEP_SEND, STEP_FLASH})
        StepIconLabel(step)->setAccessibleName(QString::fromLatin1(StepLabel(step)));

    // Each call puts its second widget right after its first, so the calls must run in chain
    // order. Tab passes over hidden or disabled widgets, which lets m_comPorts and m_ipAddress
    // both stay in the chain. The address control is a single stop that hands the focus to its
    // first field.
    QWidget::setTabOrder(m_filePath, m_browse);
    QWidget::setTabOrder(m_browse, m_mode);
    QWidget::setTabOrder(m_mode, m_comPorts);
    QWidget::setTabOrder(m_comPorts, m_ipAddress);
    QWidget::setTabOrder(m_ipAddress, m_upload);
    QWidget::setTabOrder(m_upload, m_about);
    QWidget::setTabOrder(m_about, m_quit);
}

void CQuelvarDlg::ConnectControls() {
    connect(m_mode, &QComboBox::currentIndexChanged, this,
            [this] { m_logic.OnCbnSelchangeMode(); });
    connect(m_comPorts, &QComboBox::currentIndexChanged, this,
            [this] { m_logic.OnComPortChanged(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { m_logic.OnBnClickedBrowse(); });
    connect(m_upload, &QPushButton::clicked, this, [this] { m_logic.OnBnClickedUpload(); });
    connect(m_about, &QPushButton::clicked, this, [this] { m_logic.OnBnClickedAbout(); });
    // The logic is asked first and can refuse; the window then stays open. Otherwise accept() ends
    // the dialog.
    connect(m_quit, &QPushButton::clicked, this, [this] {
        if (m_logic.MayEnd(WindowEnding::QuitButton))
            accept();
    });
}

// Links a step to its icon; the names differ in places, as STEP_SEND belongs to the icon captioned
// Received.
QLabel* CQuelvarDlg::StepIconLabel(UploadStep step) const {
    switch (step) {
    case STEP_LINK:
        return m_linkTestIcon;
    case STEP_CHECK:
        return m_localCheckIcon;
    case STEP_ERASE:
        return m_erasedIcon;
    case STEP_SEND:
        return m_receivedIcon;
    case STEP_FLASH:
        return m_flashedIcon;
    }
    // Reached only by a value outside the listed steps; callers use the result without a null
    // check, so a real label is returned.
    return m_linkTestIcon;
}

// Gives the logic's control names their widgets, as plain QWidget pointers that the window
// continues to own.
QWidget* CQuelvarDlg::Control(WindowControl control) const {
    switch (control) {
    case WindowControl::Browse:
        return m_browse;
    case WindowControl::Upload:
        return m_upload;
    case WindowControl::About:
        return m_about;
    case WindowControl::Quit:
        return m_quit;
    case WindowControl::FilePath:
        return m_filePath;
    case WindowControl::IpAddress:
        return m_ipAddress;
    case WindowControl::Mode:
        return m_mode;
    case WindowControl::ComPorts:
        return m_comPorts;
    }
    // Reached only by a value outside the cases above, so that the result is still a real widget.
    return m_upload;
}

} // namespace quelvar
