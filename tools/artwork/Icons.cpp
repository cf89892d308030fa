/*
 * Draws the program's icon at eight sizes and writes them as PNG files. AppIcons pairs each file
 * name with a function that draws on demand, and WriteAppIcons runs these one by one, creating
 * folders as it goes. Each size is drawn anew from the same shapes instead of being scaled down
 * from a large picture.
 */
#include "tools/artwork/Icons.h"

#include <QDir>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace corvina {

namespace artwork {

namespace {

// A blue rounded square, the banner's colours, with a white disc holding the banner's download
// mark. Small sizes drop the disc so that the arrow stays readable.
QImage AppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // All coordinates below are in a square of 256 units, whatever the real size.
    p.scale(size / 256.0, size / 256.0);

    QLinearGradient sky(0, 0, 256, 256);
    sky.setColorAt(0, QColor(22, 94, 196));
    sky.setColorAt(1, QColor(52, 154, 240));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 52, 52);

    const bool small = size < 32;
    const QPointF centre(128, 128);
    QColor arrowColour = Qt::white;
    if (!small) {
        p.setBrush(QColor(255, 255, 255, 48));
        p.drawEllipse(centre, 100, 100);
        p.setBrush(QColor(255, 255, 255, 240));
        p.drawEllipse(centre, 80, 80);
        arrowColour = QColor(38, 126, 224);
    }
    // At 16 pixels a stroke of 16 units would be 1 pixel wide; 30 units give nearly 2.
    const qreal stroke = small ? 30 : 16;
    const qreal reach = small ? 1.6 : 1.0; // the bare arrow fills more of the square
    p.setPen(QPen(arrowColour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // Scales offsets from the centre, so the mark grows without moving: with a reach of 1.6 the
    // bottom bar runs from x = 67.2 to 188.8 at y = 201.6.
    auto at = [&](qreal x, qreal y) { return centre + QPointF(x * reach, y * reach); };
    p.drawLine(at(0, -44), at(0, 20));
    p.drawPolyline(QPolygonF({at(-28, -6), at(0, 22), at(28, -6)}));
    p.drawLine(at(-38, 46), at(38, 46));
    return image;
}

} // namespace

std::vector<TPicture> AppIcons() {
    std::vector<TPicture> list;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString name = QStringLiteral("%1x%1/apps/corvina.png").arg(size);
        // The size is captured by value because the function is called after the loop has ended.
        list.push_back({name, [size] { return AppIcon(size); }});
    }
    return list;
}

bool WriteAppIcons(const QString& folder) {
    for (const TPicture& icon : AppIcons()) {
        const QString path = folder + QLatin1Char('/') + icon.File;
        // Saving does not create folders, and each size has its own.
        QDir().mkpath(QFileInfo(path).path());
        // Turns the premultiplied drawing into straight alpha, the form PNG stores. The first
        // failure ends the run and leaves the icons already written in place.
        if (!icon.Draw().convertToFormat(QImage::Format_ARGB32).save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        std::printf("%s\n", qPrintable(path));
    }
    return true;
}

} // namespace artwork

} // namespace corvina
