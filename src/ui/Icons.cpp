/*
 * Turns the SVG pictures built into the program into pixmaps and icons. A picture's value is
 * mapped to a resource path, and the SVG found there is drawn afresh for each requested size.
 */
#include "ui/Icons.h"

#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

// The pictures are compiled into a static library; nothing else would pull them in.
static void LoadPictureResources() {
    // The macro declares a function in the scope where it is used, so it has to stand outside any
    // namespace to link.
    Q_INIT_RESOURCE(quelvar);
}

namespace quelvar {

namespace {

QString PicturePath(Picture picture) {
    // A static local is initialised once, on the first call, so the resources are registered
    // before a path is handed out.
    static const bool loaded = (LoadPictureResources(), true);
    (void)loaded;
    switch (picture) {
    case Picture::Application:
        return QStringLiteral(":/icons/application.svg");
    case Picture::Upload:
        return QStringLiteral(":/icons/upload.svg");
    case Picture::Quit:
        return QStringLiteral(":/icons/quit.svg");
    case Picture::StepFailed:
        return QStringLiteral(":/icons/step-failed.svg");
    case Picture::StepDone:
        return QStringLiteral(":/icons/step-done.svg");
    case Picture::StepPending:
        return QStringLiteral(":/icons/step-pending.svg");
    case Picture::About:
        return QStringLiteral(":/icons/about.svg");
    }
    return {};
}

} // namespace

QPixmap PicturePixmap(Picture picture, int size, qreal devicePixelRatio) {
    // The pixmap is made in device pixels: size 32 at a ratio of 1.5 gives 48.
    const int pixels = static_cast<int>(std::lround(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    // A new pixmap's contents are undefined, and the SVG need not paint every pixel.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(PicturePath(picture));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    // Set after drawing, so that the 48 pixels count as 32 logical ones.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

QIcon PictureIcon(Picture picture) {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64})
        icon.addPixmap(PicturePixmap(picture, size));
    return icon;
}

Picture StepStatePicture(StepState state) {
    switch (state) {
    case STEP_DONE:
        return Picture::StepDone;
    case STEP_FAILED:
        return Picture::StepFailed;
    case STEP_PENDING:
        break;
    }
    return Picture::StepPending;
}

} // namespace quelvar
