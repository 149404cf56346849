// Renders an SVG picture to a square PNG of the given size, for the icon theme's fixed
// sizes. Usage: quelvar-render-icon SVG SIZE OUT.png

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: quelvar-render-icon SVG SIZE OUT.png\n");
        return 2;
    }
    // No display is needed to draw into an image.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QString svg = QString::fromLocal8Bit(argv[1]);
    bool sized = false;
    const int size = QByteArray(argv[2]).toInt(&sized);
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || !sized || size <= 0 || size > 4096) {
        std::fprintf(stderr, "quelvar-render-icon: cannot render %s at %s\n", argv[1], argv[2]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    painter.end();
    if (!image.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "quelvar-render-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
