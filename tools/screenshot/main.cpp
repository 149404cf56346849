// Takes pictures of the real main window on Qt's offscreen platform (or any other one),
// for documentation and for checking the layout by eye: the window as it opens, a run in
// progress and its success message, a failed run and its message, messages whose text
// holds markup or whose caption is longer than their text, and the About box. The
// runs load a firmware file into the substitute module on the loopback interface.
//
//   quelvar-screenshot [--no-upload] FOLDER FIRMWARE.S19

#include "module-sim/Fault.h"
#include "module-sim/UdpModule.h"
#include "ui/AboutDlg.h"
#include "ui/IpAddressEdit.h"
#include "ui/QuelvarDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace quelvar;

class Camera {
public:
    explicit Camera(QString folder) : m_folder(std::move(folder)) {}

    bool Take(QWidget& widget, const QString& name) { return Save(widget.grab().toImage(), name); }

    // A message box with its caption drawn above it, as a title bar would show it (the
    // window manager's own title bar is in no picture): the box is wide enough for both.
    bool TakeWithCaption(QWidget& box, const QString& name) {
        const QImage picture = box.grab().toImage();
        QFont title = QApplication::font();
        title.setBold(true);
        const QFontMetrics metrics(title);
        const int height = metrics.height() + 10;
        QImage framed(picture.width(), picture.height() + height, QImage::Format_ARGB32);
        framed.fill(QColor(0x3c, 0x4a, 0x5c));
        QPainter painter(&framed);
        painter.setFont(title);
        painter.setPen(Qt::white);
        painter.drawText(QRect(8, 0, picture.width() - 16, height),
                         Qt::AlignVCenter | Qt::AlignLeft, box.windowTitle());
        painter.drawImage(0, height, picture);
        painter.end();
        return Save(framed, name);
    }

    bool Save(const QImage& picture, const QString& name) {
        const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
        const bool saved = picture.save(path);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
        m_failed = m_failed || !saved;
        return saved;
    }
    bool Failed() const { return m_failed; }

private:
    QString m_folder;
    bool m_failed = false;
};

// Serves the event loop until `done` holds, or 30 s have passed.
bool WaitFor(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    look.start(5);
    if (!done())
        loop.exec();
    return done();
}

// The message box of a run, once it shows.
QMessageBox* ShownMessageBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box != nullptr && box->isVisible() ? box : nullptr;
}

// Any free UDP port on this machine, for the window's end of the exchanges.
std::uint16_t FreeUdpPort() {
    const int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe >= 0)
        ::close(probe);
    return port;
}

// One run against the module: pictures while it sends, and of its final message box. The
// box runs its own event loop inside the run's request, so it is answered from a timer.
bool PictureRun(CQuelvarDlg& window, Camera& camera, const QString& progressName,
                const QString& windowName, const QString& messageName) {
    bool answered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QMessageBox* box = ShownMessageBox();
        if (box == nullptr || answered)
            return;
        answered = true;
        if (!windowName.isEmpty())
            camera.Take(window, windowName);
        camera.TakeWithCaption(*box, messageName);
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(5);
    window.UploadButton()->click();
    if (!progressName.isEmpty()) {
        QProgressBar* bar = window.ProgressBar();
        if (!WaitFor([&] { return bar->maximum() > 0 && bar->value() >= bar->maximum() / 2; }))
            return false;
        camera.Take(window, progressName);
    }
    return WaitFor([&] { return answered && !window.IsRunActive(); });
}

int Usage() {
    std::fprintf(stderr, "usage: quelvar-screenshot [--no-upload] FOLDER FIRMWARE.S19\n");
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quelvar"));
    QStringList arguments = QApplication::arguments().mid(1);
    const bool upload = !arguments.removeAll(QStringLiteral("--no-upload"));
    if (arguments.size() != 2)
        return Usage();
    const QString folder = arguments[0];
    const QString firmware = QFileInfo(arguments[1]).absoluteFilePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "cannot make the folder %s\n", qPrintable(folder));
        return 1;
    }
    Camera camera(folder);

    // Records answered a little late, so that the run can be seen in progress.
    modulesim::UdpModuleConfig config;
    config.module.flashDelayMs = 300;
    std::string error;
    config.module.faults = {*modulesim::ParseFault("record:late:60", error)};
    modulesim::UdpModule module(config);
    if (upload && !module.Start(error)) {
        std::fprintf(stderr, "the substitute module cannot start: %s\n", error.c_str());
        return 1;
    }
    NetworkSettings settings;
    settings.localPort = FreeUdpPort();
    settings.remotePort = module.GetPort();

    CQuelvarDlg window(settings);
    window.show();
    WaitFor([&] { return window.isVisible(); });
    camera.Take(window, QStringLiteral("initial"));

    if (upload) {
        window.FilePathField()->setText(firmware);
        window.IpAddressField()->SetAddress(QStringLiteral("127.0.0.1"));
        if (!PictureRun(window, camera, QStringLiteral("run-in-progress"), QString(),
                        QStringLiteral("success-message"))) {
            std::fprintf(stderr, "the successful run did not go as planned\n");
            return 1;
        }
        // The module refuses the fourth record: the sending step fails.
        module.SetFaults({*modulesim::ParseFault("4:nak:F", error)});
        if (!PictureRun(window, camera, QString(), QStringLiteral("failed-run"),
                        QStringLiteral("failed-run-message"))) {
            std::fprintf(stderr, "the failed run did not go as planned\n");
            return 1;
        }
        camera.Take(window, QStringLiteral("after-failed-run"));

        // Texts as they are: a path with markup in its name, shown as it was typed.
        module.SetFaults({});
        window.FilePathField()->setText(QFileInfo(firmware).absolutePath() +
                                        QStringLiteral("/<b>new</b> &lt;2&gt;.S19"));
        if (!PictureRun(window, camera, QString(), QString(), QStringLiteral("verbatim-message"))) {
            std::fprintf(stderr, "the run with the missing file did not go as planned\n");
            return 1;
        }
        // A caption longer than its text: the box is wide enough for the title bar.
        window.FilePathField()->setText(firmware);
        window.IpAddressField()->SetAddress(QStringLiteral("0.0.0.0"));
        if (!PictureRun(window, camera, QString(), QString(), QStringLiteral("caption-message"))) {
            std::fprintf(stderr, "the run with the empty address did not go as planned\n");
            return 1;
        }
    }

    QTimer::singleShot(0, &window, [&] {
        WaitFor([] { return qobject_cast<CAboutDlg*>(QApplication::activeModalWidget()); });
        if (auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            camera.Take(*about, QStringLiteral("about"));
            about->accept();
        }
    });
    window.AboutButton()->click();
    return camera.Failed() ? 1 : 0;
}
