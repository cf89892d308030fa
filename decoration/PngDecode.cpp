#include "decoration/PngDecode.h"

#include "decoration/PngObject.h"

#include <QSysInfo>
#include <png.h>

namespace corvina {

namespace {

// libpng's simplified reader, freed on every path.
struct TSimpleImage {
    png_image Image{};
    TSimpleImage() { Image.version = PNG_IMAGE_VERSION; }
    ~TSimpleImage() { png_image_free(&Image); }
    TSimpleImage(const TSimpleImage&) = delete;
    TSimpleImage& operator=(const TSimpleImage&) = delete;
};

// The byte order of QImage::Format_ARGB32, which keeps each pixel as one native 32-bit word.
constexpr png_uint_32 NativeArgbFormat =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

} // namespace

QImage decoration::DecodePremultipliedPng(std::span<const std::uint8_t> bytes) {
    TSimpleImage png;
    if (png_image_begin_read_from_memory(&png.Image, bytes.data(), bytes.size()) == 0 ||
        png.Image.width > png_uint_32(TPNGObject::MaxSide) ||
        png.Image.height > png_uint_32(TPNGObject::MaxSide)) {
        return {};
    }
    if ((png.Image.format & PNG_FORMAT_FLAG_LINEAR) != 0) {
        // A 16-bit file: the straight reader would take its samples as linear light and change
        // them; the full codec reduces them to 8 bits as Qt's reader does.
        TPNGObject picture;
        return picture.LoadFromBytes(bytes) ? picture.ToImage() : QImage();
    }
    // 8-bit sRGB output with straight alpha: what Qt's reader gives for these files.
    png.Image.format = NativeArgbFormat;
    QImage picture(int(png.Image.width), int(png.Image.height), QImage::Format_ARGB32);
    if (picture.isNull() ||
        png_image_finish_read(&png.Image, nullptr, picture.bits(),
                              png_int_32(picture.bytesPerLine()), nullptr) == 0) {
        return {};
    }
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    return picture;
}

} // namespace corvina
