// The straight decoder gives the pixels Qt's reader gives, for every kind of PNG file, and turns
// damaged or oversized files away.
#include "decoration/PngDecode.h"

#include "decoration/PngObject.h"
#include "tests/decoration/buttons/PngFixtures.h"

#include <QColor>
#include <QImage>
#include <cstdint>
#include <gtest/gtest.h>
#include <span>

namespace corvina {

namespace {

// The span only points into the array's buffer, so nothing is copied and the array has to live
// until the call returns.
QImage Decode(const QByteArray& bytes) {
    return decoration::DecodePremultipliedPng(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
}

// The reference picture. It is converted to the premultiplied format because QImage's comparison
// also fails on differing formats, even where the colours agree.
QImage ReadByQt(const QByteArray& bytes) {
    return QImage::fromData(bytes, "PNG").convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct TDecodeCase {
    const char* Name;
    QImage::Format Format;
};

class PngDecode : public ::testing::TestWithParam<TDecodeCase> {};

// Colours and alpha vary over the picture, so that rounding in premultiplication shows.
TEST_P(PngDecode, GivesThePixelsQtReads) {
    // With 37 columns and 5 rows each channel stays within 0 to 255: at x = 36 red is 252, green
    // 39 and alpha 3, and at y = 4 blue is 200.
    QImage image(37, 5, GetParam().Format);
    if (image.format() == QImage::Format_Indexed8) {
        // One transparent, one half transparent and one opaque entry. The table has to be set
        // before the pixels, since setPixel refuses an index that the table doesn't hold.
        image.setColorTable({qRgba(255, 0, 0, 0), qRgba(0, 90, 255, 128), qRgb(7, 250, 3)});
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.format() == QImage::Format_Indexed8) {
                image.setPixel(x, y, uint((x + y) % 3));
            } else {
                // setPixelColor doesn't work on indexed images, hence the separate branch above.
                image.setPixelColor(x, y, QColor(x * 7, 255 - x * 6, y * 50, 255 - x * 7));
            }
        }
    }
    const QByteArray file = EncodePng(image);
    const QImage decoded = Decode(file);
    // Not redundant: two null images compare equal, so the next check alone would pass if both
    // readers failed. A null image has Format_Invalid.
    EXPECT_EQ(decoded.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(decoded, ReadByQt(file));
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, PngDecode,
                         ::testing::Values(TDecodeCase{"Grey", QImage::Format_Grayscale8},
                                           TDecodeCase{"Rgb", QImage::Format_RGB32},
                                           TDecodeCase{"Rgba", QImage::Format_ARGB32},
                                           TDecodeCase{"Rgba16", QImage::Format_RGBA64},
                                           TDecodeCase{"Palette", QImage::Format_Indexed8}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PngDecodeFailures, DamagedAndOversizedFilesGiveNoPicture) {
    QImage image(6, 5, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30, 90));
    const QByteArray good = EncodePng(image);
    // The first 40 bytes hold the signature (8) and the whole header chunk (25) but only 7 bytes
    // of what follows, so a valid header isn't enough.
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("not a png at all"), good.left(good.size() / 2), good.left(40),
          WithWidth(good, TPNGObject::MaxSide + 1)}) {
        EXPECT_TRUE(Decode(bad).isNull());
    }
    // Any one damaged byte is decoded or refused, never a crash or a leak (sanitizer build).
    for (int i = 0; i < good.size(); ++i) {
        QByteArray bad = good;
        // XOR with a non-zero value changes the byte whatever it was.
        bad[i] = char(bad[i] ^ 0x5a);
        const QImage decoded = Decode(bad);
        EXPECT_TRUE(decoded.isNull() || decoded.width() <= TPNGObject::MaxSide);
    }
}

} // namespace

} // namespace corvina
