/*
 * Makes PNG test data in memory. A QImage is encoded to PNG bytes, and the picture helpers load
 * those bytes into a TPNGObject, so their results have passed through both writer and reader. A
 * separate function patches the header of finished bytes.
 */
#include "tests/decoration/buttons/PngFixtures.h"

#include <QBuffer>
#include <zlib.h>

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
    // For an indexed image the fill below takes an index, so 0 selects `color`.
    image.setColorTable({color.rgba(), qRgb(1, 2, 3)});
    image.fill(0);
    return PngFromImage(image);
}

// Expects at least the signature and the complete header chunk, 33 bytes.
QByteArray WithWidth(QByteArray png, quint32 width) {
    const int ihdr = 12; // after the signature and the chunk length
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are big-endian: 300 is written as 00 00 01 2c.
        png[ihdr + 4 + i] = char((width >> (24 - 8 * i)) & 0xff);
    }
    const auto* chunk = reinterpret_cast<const Bytef*>(png.constData() + ihdr);
    // Computed after the width is in place. It covers the chunk's 4 type bytes and 13 data bytes,
    // not its length.
    const quint32 crc = quint32(crc32(crc32(0, nullptr, 0), chunk, 17));
    for (int i = 0; i < 4; ++i) {
        png[ihdr + 17 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    }
    return png;
}

} // namespace corvina
