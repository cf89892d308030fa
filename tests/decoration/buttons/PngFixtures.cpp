#include "tests/decoration/buttons/PngFixtures.h"

#include <QBuffer>

namespace corvina {

QByteArray EncodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TPNGObject PngFromImage(const QImage& image) {
    TPNGObject png;
    png.LoadFromBytes(EncodePng(image));
    return png;
}

TPNGObject SolidPng(int width, int height, const QColor& color, bool opaque) {
    QImage image(width, height, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    image.fill(color);
    return PngFromImage(image);
}

TPNGObject PalettePng(int width, int height, const QColor& color) {
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorTable({color.rgba(), qRgb(1, 2, 3)});
    image.fill(0);
    return PngFromImage(image);
}

} // namespace corvina
