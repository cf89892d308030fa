// Ready-to-draw pixels: what is written is read back, in place where the bytes allow it, and
// anything that does not match its header is turned away.
#include "decoration/ReadyPixels.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <span>
#include <vector>

namespace corvina {

namespace {

// `bytes` copied to `offset` bytes past a 4-byte boundary.
struct TPlacedBytes {
    // 32-bit elements give the buffer its 4-byte alignment. `Bytes` points into it, so a copy of
    // the struct would still view the first one's storage.
    std::vector<std::uint32_t> Storage;
    std::span<const std::uint8_t> Bytes;
    // The word count leaves room for the offset: 11 bytes at offset 2 need 13, and 13 / 4 + 1 = 4
    // words hold 16. Empty input still gets one word.
    TPlacedBytes(const QByteArray& bytes, std::size_t offset)
        : Storage((std::size_t(bytes.size()) + offset) / 4 + 1) {
        auto* start = reinterpret_cast<std::uint8_t*>(Storage.data()) + offset;
        std::memcpy(start, bytes.constData(), std::size_t(bytes.size()));
        Bytes = {start, std::size_t(bytes.size())};
    }
};

QImage Gradient(QImage::Format format) {
    QImage image(23, 7, format);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Channels stay in range up to x = 22 and y = 6: red 242, green 57, blue 180, alpha
            // 35.
            image.setPixelColor(x, y, QColor(x * 11, 255 - x * 9, y * 30, 255 - x * 10));
        }
    }
    return image;
}

TEST(ReadyPixels, ReadBackAsWrittenInPlaceWhereAligned) {
    for (QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_Grayscale8}) {
        const QImage picture = Gradient(format);
        const QByteArray bytes = decoration::EncodeReadyPixels(picture);
        for (std::size_t offset : {0, 1, 2}) {
            // Has to outlive `view`, which may use these bytes directly.
            const TPlacedBytes placed(bytes, offset);
            const QImage view = decoration::ViewReadyPixels(placed.Bytes);
            EXPECT_EQ(view, picture.convertToFormat(QImage::Format_ARGB32_Premultiplied))
                << format << " at " << offset;
            // The pixels follow a 12-byte header, so they are aligned exactly when the start is.
            // At offsets 1 and 2 the pixels have to lie elsewhere. constBits is used because it
            // never detaches the image.
            EXPECT_EQ(view.constBits() == placed.Bytes.data() + 12, offset == 0)
                << format << " at " << offset;
        }
    }
    EXPECT_TRUE(decoration::EncodeReadyPixels(QImage()).isEmpty());
}

TEST(ReadyPixels, TurnsAwayWhatDoesNotMatchItsHeader) {
    // 12 header bytes and 23 * 7 * 4 pixel bytes, 656 in all.
    const QByteArray good = decoration::EncodeReadyPixels(Gradient(QImage::Format_ARGB32));
    const auto withHeader = [&](std::uint32_t width, std::uint32_t height) {
        QByteArray bytes = good;
        std::memcpy(bytes.data() + 4, &width, 4);
        std::memcpy(bytes.data() + 8, &height, 4);
        return bytes;
    };
    QByteArray badTag = good;
    badTag[0] = 'X';
    // One row of 16385 pixels whose length agrees with its header, so only the limit on the side
    // can refuse it.
    QByteArray oversized(12 + 16385 * 4, '\0');
    // Takes the tag and both sizes, leaving the pixels zero.
    std::memcpy(oversized.data(), withHeader(16385, 1).constData(), 12);
    const struct {
        const char* Name;
        QByteArray Bytes;
    } cases[] = {
        {"empty", {}},
        {"header only in part", good.left(11)},
        {"other tag", badTag},
        {"one byte short", good.chopped(1)},
        {"one byte over", good + '\0'},
        {"no width", withHeader(0, 7)},
        {"no height", withHeader(23, 0)},
        {"height not matching", withHeader(23, 8)},
        {"side over the limit", oversized},
    };
    for (const auto& c : cases) {
        const TPlacedBytes placed(c.Bytes, 0);
        EXPECT_TRUE(decoration::ViewReadyPixels(placed.Bytes).isNull()) << c.Name;
    }
}

} // namespace

} // namespace corvina
