// Renders an SVG icon into square PNG files of the sizes the icon theme wants, for the build:
// render-icon SOURCE.svg OUTPUT-FOLDER NAME SIZE... writes OUTPUT-FOLDER/SIZExSIZE/apps/NAME.png.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: render-icon SOURCE.svg OUTPUT-FOLDER NAME SIZE...\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid()) {
        std::fprintf(stderr, "render-icon: cannot read the drawing %s\n", argv[1]);
        return 1;
    }
    // Each SIZE from the fourth argument on is drawn and saved on its own, so a bad size met later
    // stops the run with exit code 2 after the earlier sizes are already written.
    for (int i = 4; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        if (size <= 0 || size > 1024) {
            std::fprintf(stderr, "render-icon: '%s' is no icon size\n", argv[i]);
            return 2;
        }
        // A new QImage holds undefined pixels, so the fill gives the icon a transparent
        // background.
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // With no target rectangle the drawing is rendered over the painter's whole device, here
        // the square image.
        svg.render(&painter);
        // Painting must be finished before the image is saved.
        painter.end();
        // Both %2 take the size, so size 48 gives OUTPUT-FOLDER/48x48/apps.
        const QString folder = QString("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        const QString path = folder + "/" + QString::fromLocal8Bit(argv[3]) + ".png";
        if (!QDir().mkpath(folder) || !image.save(path, "PNG")) {
            std::fprintf(stderr, "render-icon: cannot write %s\n", path.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
