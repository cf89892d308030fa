#pragma once

// A PNG picture that keeps what the file says about itself: colour type, bit depth of a palette,
// the palette and its transparency table. Painting gets a premultiplied QImage.

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QPainter;

namespace corvina {

// PNG colour types, numbered as in the file format.
enum class TPngColorType : std::uint8_t {
    Grayscale = 0,
    RGB = 2,
    Palette = 3,
    GrayscaleAlpha = 4,
    RGBAlpha = 6,
};

// A rectangle given by its edges, Right and Bottom excluded.
struct TPngBounds {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool IsEmpty() const { return Left >= Right || Top >= Bottom; }
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

class TPNGObject {
public:
    // Largest width or height accepted from a file; guards against absurd headers.
    static constexpr int MaxSide = 16384;

    TPNGObject() = default;
    // Copies take the picture only; the change notification stays with its owner.
    TPNGObject(const TPNGObject& other);
    TPNGObject& operator=(const TPNGObject& other);

    // Called after the content changed through Assign, LoadFromBytes or CreateBlank.
    // Unset means nobody listens.
    std::function<void()> OnChange;

    // Decodes one PNG file. On failure the picture keeps its content and nothing is notified.
    bool LoadFromBytes(std::span<const std::uint8_t> bytes);
    bool LoadFromBytes(const QByteArray& bytes);
    // Reads a file or a Qt resource (":/...") and decodes it.
    bool LoadFromFile(const QString& path);
    // Encodes the picture as one PNG file; empty when the picture is empty.
    QByteArray SaveToBytes() const;

    // Copies source's picture, or clears when source is null; then notifies.
    void Assign(const TPNGObject* source);
    void Clear() { Assign(nullptr); }
    // A width x height RGBA picture, 8 bits per channel, every pixel black with alpha 0.
    void CreateBlank(int width, int height);

    bool IsEmpty() const { return FWidth <= 0 || FHeight <= 0; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    TPngColorType ColorType() const { return FColorType; }
    // Bits per sample as stored in a file: that of the palette indexes for palette pictures,
    // 8 for all others (16-bit files are reduced to 8 when loaded).
    int BitDepth() const { return FBitDepth; }
    // True for greyscale + alpha and RGBA: these have a row of alpha values per line.
    bool HasAlphaChannel() const;
    const std::vector<QRgb>& Palette() const { return FPalette; }
    const std::vector<std::uint8_t>& TransparencyTable() const { return FTransparency; }

    // Adds an alpha channel, 255 everywhere: greyscale becomes greyscale + alpha, RGB becomes RGBA,
    // a palette picture without a transparency table gets one with 2^bit-depth entries of 255 and
    // stays a palette picture. Pictures that already carry alpha are left alone. False when the
    // picture is empty (there is nothing to add a channel to).
    bool AddAlpha();
    // Alpha values of one row (Width() bytes), or null without an alpha channel or outside.
    std::uint8_t* AlphaScanline(int row);
    const std::uint8_t* AlphaScanline(int row) const;

    // One pixel as non-premultiplied ARGB, whatever the colour type.
    QRgb Pixel(int x, int y) const;
    // Index of a palette pixel (0 for other colour types).
    int PaletteIndex(int x, int y) const;

    QImage ToImage() const;       // ARGB32 premultiplied; null when empty
    QImage ToOpaqueImage() const; // RGB32 of the colour bytes, alpha ignored; null when empty
    // Source-over into target, scaled (nearest pixel) when the sizes differ.
    void Draw(QPainter& painter, const QRect& target) const;

    // Nearest-pixel copy of the source rectangle of source into the destination rectangle of
    // destination, row and column sources rounded half to even and kept inside the source
    // rectangle. Pixels outside either picture are skipped. The destination must be RGB or RGBA
    // (other destinations are left alone); with alpha it receives the source's alpha, 255 where the
    // source has none.
    static void CopyRectScaled(const TPNGObject& source, TPNGObject* destination,
                               const TPngBounds& destinationRect, const TPngBounds& sourceRect);

private:
    friend struct TPngCodec;

    int ColorBytes() const; // colour bytes per pixel in FColor: 1 or 3
    void CopyPicture(const TPNGObject& other);
    void Notify();

    int FWidth = 0;
    int FHeight = 0;
    TPngColorType FColorType = TPngColorType::RGBAlpha;
    int FBitDepth = 8;
    std::vector<std::uint8_t> FColor; // gray or palette index (1 byte) or R G B (3 bytes)
    std::vector<std::uint8_t> FAlpha; // one byte per pixel for the two alpha colour types
    std::vector<QRgb> FPalette;
    std::vector<std::uint8_t> FTransparency;
};

} // namespace corvina
