/*
 * Holds a picture as separate planes, colour bytes in FColor and alpha in FAlpha, with a palette
 * and its transparency table beside them. Pixel turns any of these layouts into one straight ARGB
 * value, and the conversions to QImage, Draw and CopyRectScaled all read through it. Content is
 * replaced as a whole through CopyPicture, while AddAlpha, AlphaScanline and CopyRectScaled work
 * on the planes in place and do not call OnChange.
 */
#include "decoration/PngObject.h"

#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace corvina {

TPNGObject::TPNGObject(const TPNGObject& other) {
    CopyPicture(other);
}

TPNGObject& TPNGObject::operator=(const TPNGObject& other) {
    if (this != &other) {
        CopyPicture(other);
    }
    return *this;
}

// Copies every field but OnChange and does not notify: Assign and CreateBlank do that themselves
// afterwards, and plain copy assignment stays silent.
void TPNGObject::CopyPicture(const TPNGObject& other) {
    FWidth = other.FWidth;
    FHeight = other.FHeight;
    FColorType = other.FColorType;
    FBitDepth = other.FBitDepth;
    FColor = other.FColor;
    FAlpha = other.FAlpha;
    FPalette = other.FPalette;
    FTransparency = other.FTransparency;
}

void TPNGObject::Notify() {
    if (OnChange) {
        OnChange();
    }
}

bool TPNGObject::LoadFromBytes(const QByteArray& bytes) {
    return LoadFromBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                   std::size_t(bytes.size())));
}

bool TPNGObject::LoadFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // A failed read yields too few bytes to be a PNG, so decoding refuses it and the picture stays
    // as it was.
    return LoadFromBytes(file.readAll());
}

void TPNGObject::Assign(const TPNGObject* source) {
    if (source) {
        if (source != this) {
            CopyPicture(*source);
        }
    } else {
        // A default picture is 0 x 0 RGBA, which IsEmpty reports as empty.
        CopyPicture(TPNGObject());
    }
    // Listeners are told even when source is this picture and nothing was copied.
    Notify();
}

void TPNGObject::CreateBlank(int width, int height) {
    // The default colour type, RGBA at 8 bits, already fits the planes filled below. With a side
    // of zero or less the blank stays empty, so the call clears the picture and still notifies.
    TPNGObject blank;
    if (width > 0 && height > 0) {
        const std::size_t pixels = std::size_t(width) * std::size_t(height);
        blank.FWidth = width;
        blank.FHeight = height;
        blank.FColor.assign(pixels * 3, 0);
        blank.FAlpha.assign(pixels, 0);
    }
    CopyPicture(blank);
    Notify();
}

bool TPNGObject::HasAlphaChannel() const {
    return FColorType == TPngColorType::GrayscaleAlpha || FColorType == TPngColorType::RGBAlpha;
}

int TPNGObject::ColorBytes() const {
    return FColorType == TPngColorType::RGB || FColorType == TPngColorType::RGBAlpha ? 3 : 1;
}

bool TPNGObject::AddAlpha() {
    if (IsEmpty()) {
        return false;
    }
    switch (FColorType) {
    case TPngColorType::Grayscale:
        FColorType = TPngColorType::GrayscaleAlpha;
        // Greyscale has one colour byte per pixel, so the size of FColor is the pixel count; RGB
        // below has to divide by 3.
        FAlpha.assign(FColor.size(), 255);
        break;
    case TPngColorType::RGB:
        FColorType = TPngColorType::RGBAlpha;
        FAlpha.assign(FColor.size() / 3, 255);
        break;
    case TPngColorType::Palette:
        // An existing table already gives the picture its transparency; replacing it would
        // turn transparent pixels opaque.
        if (FTransparency.empty()) {
            // One entry for each index the depth can express: 16 entries at 4 bits, even if the
            // palette holds fewer colours.
            FTransparency.assign(std::size_t(1) << FBitDepth, 255);
        }
        break;
    case TPngColorType::GrayscaleAlpha:
    case TPngColorType::RGBAlpha:
        break;
    }
    return true;
}

std::uint8_t* TPNGObject::AlphaScanline(int row) {
    // The const overload does the checks; casting const away is allowed because this object is not
    // const here.
    return const_cast<std::uint8_t*>(std::as_const(*this).AlphaScanline(row));
}

const std::uint8_t* TPNGObject::AlphaScanline(int row) const {
    if (!HasAlphaChannel() || row < 0 || row >= FHeight) {
        return nullptr;
    }
    // The pointer leads into FAlpha and is no longer valid once the picture is replaced.
    return FAlpha.data() + std::size_t(row) * std::size_t(FWidth);
}

int TPNGObject::PaletteIndex(int x, int y) const {
    if (FColorType != TPngColorType::Palette || x < 0 || y < 0 || x >= FWidth || y >= FHeight) {
        return 0;
    }
    return FColor[std::size_t(y) * std::size_t(FWidth) + std::size_t(x)];
}

