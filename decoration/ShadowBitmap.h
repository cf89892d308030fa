#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvina {

// 32-bit pixels as 4 bytes blue, green, red, alpha with the colour premultiplied by alpha: the
// byte layout of QImage::Format_ARGB32_Premultiplied on a little-endian machine, so a window can
// paint the buffer without converting it.
static_assert(std::endian::native == std::endian::little,
              "shadow pixels are stored in little-endian ARGB32 order");

// A 32-bit bitmap addressed by row (0 = top) and column (0 = left), rows packed without padding.
struct TBitmap32 {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Bits;

    // Resizes to w x h (negative sizes count as 0); every pixel becomes 0 when the size changes.
    void SetSize(int w, int h);
    bool Empty() const { return Width <= 0 || Height <= 0; }
    std::size_t Stride() const { return static_cast<std::size_t>(Width) * 4; }
    std::uint8_t* Pixel(int x, int y) { return Bits.data() + y * Stride() + std::size_t(x) * 4; }
    const std::uint8_t* Pixel(int x, int y) const {
        return Bits.data() + y * Stride() + std::size_t(x) * 4;
    }
};

// A 24-bit bitmap: 3 bytes blue, green, red per pixel, rows packed without padding.
struct TBitmap24 {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Bits;

    void SetSize(int w, int h);
    std::size_t Stride() const { return static_cast<std::size_t>(Width) * 3; }
    std::uint8_t* Pixel(int x, int y) { return Bits.data() + y * Stride() + std::size_t(x) * 3; }
    const std::uint8_t* Pixel(int x, int y) const {
        return Bits.data() + y * Stride() + std::size_t(x) * 3;
    }
};

// An opaque colour as its red, green and blue bytes.
struct TShadowRgb {
    std::uint8_t Red = 0;
    std::uint8_t Green = 0;
    std::uint8_t Blue = 0;
    friend bool operator==(const TShadowRgb&, const TShadowRgb&) = default;
};

} // namespace corvina
