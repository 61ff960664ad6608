// Build-time tool: writes the window icon, which is drawn in code, as the
// files a desktop menu looks for: hicolor PNGs and a scalable SVG.
#include "AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

bool writePng(const QString &themeDir, const QString &name, int size)
{
    const QString dir = QStringLiteral("%1/%2x%2/apps").arg(themeDir).arg(size);
    if (!QDir().mkpath(dir))
        return false;
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        qvt::paintAppIcon(p, size);
    }
    return image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
}

bool writeSvg(const QString &themeDir, const QString &name)
{
    const QString dir = themeDir + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(dir))
        return false;
    QSvgGenerator svg;
    svg.setFileName(dir + QLatin1Char('/') + name + QStringLiteral(".svg"));
    svg.setSize(QSize(32, 32));
    svg.setViewBox(QRectF(0, 0, 32, 32));
    svg.setTitle(QStringLiteral("QVT10"));
    QPainter p;
    if (!p.begin(&svg))
        return false;
    qvt::paintAppIcon(p, 32);
    return p.end();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s THEME_DIR ICON_NAME\n", argv[0]);
        return 2;
    }
    // Runs during the build, where there may be no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString themeDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int size : {16, 32, 48, 128}) {
        if (!writePng(themeDir, name, size)) {
            std::fprintf(stderr, "cannot write the %d px icon under %s\n", size, argv[1]);
            return 1;
        }
    }
    if (!writeSvg(themeDir, name)) {
        std::fprintf(stderr, "cannot write the SVG icon under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