QRgb TPNGObject::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) {
        return 0;
    }
    const std::size_t pixel = std::size_t(y) * std::size_t(FWidth) + std::size_t(x);
    switch (FColorType) {
    case TPngColorType::Grayscale: {
        const int g = FColor[pixel];
        return qRgba(g, g, g, 255);
    }
    case TPngColorType::GrayscaleAlpha: {
        const int g = FColor[pixel];
        return qRgba(g, g, g, FAlpha[pixel]);
    }
    case TPngColorType::RGB:
    case TPngColorType::RGBAlpha: {
        const std::uint8_t* c = FColor.data() + pixel * 3;
        return qRgba(c[0], c[1], c[2], HasAlphaChannel() ? FAlpha[pixel] : 255);
    }
    case TPngColorType::Palette: {
        const std::size_t index = FColor[pixel];
        // Both tables may be shorter than the index range. An index past the palette gives black,
        // and one past the transparency table is opaque: with 2 table entries, index 5 gets alpha
        // 255.
        const QRgb color = index < FPalette.size() ? FPalette[index] : qRgb(0, 0, 0);
        const int alpha = index < FTransparency.size() ? FTransparency[index] : 255;
        return qRgba(qRed(color), qGreen(color), qBlue(color), alpha);
    }
    }
    return 0;
}

namespace {

// One QImage of the picture's size, each pixel made from Pixel(x, y) by convert.
template <typename Convert>
QImage RenderPixels(const TPNGObject& picture, QImage::Format format, Convert convert) {
    if (picture.IsEmpty()) {
        return {};
    }
    // The format must use 32 bits per pixel, since each line is written as an array of QRgb.
    QImage image(picture.Width(), picture.Height(), format);
    for (int y = 0; y < picture.Height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < picture.Width(); ++x) {
            line[x] = convert(picture.Pixel(x, y));
        }
    }
    return image;
}

} // namespace

QImage TPNGObject::ToImage() const {
    // Each colour is scaled by its alpha, as the format demands: red 255 at alpha 128 is stored as
    // red 128.
    return RenderPixels(*this, QImage::Format_ARGB32_Premultiplied,
                        [](QRgb c) { return qPremultiply(c); });
}

QImage TPNGObject::ToOpaqueImage() const {
    // Forcing the top byte to 0xff keeps the colour of fully transparent pixels visible.
    return RenderPixels(*this, QImage::Format_RGB32, [](QRgb c) { return c | 0xff000000u; });
}

void TPNGObject::Draw(QPainter& painter, const QRect& target) const {
    if (IsEmpty() || target.isEmpty()) {
        return;
    }
    painter.drawImage(target, ToImage());
}

namespace {

// Source line for destination offset along one axis: rounded half to even (nearbyint in the
// default rounding mode), and kept inside the source rectangle, which rounding up at its far end
// would otherwise leave by one line and sample a neighbouring band.
int NearestSource(int offset, double scale, int first, int end) {
    // Taking 2 lines to 4 has scale 0.5: offsets 0 to 3 give 0, 0.5, 1 and 1.5, rounded to 0, 0, 1
    // and 2, and the last is held at 1.
    const int line = first + int(std::nearbyint(offset * scale));
    return std::min(line, end - 1);
}

} // namespace

void TPNGObject::CopyRectScaled(const TPNGObject& source, TPNGObject* destination,
                                const TPngBounds& destinationRect, const TPngBounds& sourceRect) {
    if (!destination || destinationRect.IsEmpty() || sourceRect.IsEmpty() || source.IsEmpty()) {
        return;
    }
    const TPngColorType type = destination->FColorType;
    // The loop writes three colour bytes per pixel, which would overrun a plane that has only one.
    if (type != TPngColorType::RGB && type != TPngColorType::RGBAlpha) {
        return;
    }
    // Source lines per destination line: above 1 the copy shrinks and skips lines, below 1 it
    // repeats them.
    const double sx = double(sourceRect.Width()) / double(destinationRect.Width());
    const double sy = double(sourceRect.Height()) / double(destinationRect.Height());
    const bool destinationAlpha = destination->HasAlphaChannel();
    // Only the loop is clipped to the destination; offsets still count from the rectangle's own
    // edge. With Left at -2, column 0 has offset 2, so a partly hidden copy keeps its scale and
    // position.
    const int top = std::max(destinationRect.Top, 0);
    const int bottom = std::min(destinationRect.Bottom, destination->FHeight);
    const int left = std::max(destinationRect.Left, 0);
    const int right = std::min(destinationRect.Right, destination->FWidth);
    for (int y = top; y < bottom; ++y) {
        const int sourceY =
            NearestSource(y - destinationRect.Top, sy, sourceRect.Top, sourceRect.Bottom);
        // The source rectangle may reach outside the source picture; destination pixels that map
        // there keep their old content.
        if (sourceY < 0 || sourceY >= source.FHeight) {
            continue;
        }
        for (int x = left; x < right; ++x) {
            const int sourceX =
                NearestSource(x - destinationRect.Left, sx, sourceRect.Left, sourceRect.Right);
            if (sourceX < 0 || sourceX >= source.FWidth) {
                continue;
            }
            // Pixel resolves palette indexes and grey values, so a source of any colour type can
            // fill an RGB destination.
            const QRgb pixel = source.Pixel(sourceX, sourceY);
            const std::size_t target =
                std::size_t(y) * std::size_t(destination->FWidth) + std::size_t(x);
            std::uint8_t* color = destination->FColor.data() + target * 3;
            color[0] = std::uint8_t(qRed(pixel));
            color[1] = std::uint8_t(qGreen(pixel));
            color[2] = std::uint8_t(qBlue(pixel));
            if (destinationAlpha) {
                destination->FAlpha[target] = std::uint8_t(qAlpha(pixel));
            }
        }
    }
}

} // namespace corvina
