/*
 * Packs a picture into one block of header and pixel rows, and turns such a block back into a
 * QImage. Encoding converts to one fixed pixel format first, so the header needs only a tag and
 * two sizes. Viewing checks the tag, the sides and the exact length before a QImage is laid over
 * the rows.
 */
#include "decoration/ReadyPixels.h"

#include "decoration/PngObject.h"

#include <array>
#include <cstring>

namespace corvina {

namespace {

constexpr std::array<char, 4> Magic{'A', 'R', 'G', 'B'};

struct THeader {
    std::array<char, 4> Tag;
    std::uint32_t Width;
    std::uint32_t Height;
};
static_assert(sizeof(THeader) == 12);

constexpr QImage::Format ReadyFormat = QImage::Format_ARGB32_Premultiplied;

} // namespace

QByteArray decoration::EncodeReadyPixels(const QImage& picture) {
    if (picture.isNull()) {
        return {};
    }
    const QImage pixels = picture.convertToFormat(ReadyFormat);
    const THeader header{Magic, std::uint32_t(pixels.width()), std::uint32_t(pixels.height())};
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    // Left uninitialized because the header and the row copies fill every byte: a 2 x 3 picture
    // takes 12 + 8 * 3 = 36.
    QByteArray bytes(qsizetype(sizeof header) + rowBytes * pixels.height(), Qt::Uninitialized);
    std::memcpy(bytes.data(), &header, sizeof header);
    for (int y = 0; y < pixels.height(); ++y) {
        std::memcpy(bytes.data() + sizeof header + rowBytes * y, pixels.constScanLine(y),
                    std::size_t(rowBytes));
    }
    return bytes;
}

QImage decoration::ViewReadyPixels(std::span<const std::uint8_t> bytes) {
    THeader header{};
    if (bytes.size() < sizeof header) {
        return {};
    }
    // Copied out rather than cast, since the bytes may start at any address.
    std::memcpy(&header, bytes.data(), sizeof header);
    const auto maxSide = std::uint32_t(TPNGObject::MaxSide);
    // The length check above keeps the subtraction here from wrapping below zero.
    if (header.Tag != Magic || header.Width == 0 || header.Height == 0 || header.Width > maxSide ||
        header.Height > maxSide ||
        bytes.size() - sizeof header != std::size_t(header.Width) * header.Height * 4) {
        return {};
    }
    const std::uint8_t* pixels = bytes.data() + sizeof header;
    const qsizetype rowBytes = qsizetype(header.Width) * 4;
    QImage view(pixels, int(header.Width), int(header.Height), rowBytes, ReadyFormat);
    // QImage reads its words in place: bytes off a word boundary are copied into its own buffer.
    return reinterpret_cast<std::uintptr_t>(pixels) % alignof(std::uint32_t) == 0 ? view
                                                                                  : view.copy();
}

} // namespace corvina
